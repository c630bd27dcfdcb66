// Refresh policy: what the store fetches on launch, activation, wake, the timer, the network
// coming back, a push, a send, and a click on a notification.
#include "MailStore.h"

#include "gmail/ApiTypes.h"
#include "BackgroundTask.h"
#include "model/Clock.h"
#include "gmail/GmailClient.h"
#include "ListRows.h"
#include "StoreLog.h"
#include "model/LabelIDs.h"

#include <QPointer>

#include <vector>

namespace {

constexpr qint64 refreshThrottleMs = 10 * 1000;

// Awaits tasks that were started together (QCoro tasks run eagerly to their first suspension,
// so they already overlap). One that throws is logged and does not stop the others.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    for (QCoro::Task<void> &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            qCWarning(storeLog).noquote() << "refresh step failed:" << errorText(std::current_exception());
        }
    }
}

// One awaited step of a sequence that must go on whatever the step throws.
QCoro::Task<void> guarded(QCoro::Task<void> task)
{
    std::vector<QCoro::Task<void>> one;
    one.push_back(std::move(task));
    co_await awaitAll(std::move(one));
}

} // namespace

QCoro::Task<void> MailStore::refreshAll(bool force)
{
    QPointer<MailStore> self(this);
    if (!m_pendingUnregister.isEmpty()) {
        co_await guarded(retryPendingUnregisters());
        if (!self)
            co_return;
    }
    if (!m_pendingTokenDeletes.isEmpty()) {
        co_await guarded(retryTokenDeletes());
        if (!self)
            co_return;
    }
    std::vector<QCoro::Task<void>> children;
    for (const MailAccount &a : std::as_const(m_accounts))
        children.push_back(refreshAccount(a.email, force));
    co_await awaitAll(std::move(children));
}

QCoro::Task<void> MailStore::refreshAccount(QString email, bool force)
{
    const qint64 tick = m_clock->monotonicMilliseconds();
    if (!force) {
        // The throttle measures monotonic time: a wall clock set back must not block refreshes.
        if (const auto it = m_lastRefreshTick.constFind(email); it != m_lastRefreshTick.cend()) {
            if (tick - *it < refreshThrottleMs)
                co_return;
        } else if (const auto wall = m_lastRefresh.constFind(email); wall != m_lastRefresh.cend()) {
            if (m_clock->now().secondsSince(*wall) < refreshThrottleMs / 1000.0)
                co_return;
        }
    }
    m_lastRefreshTick.insert(email, tick);
    const Date now = m_clock->now();
    mutateLastRefresh([&](QHash<QString, Date> &last) { last.insert(email, now); });

    QPointer<MailStore> self(this);
    {
        std::vector<QCoro::Task<void>> children;
        children.push_back(refreshLabels(email));
        children.push_back(loadList(ListKey{email, LabelID::inbox}));
        children.push_back(loadAliases(email));
        co_await awaitAll(std::move(children));
    }
    if (!self)
        co_return;
    for (const ListKey &key : sectionKeys(email)) {
        co_await guarded(loadList(key));
        if (!self)
            co_return;
    }
    if (const std::optional<Mailbox> selected = m_selectedMailbox) {
        for (const ListKey &key : listKeys(*selected)) {
            if (key.account != email || key.label == LabelID::inbox)
                continue;
            co_await guarded(loadList(key));
            if (!self)
                co_return;
        }
    }
    co_await guarded(seedContacts(email));
}

QCoro::Task<void> MailStore::setOnline(bool online)
{
    if (online == m_online)
        co_return;
    setOnlineValue(online);
    if (online)
        co_await refreshAll(true);
}

QCoro::Task<void> MailStore::refreshAfterPush(QString email)
{
    if (!hasAccount(email))
        co_return;
    std::vector<QCoro::Task<void>> children;
    children.push_back(loadList(ListKey{email, LabelID::inbox}));
    children.push_back(refreshLabels(email));
    co_await awaitAll(std::move(children));
}

QCoro::Task<void> MailStore::reloadAll(QString email)
{
    setRevision(m_revision + 1);
    co_await refreshStandardLists(email);
}

QCoro::Task<void> MailStore::refreshStandardLists(QString email)
{
    std::vector<QCoro::Task<void>> children;
    const QStringList standard{LabelID::inbox, LabelID::draft, LabelID::sent};
    for (const QString &label : standard) {
        const ListKey key{email, label};
        // Drafts and sent mail only when someone already looked at them.
        if (label == LabelID::inbox || m_lists.pages().contains(key))
            children.push_back(loadList(key));
    }
    co_await awaitAll(std::move(children));
}

QCoro::Task<void> MailStore::reloadInbox(QString email)
{
    const ListKey key{email, LabelID::inbox}; // not a braced temporary in the awaited call (g++ 12)
    co_await loadList(key);
}

QCoro::Task<void> MailStore::openFromNotification(QString account, QString thread, std::optional<QString> message)
{
    if (!hasAccount(account))
        co_return;
    setSelectedMailbox(Mailbox::unified());
    const bool messageRow = message && !message->isEmpty() && !m_settings.conversationView;
    const QString id = messageRow ? account + QStringLiteral("/m/") + *message : account + QLatin1Char('/') + thread;
    startInBackground(reloadInbox(account), QStringLiteral("inbox reload after a notification"));
    if (this->thread(id)) {
        setSelectedThread(id);
        co_return;
    }

    QPointer<MailStore> self(this);
    const GmailClient client(account, m_auth);
    std::optional<ThreadSummary> row;
    try {
        if (messageRow) {
            // Built outside the co_await: g++ 12 cannot keep braced lists alive across a suspension.
            const QStringList ids{*message};
            const QStringList headers{QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("To"),
                                      QStringLiteral("Cc")};
            const QList<std::optional<APIMessage>> answer = co_await client.messagesMetadata(ids, headers);
            if (!answer.isEmpty() && answer.first())
                row = summaryFromMessage(*answer.first(), account);
        } else {
            const APIThread fetched = co_await client.threadMetadata(thread);
            row = summaryFromThread(fetched, account);
        }
    } catch (...) {
        // A notified row that cannot be fetched just stays unselected.
        qCDebug(storeLog).noquote() << "notified row not fetched:" << errorText(std::current_exception());
    }
    if (!self || !row || !hasAccount(account))
        co_return;
    m_lastOpened = row;
    setSelectedThread(id);
}
