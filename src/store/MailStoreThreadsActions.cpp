// Label changes, moves, trash and bulk actions: the cached lists change at once and a local edit
// guards them against list fetches in flight; Gmail is asked afterwards, failures reload lists.
#include "MailStore.h"

#include "gmail/ConcurrentMap.h"
#include "gmail/GmailClient.h"
#include "StoreLog.h"
#include "model/LabelIDs.h"

#include <QPointer>

#include <algorithm>

namespace {

// Before any refresh date, so the list reloads the next time it is shown.
constexpr Date distantPast(-63113904000.0);
constexpr qsizetype bulkLimit = 4;

// Read state and inbox membership change the sidebar's unread counts.
bool changesCounts(const QStringList &add, const QStringList &remove)
{
    return add.contains(LabelID::unread) || remove.contains(LabelID::unread) || remove.contains(LabelID::inbox);
}

QCoro::Task<void> sendLabelChange(GmailClient client, ThreadSummary thread, QStringList add, QStringList remove)
{
    if (thread.messageID)
        co_await client.modifyMessage(*thread.messageID, add, remove);
    else
        co_await client.modifyThread(thread.threadID, add, remove);
}

QCoro::Task<void> sendTrash(GmailClient client, ThreadSummary thread)
{
    if (thread.messageID)
        co_await client.trashMessage(*thread.messageID);
    else
        co_await client.trashThread(thread.threadID);
}

} // namespace

void MailStore::markPageStale(const ListKey &key)
{
    m_lists.setRefreshed(key, distantPast);
}

void MailStore::removeRow(const QList<ListKey> &keys, const QString &id)
{
    m_lists.removeRows(QSet<QString>{id}, [&](const ListKey &key) { return keys.contains(key); });
}

void MailStore::applyLabelChange(const ThreadSummary &thread, const QStringList &add, const QStringList &remove)
{
    pruneEdits();
    applyLabelChanges(QList<ThreadSummary>{thread}, add, remove);
}

void MailStore::applyLabelChanges(const QList<ThreadSummary> &rows, const QStringList &add, const QStringList &remove)
{
    QSet<QString> ids;
    {
        // One signal per changed list for all rows.
        const ListCache::Batch batch(m_lists);
        QHash<QString, QSet<QString>> idsByAccount;
        for (const ThreadSummary &row : rows) {
            recordEdit(row, add, remove, false);
            idsByAccount[row.account].insert(row.id());
        }
        const QSet<QString> removedFrom(remove.cbegin(), remove.cend());
        for (auto it = idsByAccount.cbegin(); it != idsByAccount.cend(); ++it) {
            const QString &account = it.key();
            m_lists.relabel(account, *it, remove, add);
            // The rows now belong to these lists, but their pages do not hold them: reload when shown.
            for (const QString &label : add)
                markPageStale(ListKey{account, label});
            m_lists.removeRows(*it, [&](const ListKey &key) {
                return key.account == account && key.label != LabelID::unread && removedFrom.contains(key.label);
            });
            ids.unite(*it);
        }
    }
    if (m_selectedThread && ids.contains(*m_selectedThread) && !thread(*m_selectedThread))
        setSelectedThread(std::nullopt);
}

QCoro::Task<void> MailStore::modifyLabels(ThreadSummary thread, QStringList add, QStringList remove)
{
    applyLabelChange(thread, add, remove);
    const QPointer<MailStore> self(this);
    std::exception_ptr failure;
    try {
        const GmailClient client(thread.account, &auth());
        co_await sendLabelChange(client, thread, add, remove);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        endEdit(thread, true);
    } else {
        // The reload, no longer overlaid by the edit, brings back the server's state.
        m_lists.edits().remove(thread.id());
        markStale(thread);
        reportError(failure, thread.account, false);
        const ListKey inboxKey{thread.account, LabelID::inbox};
        co_await loadList(inboxKey, false, false);
        if (!self)
            co_return;
    }
    if (changesCounts(add, remove))
        co_await refreshLabels(thread.account);
}

QCoro::Task<void> MailStore::moveThread(ThreadSummary thread, QString labelID)
{
    QStringList remove;
    if (thread.labelIDs.contains(LabelID::inbox))
        remove.append(LabelID::inbox);
    // A named list: g++ 12 cannot keep a braced list's array alive across co_await.
    const QStringList add(labelID);
    co_await modifyLabels(std::move(thread), add, std::move(remove));
}

QCoro::Task<void> MailStore::trashThread(ThreadSummary thread)
{
    const QString id = thread.id();
    const QString account = thread.account;
    const QList<ListKey> holding = m_lists.holders(id);
    QList<ListKey> held;
    for (auto it = m_lists.pages().cbegin(); it != m_lists.pages().cend(); ++it) {
        if (it.key().account == account && holding.contains(it.key()))
            held.append(it.key());
    }
    removeRow(held, id);
    if (m_selectedThread == id)
        setSelectedThread(std::nullopt);
    markPageStale(ListKey{account, LabelID::trash});
    beginEdit(thread, QStringList(), QStringList(), true);

    const QPointer<MailStore> self(this);
    std::exception_ptr failure;
    try {
        const GmailClient client(account, &auth());
        co_await sendTrash(client, thread);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        endEdit(thread, true);
    } else {
        m_lists.edits().remove(id);
        reportError(failure, account, false);
        // The rows taken out come back through these reloads.
        for (const ListKey &key : std::as_const(held)) {
            co_await loadList(key, false, false);
            if (!self)
                co_return;
        }
    }
    co_await refreshLabels(account);
}

bool MailStore::pageHolds(const ListKey &key, const QSet<QString> &ids) const
{
    return std::any_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return m_lists.holds(key, id); });
}

namespace {

// Keys grouped by account, each group in input order.
QHash<QString, QList<ListKey>> keysByAccount(const QList<ListKey> &keys)
{
    QHash<QString, QList<ListKey>> grouped;
    for (const ListKey &key : keys)
        grouped[key.account].append(key);
    return grouped;
}

// True when Gmail accepted the request; the error itself is dropped.
QCoro::Task<bool> performThreadAction(GmailClient client, ThreadSummary thread, bool trash, QStringList add,
                                      QStringList remove)
{
    try {
        if (trash)
            co_await sendTrash(std::move(client), std::move(thread));
        else
            co_await sendLabelChange(std::move(client), std::move(thread), std::move(add), std::move(remove));
        co_return true;
    } catch (...) {
        // The bulk action reports one summary, not each error.
        qCDebug(storeLog).noquote() << "bulk request failed:" << errorText(std::current_exception());
    }
    co_return false;
}

} // namespace

QCoro::Task<void> MailStore::applyBulkAction(QSet<QString> ids, BulkAction action)
{
    // Each lookup goes through the id index: the rows cost what was picked, not the lists.
    QList<ThreadSummary> rows;
    QSet<ListKey> holding;
    for (const QString &id : std::as_const(ids)) {
        if (std::optional<ThreadSummary> row = thread(id)) {
            rows.append(*row);
            for (const ListKey &key : m_lists.holders(id))
                holding.insert(key);
        }
    }
    if (rows.isEmpty())
        co_return;

    QStringList add;
    QStringList remove;
    const bool trash = action == BulkAction::Trash;
    switch (action) {
    case BulkAction::Archive:
        remove.append(LabelID::inbox);
        break;
    case BulkAction::Trash:
        break;
    case BulkAction::MarkRead:
        remove.append(LabelID::unread);
        break;
    case BulkAction::MarkUnread:
        add.append(LabelID::unread);
        break;
    }

    QList<ListKey> heldKeys;
    for (auto it = m_lists.pages().cbegin(); it != m_lists.pages().cend(); ++it) {
        if (holding.contains(it.key()))
            heldKeys.append(it.key());
    }
    const QHash<QString, QList<ListKey>> reloadKeys = keysByAccount(heldKeys);

    // Every local change is made before the first request starts, in one pass over the lists.
    pruneEdits();
    if (trash) {
        QSet<QString> picked;
        {
            const ListCache::Batch batch(m_lists);
            QHash<QString, QSet<QString>> idsByAccount;
            for (const ThreadSummary &row : std::as_const(rows)) {
                recordEdit(row, QStringList(), QStringList(), true);
                idsByAccount[row.account].insert(row.id());
            }
            for (auto it = idsByAccount.cbegin(); it != idsByAccount.cend(); ++it) {
                const QString &account = it.key();
                m_lists.removeRows(*it, [&](const ListKey &key) { return key.account == account; });
                markPageStale(ListKey{account, LabelID::trash});
                picked.unite(*it);
            }
        }
        if (m_selectedThread && picked.contains(*m_selectedThread))
            setSelectedThread(std::nullopt);
    } else {
        applyLabelChanges(rows, add, remove);
    }

    const QPointer<MailStore> self(this);
    AuthService *const authService = &auth();
    // A named transform: g++ 12 mishandles a capturing temporary inside a co_await expression.
    auto transform = [authService, trash, add, remove](const ThreadSummary &row) {
        return performThreadAction(GmailClient(row.account, authService), row, trash, add, remove);
    };
    const QList<std::optional<bool>> results = co_await concurrentMap(rows, bulkLimit, std::move(transform));
    if (!self)
        co_return;

    QList<ThreadSummary> failedRows;
    QSet<QString> failedAccounts;
    QStringList accounts;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ThreadSummary &row = rows.at(i);
        const bool ok = results.value(i).value_or(false);
        endEdit(row, ok);
        if (!ok) {
            failedRows.append(row);
            failedAccounts.insert(row.account);
        }
        if (!accounts.contains(row.account))
            accounts.append(row.account);
    }
    if (!failedRows.isEmpty()) {
        setErrorMessage(QStringLiteral("%1 of %2 conversations couldn't be updated.")
                            .arg(failedRows.size())
                            .arg(rows.size()));
        // As markStale for each row, with one signal per changed list.
        QHash<QString, QSet<QString>> failedIds;
        for (const ThreadSummary &row : std::as_const(failedRows)) {
            if (row.messageID)
                markStale(row);
            else
                failedIds[row.account].insert(row.id());
        }
        const ListCache::Batch batch(m_lists);
        for (auto it = failedIds.cbegin(); it != failedIds.cend(); ++it)
            m_lists.markStale(it.key(), *it);
    }
    for (const QString &account : std::as_const(accounts)) {
        if (failedAccounts.contains(account)) {
            for (const ListKey &key : reloadKeys.value(account)) {
                co_await loadList(key, false, false);
                if (!self)
                    co_return;
            }
        }
        co_await refreshLabels(account);
        if (!self)
            co_return;
    }
}
