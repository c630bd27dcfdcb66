// Local edits: the optimistic overlay of thread actions on cached and freshly fetched rows.
#include "MailStore.h"

#include "LocalEdits.h"
#include "model/Clock.h"

namespace {

// How long a settled edit keeps overlaying fetches that began before it settled.
constexpr qint64 editWindowMs = 300 * 1000;

} // namespace

void MailStore::pruneEdits()
{
    // Monotonic: a wall clock set back must not keep settled edits alive for hours.
    const qint64 now = m_clock->monotonicMilliseconds();
    m_edits.removeIf([&](const QHash<QString, LocalEdit>::iterator it) {
        const LocalEdit &e = it.value();
        if (e.pending > 0)
            return false;
        return !e.settledTick || now - *e.settledTick >= editWindowMs;
    });
}

void MailStore::beginEdit(const ThreadSummary &thread, const QStringList &add, const QStringList &remove, bool trashed)
{
    pruneEdits();
    LocalEdit edit = m_edits.value(thread.id());
    // The latest request wins for every label it names.
    for (const QString &l : remove)
        edit.add.remove(l);
    for (const QString &l : add)
        edit.remove.remove(l);
    for (const QString &l : add)
        edit.add.insert(l);
    for (const QString &l : remove)
        edit.remove.insert(l);
    edit.trashed = edit.trashed || trashed;
    edit.pending += 1;
    m_edits.insert(thread.id(), edit);
}

void MailStore::endEdit(const ThreadSummary &thread, bool ok)
{
    const QString id = thread.id();
    if (!ok) {
        // A failure voids the whole overlay: the next fetch shows the server's state.
        m_edits.remove(id);
        return;
    }
    const auto it = m_edits.find(id);
    if (it == m_edits.end())
        return;
    it->pending -= 1;
    it->settled = m_clock->now();
    it->settledTick = m_clock->monotonicMilliseconds();
}

void MailStore::relabelInPages(const ThreadSummary &thread, const QStringList &remove, const QStringList &add)
{
    const QString id = thread.id();
    QList<ListKey> touched;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it.key().account != thread.account)
            continue;
        if (std::any_of(it->threads.cbegin(), it->threads.cend(), [&](const ThreadSummary &t) { return t.id() == id; }))
            touched.append(it.key());
    }
    if (touched.isEmpty())
        return;
    mutatePages([&](QHash<ListKey, Page> &pages) {
        for (const ListKey &key : std::as_const(touched)) {
            for (ThreadSummary &t : pages[key].threads) {
                if (t.id() == id)
                    t.labelIDs = relabelled(t.labelIDs, remove, add);
            }
        }
    });
}

void MailStore::markStale(const ThreadSummary &thread)
{
    const QString id = thread.id();
    if (thread.messageID) {
        // Message lists cannot compare history ids: the listing carries none.
        m_staleMessageRows.insert(id);
        return;
    }
    QList<ListKey> touched;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it.key().account != thread.account)
            continue;
        if (std::any_of(it->threads.cbegin(), it->threads.cend(),
                        [&](const ThreadSummary &t) { return t.id() == id && !t.historyID.isEmpty(); }))
            touched.append(it.key());
    }
    if (touched.isEmpty())
        return;
    mutatePages([&](QHash<ListKey, Page> &pages) {
        for (const ListKey &key : std::as_const(touched)) {
            for (ThreadSummary &t : pages[key].threads) {
                if (t.id() == id)
                    t.historyID.clear();
            }
        }
    });
}
