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
    m_lists.edits().removeIf([&](const QHash<QString, LocalEdit>::iterator it) {
        const LocalEdit &e = it.value();
        if (e.pending > 0)
            return false;
        return !e.settledTick || now - *e.settledTick >= editWindowMs;
    });
}

void MailStore::beginEdit(const ThreadSummary &thread, const QStringList &add, const QStringList &remove, bool trashed)
{
    pruneEdits();
    recordEdit(thread, add, remove, trashed);
}

void MailStore::recordEdit(const ThreadSummary &thread, const QStringList &add, const QStringList &remove, bool trashed)
{
    const QString id = thread.id();
    LocalEdit edit = m_lists.edits().value(id);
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
    m_lists.edits().insert(id, edit);
}

void MailStore::endEdit(const ThreadSummary &thread, bool ok)
{
    const QString id = thread.id();
    if (!ok) {
        // A failure voids the whole overlay: the next fetch shows the server's state.
        m_lists.edits().remove(id);
        return;
    }
    const auto it = m_lists.edits().find(id);
    if (it == m_lists.edits().end())
        return;
    it->pending -= 1;
    it->settled = m_clock->now();
    it->settledTick = m_clock->monotonicMilliseconds();
}

void MailStore::relabelInPages(const ThreadSummary &thread, const QStringList &remove, const QStringList &add)
{
    m_lists.relabel(thread.account, QSet<QString>{thread.id()}, remove, add);
}

void MailStore::markStale(const ThreadSummary &thread)
{
    if (thread.messageID) {
        // Message lists cannot compare history ids: the listing carries none.
        m_staleMessageRows.insert(thread.id());
        return;
    }
    m_lists.markStale(thread.account, QSet<QString>{thread.id()});
}
