/*
 * Fetches an account's labels and send-as aliases and puts them into the store's tables and cache
 * files. A label refresh goes through a per-account gate that lets one fetch run at a time and
 * folds requests made meanwhile into a single follow-up. The fetch itself takes two round trips,
 * first the label list and then the unread counts, and the table changes only after both. The
 * store may be destroyed or the account removed during each wait, so both are checked before
 * results are stored.
 */
#include "MailStore.h"

#include "gmail/ApiTypes.h"
#include "gmail/GmailClient.h"
#include "LabelCounts.h"
#include "LabelOrder.h"
#include "model/SystemLabels.h"
#include "model/LabelIDs.h"

#include <QPointer>

#include <algorithm>

namespace {

// Counts that would mean nothing in the sidebar (every sent mail is read, All Mail is huge).
bool isUncounted(const MailLabel &label)
{
    static const QSet<QString> uncounted { LabelID::sent, LabelID::draft, LabelID::trash,
        QStringLiteral("ALL") };
    return label.hidden || uncounted.contains(label.id);
}

} // namespace

// Requests for an account that is already loading only leave a note in m_labelsQueued and return
// at once, so their caller does not wait for the new labels. Different accounts do not block each
// other.
QCoro::Task<void> MailStore::refreshLabels(QString email)
{
    if (m_labelsLoading.contains(email)) {
        m_labelsQueued.insert(email);
        co_return;
    }
    m_labelsLoading.insert(email);
    // The fetch about to start covers whatever was asked before it, so an older note is dropped.
    m_labelsQueued.remove(email);
    const QPointer<MailStore> self(this);
    co_await fetchLabels(email);
    if (!self)
        co_return;
    // remove() is true only if a note was there. Three requests during one fetch leave one note
    // and cause one more fetch, not three.
    while (m_labelsQueued.remove(email)) {
        co_await fetchLabels(email);
        if (!self)
            co_return;
    }
    // No wait lies between the last check for a note and this line, so a request cannot be noted
    // in between and then forgotten.
    m_labelsLoading.remove(email);
}

QCoro::Task<void> MailStore::fetchLabels(QString email)
{
    const QPointer<MailStore> self(this);
    const GmailClient client(email, m_auth);
    QList<APILabel> answered;
    try {
        answered = co_await client.labels();
    } catch (...) {
        // Reported as quiet, so a passing network failure shows no message. The labels already in
        // the table stay.
        if (self)
            reportError(std::current_exception(), email, true);
        co_return;
    }
    if (!self)
        co_return;

    QList<MailLabel> list;
    for (const APILabel &label : std::as_const(answered)) {
        if (std::optional<MailLabel> made = makeLabel(label))
            list.append(std::move(*made));
    }
    // All Mail is not taken from the answer but added by hand. isUncounted() leaves it out, so its
    // unread number ends up as 0.
    MailLabel all;
    all.id = QStringLiteral("ALL");
    all.name = QStringLiteral("All Mail");
    all.type = QStringLiteral("system");
    list.append(all);

    QStringList counted;
    for (const MailLabel &label : std::as_const(list)) {
        if (!isUncounted(label))
            counted.append(label.id);
    }
    // The counts from before this fetch go to applyUnreadCounts() with the answers, since single
    // answers can be empty. The first entry wins if an ID occurs twice.
    QHash<QString, qint64> previous;
    for (const MailLabel &label : m_labels.value(email)) {
        if (!previous.contains(label.id))
            previous.insert(label.id, label.unread);
    }

    const QList<std::optional<APILabel>> answers = co_await client.labelCounts(counted);
    if (!self)
        co_return;
    QHash<QString, qint64> counts;
    for (const auto &[id, unread] : applyUnreadCounts(counted, answers, previous)) {
        if (!counts.contains(id))
            counts.insert(id, unread);
    }
    // Labels that were not counted, such as sent or trash, get 0 here.
    for (MailLabel &label : list)
        label.unread = counts.value(label.id, 0);

    // A removed account keeps no labels and leaves no file behind.
    if (!hasAccount(email))
        co_return;
    // The label request was answered, so the account's sign-in works again and the mark set by an
    // earlier failure can go.
    if (m_needsSignIn.contains(email))
        mutateNeedsSignIn([&](QSet<QString> &set) { set.remove(email); });
    // Stable, so labels that labelOrder ranks equal keep the order of the answer.
    std::stable_sort(list.begin(), list.end(), labelOrder);
    mutateLabels([&](QHash<QString, QList<MailLabel>> &labels) { labels.insert(email, list); });
    m_cache.writeCacheFile(list, email + QStringLiteral("/labels"));
    // Must follow the table change above, because totalInboxUnread() reads the counts from
    // m_labels.
    setDockBadge(m_settings.badge ? totalInboxUnread() : 0);
}

// Replaces the account's aliases as a whole. If the request fails, the earlier list stays in the
// table and in the file.
QCoro::Task<void> MailStore::loadAliases(QString email)
{
    const QPointer<MailStore> self(this);
    const GmailClient client(email, m_auth);
    QList<APISendAs> answered;
    try {
        answered = co_await client.sendAsList();
    } catch (...) {
        if (self)
            reportError(std::current_exception(), email, true);
        co_return;
    }
    if (!self || !hasAccount(email))
        co_return;

    QList<SendAsAlias> list;
    for (const APISendAs &entry : std::as_const(answered)) {
        // An address still waiting for its confirmation mail cannot send yet.
        if (entry.verificationStatus == QStringLiteral("pending"))
            continue;
        SendAsAlias alias;
        alias.account = email;
        alias.email = entry.sendAsEmail;
        alias.displayName = entry.displayName.value_or(QString());
        alias.signature = entry.signature.value_or(QString());
        alias.isDefault = entry.isDefault.value_or(false);
        list.append(std::move(alias));
    }
    mutateAliases([&](QHash<QString, QList<SendAsAlias>> &aliases) { aliases.insert(email, list); });
    m_cache.writeCacheFile(list, email + QStringLiteral("/aliases"));
}
