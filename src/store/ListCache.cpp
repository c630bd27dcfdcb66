#include "ListCache.h"

#include "LocalEdits.h"

#include <algorithm>
#include <utility>

ListCache::ListCache(QObject *parent) : QObject(parent) {}

// ---- Signals ------------------------------------------------------------------------------

namespace {

bool sameConversation(const ThreadSummary &a, const ThreadSummary &b)
{
    return a.threadID == b.threadID && a.messageID == b.messageID && a.account == b.account;
}

// How `after` follows from `before`: the rows held before, in order, after or before the new
// ones; the ids of held rows that changed go into `edited`.
std::optional<std::pair<qsizetype, bool>> growthOf(
    const QList<ThreadSummary> &before, const QList<ThreadSummary> &after, QSet<QString> &edited)
{
    const qsizetype added = after.size() - before.size();
    if (added < 0)
        return std::nullopt;
    for (const bool top : { true, false }) {
        const qsizetype offset = top ? added : 0;
        bool same = true;
        for (qsizetype i = 0; same && i < before.size(); ++i)
            same = sameConversation(after[offset + i], before[i]);
        if (!same)
            continue;
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (!(after[offset + i] == before[i]))
                edited.insert(before[i].id());
        }
        return std::pair { added, top };
    }
    return std::nullopt;
}

} // namespace

void ListCache::grew(const ListKey &key, qsizetype count, bool atTop, const QSet<QString> &ids)
{
    if (m_pendingLists.contains(key)) {
        changedWhole(); // two changes of one list in a batch: describing both would take more
        return;
    }
    changed(key, ids);
    if (count > 0)
        m_pendingGrowth.insert(key, { count, atTop });
}

void ListCache::changed(const ListKey &key, const QSet<QString> &ids)
{
    if (m_pendingGrowth.contains(key)) {
        changedWhole(); // rows named after it grew may be among the new ones
        return;
    }
    auto it = m_pendingLists.find(key);
    if (it == m_pendingLists.end()) {
        m_pendingLists.insert(key, ids);
        m_pendingOrder.append(key);
    } else {
        it->unite(ids);
    }
    m_pendingPages = true;
}

void ListCache::changedWhole()
{
    m_pendingWhole = true;
    m_pendingPages = true;
}

void ListCache::endBatch()
{
    if (--m_batchDepth > 0 || !m_pendingPages)
        return;
    const QHash<ListKey, QSet<QString>> lists = std::exchange(m_pendingLists, {});
    const QList<ListKey> order = std::exchange(m_pendingOrder, {});
    const QHash<ListKey, std::pair<qsizetype, bool>> growth = std::exchange(m_pendingGrowth, {});
    const bool whole = std::exchange(m_pendingWhole, false);
    m_pendingPages = false;
    // After a change of unknown extent, naming some rows would tell listeners too little.
    if (!whole) {
        for (const ListKey &key : order) {
            if (const auto g = growth.constFind(key); g != growth.cend())
                emit listGrew(key, g->first, g->second);
            emit listChanged(key, lists.value(key));
        }
    }
    emit pagesChanged();
}

// ---- Whole-cache changes -------------------------------------------------------------------

void ListCache::setPages(QHash<ListKey, Page> pages)
{
    Batch batch(*this);
    m_pages = std::move(pages);
    m_indexStale = true;
    changedWhole();
}

void ListCache::mutatePages(const std::function<void(QHash<ListKey, Page> &)> &edit)
{
    Batch batch(*this);
    edit(m_pages);
    m_indexStale = true;
    changedWhole();
}

void ListCache::setLoading(QSet<ListKey> v)
{
    if (m_loading == v)
        return;
    m_loading = std::move(v);
    emit loadingChanged();
}

void ListCache::mutateLoading(const std::function<void(QSet<ListKey> &)> &edit)
{
    edit(m_loading);
    emit loadingChanged();
}

void ListCache::setReloadQueued(QSet<ListKey> v)
{
    if (m_reloadQueued == v)
        return;
    m_reloadQueued = std::move(v);
    emit reloadQueuedChanged();
}

void ListCache::mutateReloadQueued(const std::function<void(QSet<ListKey> &)> &edit)
{
    edit(m_reloadQueued);
    emit reloadQueuedChanged();
}

void ListCache::setListGeneration(qint64 v)
{
    if (m_listGeneration == v)
        return;
    m_listGeneration = v;
    emit listGenerationChanged();
}

// ---- Pages of a fetch ----------------------------------------------------------------------

void ListCache::storePage(const ListKey &key, Page page)
{
    Batch batch(*this);
    std::optional<std::pair<qsizetype, bool>> growth;
    QSet<QString> edited;
    if (const auto held = m_pages.constFind(key);
        held != m_pages.cend() && held->nextPageToken.has_value() == page.nextPageToken.has_value())
        growth = growthOf(held->threads, page.threads, edited);
    if (!m_indexStale)
        unindexPage(key);
    m_pages.insert(key, std::move(page));
    if (!m_indexStale)
        indexPage(key);
    if (growth)
        grew(key, growth->first, growth->second, edited);
    else
        changedWhole();
}

void ListCache::appendPage(const ListKey &key, QList<ThreadSummary> rows, std::optional<QString> nextPageToken,
                           std::optional<Date> refreshed, bool older)
{
    Batch batch(*this);
    ensureIndex();
    const bool existed = m_pages.contains(key);
    Page &page = m_pages[key];
    const qsizetype held = page.threads.size();
    const bool sameEnd = existed && page.nextPageToken.has_value() == nextPageToken.has_value();
    Places &places = m_places[key];
    QSet<QString> added;
    for (ThreadSummary &row : rows) {
        QString id = row.id();
        if (places.first.contains(id) || added.contains(id))
            continue;
        added.insert(std::move(id));
        page.threads.append(std::move(row));
    }
    page.nextPageToken = std::move(nextPageToken);
    page.refreshed = refreshed;
    page.older = older;
    indexRows(key, held);
    if (sameEnd)
        grew(key, page.threads.size() - held, false, {});
    else
        changedWhole(); // whether more can be loaded decides where merged lists end
}

void ListCache::setRefreshed(const ListKey &key, Date refreshed)
{
    const auto it = m_pages.find(key);
    if (it == m_pages.end())
        return;
    Batch batch(*this);
    it->refreshed = refreshed;
    changed(key, {});
}

// ---- Index ---------------------------------------------------------------------------------

void ListCache::ensureIndex() const
{
    if (!m_indexStale)
        return;
    m_places.clear();
    m_holders.clear();
    m_indexStale = false;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        indexRows(it.key(), 0);
}

void ListCache::indexRows(const ListKey &key, qsizetype from) const
{
    const QList<ThreadSummary> &rows = m_pages.constFind(key)->threads;
    Places &places = m_places[key];
    places.first.reserve(rows.size());
    for (qsizetype i = from; i < rows.size(); ++i) {
        QString id = rows.at(i).id();
        if (places.first.contains(id)) {
            places.repeats = true;
            continue;
        }
        QList<ListKey> &keys = m_holders[id];
        if (!keys.contains(key))
            keys.append(key);
        places.first.insert(std::move(id), i);
    }
}

void ListCache::indexPage(const ListKey &key) const
{
    if (m_pages.contains(key))
        indexRows(key, 0);
}

void ListCache::unindexPage(const ListKey &key) const
{
    const auto it = m_places.constFind(key);
    if (it == m_places.cend())
        return;
    for (auto p = it->first.cbegin(); p != it->first.cend(); ++p) {
        const auto h = m_holders.find(p.key());
        if (h == m_holders.end())
            continue;
        h->removeOne(key);
        if (h->isEmpty())
            m_holders.erase(h);
    }
    m_places.remove(key);
}

QList<qsizetype> ListCache::placesOf(const ListKey &key, const QString &id) const
{
    const auto it = m_places.constFind(key);
    if (it == m_places.cend())
        return {};
    const auto first = it->first.constFind(id);
    if (first == it->first.cend())
        return {};
    if (!it->repeats)
        return {*first};
    QList<qsizetype> places;
    const QList<ThreadSummary> &rows = m_pages.constFind(key)->threads;
    for (qsizetype i = *first; i < rows.size(); ++i) {
        if (rows.at(i).id() == id)
            places.append(i);
    }
    return places;
}

// ---- Lookups -------------------------------------------------------------------------------

std::optional<ThreadSummary> ListCache::row(const QString &id) const
{
    ensureIndex();
    const auto h = m_holders.constFind(id);
    if (h == m_holders.cend())
        return std::nullopt;
    if (h->size() == 1)
        return row(h->first(), id);
    // Several copies: the one a walk over the pages meets first.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (h->contains(it.key()))
            return row(it.key(), id);
    }
    return std::nullopt;
}

std::optional<ThreadSummary> ListCache::row(const ListKey &key, const QString &id) const
{
    ensureIndex();
    const auto it = m_places.constFind(key);
    if (it == m_places.cend())
        return std::nullopt;
    const auto first = it->first.constFind(id);
    if (first == it->first.cend())
        return std::nullopt;
    return m_pages.constFind(key)->threads.at(*first);
}

bool ListCache::holds(const ListKey &key, const QString &id) const
{
    ensureIndex();
    const auto it = m_places.constFind(key);
    return it != m_places.cend() && it->first.contains(id);
}

QList<ListKey> ListCache::holders(const QString &id) const
{
    ensureIndex();
    return m_holders.value(id);
}

// ---- Row edits -----------------------------------------------------------------------------

void ListCache::editRows(const QString &account, const QSet<QString> &ids, const RowEdit &edit)
{
    ensureIndex();
    // Places per page first, so each page is written (and detached) once.
    QHash<ListKey, QList<std::pair<qsizetype, QString>>> places;
    for (const QString &id : ids) {
        const auto h = m_holders.constFind(id);
        if (h == m_holders.cend())
            continue;
        for (const ListKey &key : *h) {
            if (key.account != account)
                continue;
            for (const qsizetype at : placesOf(key, id))
                places[key].append({at, id});
        }
    }
    if (places.isEmpty())
        return;
    Batch batch(*this);
    for (auto it = places.begin(); it != places.end(); ++it) {
        // In page order: a long list is walked front to back, not jumped through.
        std::sort(it->begin(), it->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<ThreadSummary> &rows = m_pages[it.key()].threads;
        QSet<QString> touched;
        for (const auto &[at, id] : std::as_const(*it)) {
            if (edit(rows[at]))
                touched.insert(id);
        }
        if (!touched.isEmpty())
            changed(it.key(), touched);
    }
}

void ListCache::relabel(const QString &account, const QSet<QString> &ids, const QStringList &remove,
                        const QStringList &add)
{
    editRows(account, ids, [&](ThreadSummary &row) {
        row.labelIDs = relabelled(row.labelIDs, remove, add);
        return true;
    });
}

void ListCache::markStale(const QString &account, const QSet<QString> &ids)
{
    // A page is written only when one of its copies still had a history id.
    ensureIndex();
    QSet<QString> stale;
    for (const QString &id : ids) {
        for (const ListKey &key : m_holders.value(id)) {
            if (key.account != account)
                continue;
            for (const qsizetype at : placesOf(key, id)) {
                if (!m_pages.constFind(key)->threads.at(at).historyID.isEmpty())
                    stale.insert(id);
            }
        }
    }
    if (stale.isEmpty())
        return;
    editRows(account, stale, [](ThreadSummary &row) {
        row.historyID.clear();
        return true;
    });
}

void ListCache::propagateFreshRows(const QHash<QString, ThreadSummary> &fresh, const QString &account)
{
    QSet<QString> ids;
    QHash<QString, const ThreadSummary *> byId;
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        const QString id = account + QLatin1Char('/') + it.key();
        ids.insert(id);
        byId.insert(id, &it.value());
    }
    editRows(account, ids, [&](ThreadSummary &row) {
        if (row.account != account || row.messageID)
            return false;
        const ThreadSummary *f = byId.value(row.id());
        if (!f || *f == row)
            return false;
        row = *f;
        return true;
    });
}

void ListCache::removeRows(const QSet<QString> &ids, const std::function<bool(const ListKey &)> &pageMatches)
{
    ensureIndex();
    QHash<ListKey, QSet<QString>> held;
    for (const QString &id : ids) {
        for (const ListKey &key : m_holders.value(id)) {
            if (pageMatches(key))
                held[key].insert(id);
        }
    }
    if (held.isEmpty())
        return;
    Batch batch(*this);
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        unindexPage(it.key());
        m_pages[it.key()].threads.removeIf([&](const ThreadSummary &t) { return it->contains(t.id()); });
        indexPage(it.key());
        changed(it.key(), *it);
    }
}

void ListCache::removeThreadRows(const QString &account, const QString &threadID,
                                 const std::function<bool(const ListKey &)> &pageMatches)
{
    ensureIndex();
    Batch batch(*this);
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it.key().account != account || !pageMatches(it.key()))
            continue;
        const QList<ThreadSummary> &rows = std::as_const(*it).threads;
        if (std::none_of(rows.cbegin(), rows.cend(), [&](const ThreadSummary &t) { return t.threadID == threadID; }))
            continue;
        QSet<QString> removed;
        unindexPage(it.key());
        it->threads.removeIf([&](const ThreadSummary &t) {
            if (t.threadID != threadID)
                return false;
            removed.insert(t.id());
            return true;
        });
        indexPage(it.key());
        changed(it.key(), removed);
    }
}
