// Snoozing: the relay keeps the schedule; the store keeps the known end dates in memory and
// changes its cached lists at once.
#include "MailStore.h"

#include "gmail/AuthService.h"
#include "model/Clock.h"
#include "StoreLog.h"
#include "model/SystemLabels.h"
#include "model/LabelIDs.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Inbox sections (and searches within the inbox) are keyed by their query.
const QString inboxSearchPrefix = QStringLiteral("?in:inbox");

// Thread id to end; the first item of a thread wins.
QHash<QString, Date> snoozeMap(const QList<RelayClient::SnoozeList::Item> &items)
{
    QHash<QString, Date> map;
    for (const RelayClient::SnoozeList::Item &item : items) {
        // QHash::insert replaces an existing value, so without this test the last item would win:
        // ends 5 and 9 for one thread id leave 5.
        if (!map.contains(item.threadId))
            map.insert(item.threadId, item.until);
    }
    return map;
}

} // namespace

// The predicate chooses the lists by key. Both calls in snoozeThread test only the label there,
// since the account is passed separately.
void MailStore::removeThreadRows(const QString &account, const QString &threadID,
                                 const std::function<bool(const ListKey &)> &pageMatches)
{
    m_lists.removeThreadRows(account, threadID, pageMatches);
}

// Posts the new end, or an empty one to end the snooze, and changes labels, dates and lists only
// once the relay has accepted it. A failure therefore leaves the cached rows as they were.
QCoro::Task<void> MailStore::snoozeThread(ThreadSummary thread, std::optional<Date> until)
{
    // The store can be destroyed while this coroutine is suspended. The pointer is then null, so
    // it is tested after an await before members are used again.
    const QPointer<MailStore> self(this);
    const QString account = thread.account;
    // Kept for after the try block, so that one test of self covers both success and failure.
    std::exception_ptr failure;
    try {
        const QString token = co_await auth().idToken(account);
        if (!self)
            co_return;
        const RelayClient::Snooze body{token, thread.threadID, until, thread.subject};
        const QJsonObject json = body.toJson();
        co_await relay().post(RelayClient::snoozePath, json, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The relay holds no push registration for this account: only a new sign-in helps.
        if (RelayClient::Failure::statusOf(failure) == 409) {
            qCWarning(storeLog).noquote() << account + QStringLiteral(": snooze refused (409)");
            if (!m_needsSignIn.contains(account))
                mutateNeedsSignIn([&](QSet<QString> &s) { s.insert(account); });
            setErrorMessage(QCoreApplication::translate("MailStore", "Snooze needs notifications for %1. Sign in again in Accounts.")
                                .arg(account));
        } else {
            reportError(failure, account, false);
        }
        co_return;
    }

    const QStringList inbox{LabelID::inbox};
    // beginEdit takes the labels to add first, then those to remove: snoozing takes the inbox
    // label off, ending a snooze puts it back.
    if (until)
        beginEdit(thread, QStringList(), inbox, false);
    else
        beginEdit(thread, inbox, QStringList(), false);
    // The request is already done, so the edit is settled at once. It stays recorded for a while,
    // because a fetch that began earlier may still bring the old labels.
    endEdit(thread, true);

    if (until) {
        mutateSnoozes([&](QHash<QString, QHash<QString, Date>> &s) { s[account].insert(thread.threadID, *until); });
        // Matches the inbox and keys such as "?in:inbox is:unread"; a search such as "?from:ann"
        // keeps its row.
        removeThreadRows(account, thread.threadID, [](const ListKey &key) {
            return key.label == LabelID::inbox || key.label.startsWith(inboxSearchPrefix);
        });
        const QString id = thread.id();
        // Another list may still hold the row, and then the selection stays. The class name is
        // needed because the parameter hides the method.
        if (m_selectedThread == id && !MailStore::thread(id))
            setSelectedThread(std::nullopt);
        co_await refreshLabels(account);
        co_return;
    }

    // Without this test, operator[] would add an empty entry for an account that has none.
    if (m_snoozes.contains(account))
        mutateSnoozes([&](QHash<QString, QHash<QString, Date>> &s) { s[account].remove(thread.threadID); });
    // Lists are keyed by label id but the snooze label is known by name, so its ids are looked up
    // first.
    QSet<QString> snoozeLabels;
    for (const MailLabel &label : m_labels.value(account)) {
        if (label.name == snoozeLabelName())
            snoozeLabels.insert(label.id);
    }
    if (!snoozeLabels.isEmpty()) {
        removeThreadRows(account, thread.threadID,
                         [&](const ListKey &key) { return snoozeLabels.contains(key.label); });
    }
    const ListKey inboxKey{account, LabelID::inbox};
    // A row can be taken out locally, but one that comes back may not be cached in the inbox, so
    // the list is fetched again.
    co_await loadList(inboxKey, false, false);
    if (!self)
        co_return;
    co_await refreshLabels(account);
}

// Replaces all end dates of the account, so a thread absent from the answer loses its date. On
// failure the previous dates stay.
QCoro::Task<void> MailStore::refreshSnoozes(QString email)
{
    const QPointer<MailStore> self(this);
    std::optional<RelayClient::SnoozeList> list;
    std::exception_ptr failure;
    try {
        const QString token = co_await auth().idToken(email);
        if (!self)
            co_return;
        const QJsonObject json = RelayClient::Token{token}.toJson();
        list = co_await relay().post<RelayClient::SnoozeList>(RelayClient::snoozesPath, json, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        reportError(failure, email, true);
        co_return;
    }
    // The account may have been removed during the awaits; inserting now would bring its entry
    // back.
    if (!hasAccount(email))
        co_return;
    // Copied after the last await, so changes made to other accounts in the meantime are kept.
    QHash<QString, QHash<QString, Date>> all = m_snoozes;
    all.insert(email, snoozeMap(list->snoozes));
    setSnoozes(std::move(all));
}

std::optional<Date> MailStore::snoozedUntil(const ThreadSummary &thread) const
{
    const auto account = m_snoozes.constFind(thread.account);
    if (account == m_snoozes.cend())
        return std::nullopt;
    const auto it = account->constFind(thread.threadID);
    // A passed end counts as no snooze although its entry remains. At 12:00 an end of 12:00 gives
    // nothing, one of 12:01 is returned.
    if (it == account->cend() || !(*it > m_clock->now()))
        return std::nullopt;
    return *it;
}
