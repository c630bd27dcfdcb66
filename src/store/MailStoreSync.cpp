// List loading: the per-key loader, the Gmail query of a list and the two page fetches.
#include "MailStore.h"

#include "gmail/ApiTypes.h"
#include "model/Clock.h"
#include "gmail/GmailClient.h"
#include "ContactRules.h"
#include "InboxListReads.h"
#include "ListRows.h"
#include "ListFileWriter.h"
#include "LocalEdits.h"
#include "StoreLog.h"
#include "model/SystemLabels.h"
#include "model/LabelIDs.h"

#include <QPointer>

#include <algorithm>

namespace {

constexpr int pagingSize = 40;
constexpr int maxReloadSize = 500;
// A plain message-mode reload always refetches this many newest messages.
constexpr int recentMessages = 40;

// Built on first use and kept until the program ends, so the returned reference stays valid across
// suspensions.
const QStringList &metadataHeaders()
{
    static const QStringList headers{QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("To"),
                                     QStringLiteral("Cc")};
    return headers;
}

} // namespace

// Turns the label of a list key into a label id and search terms. With syncDays at 30, an ordinary
// label gets "newer_than:30d", or "older_than:30d" when older is set.
MailStore::ListQuery MailStore::listQuery(const QString &account, const QString &label, bool older) const
{
    // The leading mark is cut off: "?in:inbox is:unread" becomes the query "in:inbox is:unread"
    // with no label id. The older flag has no effect here.
    if (label.startsWith(QLatin1Char('?')))
        return {std::nullopt, label.mid(1)}; // a search or a section carries its own terms
    QStringList parts;
    const AccountSettings settings = accountSettings(account);
    bool snoozeLabel = false;
    for (const MailLabel &l : m_labels.value(account)) {
        if (l.id == label) {
            snoozeLabel = l.name == snoozeLabelName();
            break;
        }
    }
    // Snoozed conversations come back whatever their age.
    if (settings.syncDays > 0 && !snoozeLabel)
        parts.append((older ? QStringLiteral("older_than:") : QStringLiteral("newer_than:"))
                     + QString::number(settings.syncDays) + QLatin1Char('d'));
    // sectionKey adds the same terms, so the sections and the inbox list hide the same categories.
    if (label == LabelID::inbox && m_settings.inboxTabs) {
        const QString hidden = settings.hiddenCategoryQuery();
        if (!hidden.isEmpty())
            parts.append(hidden);
    }
    ListQuery q;
    q.labelID = label;
    if (!parts.isEmpty())
        q.query = parts.join(QLatin1Char(' '));
    return q;
}

// A depth of 0 gives 40 rows, 120 gives 120 and 900 gives 500. Paging asks for 40 whatever the
// depth.
int MailStore::pageSize(const ListKey &key, bool paging) const
{
    if (paging)
        return pagingSize;
    // A reload brings back as many rows as the list was paged to, within bounds.
    return int(std::clamp<qint64>(m_lists.depth().value(key, 0), pagingSize, maxReloadSize));
}

// Runs at most one fetch per key at a time. With more it continues from the stored page token,
// with older it starts the range beyond the sync days, and with neither it reloads from the top.
QCoro::Task<void> MailStore::loadList(ListKey key, bool more, bool older)
{
    if (!hasAccount(key.account))
        co_return;
    if (m_lists.loading().contains(key)) {
        // Only a plain reload is remembered, and just once: three reloads asked for during one
        // fetch lead to a single repeat. Paging requests are dropped, as the running fetch may
        // change the token they would use.
        if (!more && !older && !m_lists.reloadQueued().contains(key))
            mutateReloadQueued([&](QSet<ListKey> &q) { q.insert(key); });
        co_return;
    }
    std::optional<QString> token;
    bool olderMode = false;
    if (older) {
        olderMode = true; // always from the first page of the older range
    } else if (more) {
        const auto it = m_lists.pages().constFind(key);
        // Without a cached page or a next token there is nothing to continue from.
        if (it == m_lists.pages().cend() || !it->nextPageToken)
            co_return;
        token = it->nextPageToken;
        // A page token belongs to the query that produced it, so the next page must keep to the
        // same age range.
        olderMode = it->older;
    }
    // No suspension lies between the test above and this mark, so two calls cannot both start a
    // fetch for the key.
    mutateLoading([&](QSet<ListKey> &l) { l.insert(key); });
    qCDebug(storeLog).noquote() << "loadList" << key.account << key.label
                                << QStringLiteral("more=%1 older=%2").arg(int(more)).arg(int(older));

    QPointer<MailStore> self(this);
    const bool paging = more || older;
    try {
        // Searches and sections list conversations even when the conversation view is off.
        if (!m_settings.conversationView && !key.isSearch())
            co_await fetchMessagesPage(key, token, paging, olderMode);
        else
            co_await fetchThreadsPage(key, token, paging, olderMode);
    } catch (...) {
        // The fetches report their own failures; anything else must not leave the key loading.
        qCWarning(storeLog).noquote() << "list fetch failed:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Must come before the queued reload starts, or that call would find the key loading and
    // merely queue itself again.
    mutateLoading([&](QSet<ListKey> &l) { l.remove(key); });
    if (!m_lists.reloadQueued().contains(key))
        co_return;
    // Taken out before the repeat, so that a reload asked for while it runs can be queued anew.
    mutateReloadQueued([&](QSet<ListKey> &q) { q.remove(key); });
    co_await loadList(key, false, false);
}

void MailStore::propagateFreshRows(const QHash<QString, ThreadSummary> &fresh, const QString &account)
{
    m_lists.propagateFreshRows(fresh, account);
}

void MailStore::metadataFailed(const ListKey &key, std::exception_ptr error)
{
    // Storing the rows that did come back would empty the list: the cached page and its file
    // stay, marked stale, and the failure goes where a failed list request's goes.
    reportError(error, key.account, true);
    markPageStale(key);
}

// Lists the ids first, then fetches metadata only for conversations that have no usable cached row
// or whose history id changed. The page is put together from fresh and cached rows and stored only
// if nothing has made it obsolete in the meantime.
QCoro::Task<void> MailStore::fetchThreadsPage(ListKey key, std::optional<QString> token, bool paging, bool olderMode)
{
    QPointer<MailStore> self(this);
    // Compared again before storing: if the generation has moved on during the awaits, the result
    // is dropped.
    const qint64 generation = m_lists.listGeneration();
    const FetchStart start{m_clock->now(), m_clock->monotonicMilliseconds()};
    const ListQuery q = listQuery(key.account, key.label, olderMode);
    const GmailClient client(key.account, m_auth);

    APIThreadList listed;
    try {
        listed = co_await client.listThreads(pageSize(key, paging), q.query, q.labelID, token);
    } catch (...) {
        if (self)
            reportError(std::current_exception(), key.account, true);
        co_return;
    }
    if (!self)
        co_return;

    // Any list of the account may hold a row whose history id still matches; the index finds
    // the copies of each listed conversation without walking the lists.
    QHash<QString, ThreadSummary> reusable;
    for (const APIThread &t : std::as_const(listed.threads)) {
        const QString id = key.account + QLatin1Char('/') + t.id;
        for (const ListKey &holder : m_lists.holders(id)) {
            if (holder.account != key.account)
                continue;
            // A row without a sender is not reused, so its conversation is fetched again.
            if (std::optional<ThreadSummary> row = m_lists.row(holder, id); row && row->sender)
                reusable.insert(t.id, std::move(*row));
        }
    }
    QStringList stale;
    for (const APIThread &t : std::as_const(listed.threads)) {
        const auto cached = reusable.constFind(t.id);
        const std::optional<QString> cachedHistory =
            cached == reusable.cend() ? std::nullopt : std::optional<QString>(cached->historyID);
        // A cached history id of 100 against a listed 100 reuses the row; against 105, or with no
        // cached row, the conversation is fetched.
        if (cachedHistory != t.historyId)
            stale.append(t.id);
    }

    QList<std::optional<APIThread>> fetched;
    // Starts out holding a null exception, so the test below also passes when nothing was stale
    // and no batch was sent.
    const GmailClient::BatchFailure failure = std::make_shared<std::exception_ptr>();
    if (!stale.isEmpty()) {
        fetched = co_await client.threadsMetadata(stale, failure);
        if (!self)
            co_return;
    }
    if (!hasAccount(key.account))
        co_return;
    // One reported failure gives up the whole page, even if some conversations did arrive.
    if (*failure) {
        metadataFailed(key, *failure);
        co_return;
    }

    QList<APIMessage> messages;
    for (const std::optional<APIThread> &t : std::as_const(fetched)) {
        if (t)
            messages += t->messages;
    }
    if (!messages.isEmpty())
        learnContacts(harvestContacts(messages));

    // Read after the awaits, so edits made while the fetch was running are included. The start
    // tick tells currentEdits when this fetch began.
    const QHash<QString, LocalEdit> edits = currentEdits(m_lists.edits(), start.tick);
    QList<ThreadSummary> freshRows;
    for (const std::optional<APIThread> &t : std::as_const(fetched)) {
        if (!t)
            continue;
        if (std::optional<ThreadSummary> row = summaryFromThread(*t, key.account))
            freshRows.append(std::move(*row));
    }
    QHash<QString, ThreadSummary> fresh;
    // No list label is given here, because these rows also go to other lists through
    // propagateFreshRows. The pass further down uses this list's label and covers the reused rows
    // too.
    for (ThreadSummary &row : overlayEdits(edits, std::move(freshRows), std::nullopt)) {
        if (!fresh.contains(row.threadID))
            fresh.insert(row.threadID, std::move(row));
    }
    QList<ThreadSummary> rows;
    rows.reserve(listed.threads.size());
    // Walking the listing keeps the server's order, whichever source a row comes from. A
    // conversation found in neither source gets no row.
    for (const APIThread &t : std::as_const(listed.threads)) {
        if (const auto f = fresh.constFind(t.id); f != fresh.cend())
            rows.append(*f);
        else if (const auto r = reusable.constFind(t.id); r != reusable.cend())
            rows.append(*r);
    }
    rows = overlayEdits(edits, std::move(rows), key.label);

    // Nothing suspends between this test and the store below, so its answer still holds when the
    // page is written.
    if (m_lists.listGeneration() != generation || !hasAccount(key.account))
        co_return;

    // Has to be read before the new page replaces the old one. If the selected draft is then gone
    // from the lists, the selection is cleared at the end.
    const bool draftWasShown =
        key.label == LabelID::draft && m_selectedThread && m_lists.holds(key, *m_selectedThread);

    storeFetchedPage(key, std::move(rows), listed.nextPageToken, paging, olderMode);
    if (!fresh.isEmpty())
        propagateFreshRows(fresh, key.account);
    // The callback copies the key, since it may run after this coroutine has ended, and looks the
    // page up at that time.
    if (key.label == LabelID::inbox && !olderMode)
        m_listFiles->write(InboxListReads::cacheKey(key.account), [this, key]() -> std::optional<Page> {
            // Written as it is when the file comes due, unless paging into older mail took it over.
            const auto it = m_lists.pages().constFind(key);
            if (it == m_lists.pages().cend() || it->older)
                return std::nullopt;
            return *it;
        });
    if (draftWasShown && m_selectedThread && !thread(*m_selectedThread))
        setSelectedThread(std::nullopt);
}

// The message counterpart of fetchThreadsPage. The listing gives only ids, so stale marks and
// position, not history ids, decide which cached rows are fetched again.
QCoro::Task<void> MailStore::fetchMessagesPage(ListKey key, std::optional<QString> token, bool paging, bool olderMode)
{
    QPointer<MailStore> self(this);
    const qint64 generation = m_lists.listGeneration();
    const FetchStart start{m_clock->now(), m_clock->monotonicMilliseconds()};
    const ListQuery q = listQuery(key.account, key.label, olderMode);
    const GmailClient client(key.account, m_auth);

    GmailClient::MessagePage listed;
    try {
        listed = co_await client.listMessages(pageSize(key, paging), q.query, q.labelID, token);
    } catch (...) {
        if (self)
            reportError(std::current_exception(), key.account, true);
        co_return;
    }
    if (!self)
        co_return;

    QHash<QString, ThreadSummary> reusable;
    for (const QString &id : std::as_const(listed.ids)) {
        // Message rows have ids of the form account/m/id, and only this list is searched for a
        // copy. A row marked stale is passed over and so fetched.
        const std::optional<ThreadSummary> row = m_lists.row(key, key.account + QStringLiteral("/m/") + id);
        if (row && row->sender && row->messageID && !m_staleMessageRows.contains(row->id()))
            reusable.insert(*row->messageID, *row);
    }
    // On a reload of 100 ids that are all reusable, the first 40 are fetched and 60 reused. When
    // paging, all 100 would be reused.
    const qsizetype recent = paging ? 0 : std::min<qsizetype>(recentMessages, listed.ids.size());
    QStringList wanted;
    for (qsizetype i = 0; i < listed.ids.size(); ++i) {
        if (i < recent || !reusable.contains(listed.ids.at(i)))
            wanted.append(listed.ids.at(i));
    }

    QList<std::optional<APIMessage>> fetched;
    const GmailClient::BatchFailure failure = std::make_shared<std::exception_ptr>();
    if (!wanted.isEmpty()) {
        fetched = co_await client.messagesMetadata(wanted, metadataHeaders(), failure);
        if (!self)
            co_return;
    }
    if (!hasAccount(key.account))
        co_return;
    if (*failure) {
        metadataFailed(key, *failure);
        co_return;
    }

    QList<APIMessage> messages;
    for (const std::optional<APIMessage> &m : std::as_const(fetched)) {
        if (m)
            messages.append(*m);
    }
    if (!messages.isEmpty())
        learnContacts(harvestContacts(messages));

    QHash<QString, ThreadSummary> fresh;
    for (const APIMessage &m : std::as_const(messages)) {
        if (!fresh.contains(m.id))
            fresh.insert(m.id, summaryFromMessage(m, key.account));
    }
    QList<ThreadSummary> rows;
    rows.reserve(listed.ids.size());
    for (const QString &id : std::as_const(listed.ids)) {
        if (const auto f = fresh.constFind(id); f != fresh.cend())
            rows.append(*f);
        else if (const auto r = reusable.constFind(id); r != reusable.cend())
            rows.append(*r);
    }
    rows = overlayEdits(currentEdits(m_lists.edits(), start.tick), std::move(rows), key.label);

    if (m_lists.listGeneration() != generation || !hasAccount(key.account))
        co_return;

    storeFetchedPage(key, std::move(rows), listed.nextPageToken, paging, olderMode);
    // The marks go only once the page is stored, and only for rows that were fetched. After a
    // failure or a dropped page they remain, so the next load tries again.
    for (const ThreadSummary &row : std::as_const(fresh))
        m_staleMessageRows.remove(row.id());
}

// Paging adds to the cached list, while a reload replaces the page as a whole, including its token
// and age range.
void MailStore::storeFetchedPage(const ListKey &key, QList<ThreadSummary> rows, std::optional<QString> nextPageToken,
                                 bool paging, bool olderMode)
{
    if (paging) {
        m_lists.appendPage(key, std::move(rows), std::move(nextPageToken), m_clock->now(), olderMode);
    } else {
        Page page;
        page.threads = std::move(rows);
        page.nextPageToken = std::move(nextPageToken);
        page.refreshed = m_clock->now();
        page.older = olderMode;
        m_lists.storePage(key, std::move(page));
    }
    // Counted after the append: 40 rows plus 40 new ones give 80, which the next reload asks for
    // through pageSize. Older pages do not count, because a reload returns to the newer range.
    if (paging && !olderMode)
        m_lists.depth().insert(key, m_lists.pages().value(key).threads.size());
}
