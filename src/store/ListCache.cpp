/*
 * Keeps the cached lists and turns each edit of them into as few change signals as describe it.
 * Edits open a Batch, write the pages and record what changed in the pending fields; the end of
 * the outermost Batch sends it. Lookups by row id go through a hash table per page that is built
 * on first use and stores positions in that page's row list. Code that moves, adds or drops rows
 * must therefore extend or discard that table, while edits in place may keep it as long as row ids
 * stay the same.
 */
#include "ListCache.h"

#include "LocalEdits.h"

#include <algorithm>
#include <utility>

ListCache::ListCache(QObject *parent) : QObject(parent) {}

// ---- Signals ------------------------------------------------------------------------------

namespace {

// Identity only: two copies with different labels still match here, and growthOf then finds the
// difference with the full comparison.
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
    // With [A, B] before and [N, A, B] after, added is 1 and offset 1 lines A and B up, so the
    // growth is at the top. [A, B, N] fails that pass and matches at offset 0. With equal sizes
    // both offsets are 0 and the first pass decides.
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

// The growth is recorded after the call to changed(), which would otherwise find it and fall back
// to a whole change. A count of 0 records no growth, leaving a plain listChanged for the edited
// rows.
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

// Only records: the signals go out when the surrounding Batch ends, so callers must hold one.
void ListCache::changed(const ListKey &key, const QSet<QString> &ids)
{
    if (m_pendingGrowth.contains(key)) {
        changedWhole(); // rows named after it grew may be among the new ones
        return;
    }
    auto it = m_pendingLists.find(key);
    if (it == m_pendingLists.end()) {
        m_pendingLists.insert(key, ids);
        // Appended on the first change of a list only, so lists are announced once each and in the
        // order they were first touched, which the hash would not keep.
        m_pendingOrder.append(key);
    } else {
        it->unite(ids);
    }
    m_pendingPages = true;
}

// Lists recorded earlier in the batch stay pending, but endBatch drops them unsent once this flag
// is set.
void ListCache::changedWhole()
{
    m_pendingWhole = true;
    m_pendingPages = true;
}

void ListCache::endBatch()
{
    // The count drops first, so a nested Batch takes it from 2 to 1 and leaves the sending to the
    // outer one. A batch that recorded nothing sends nothing.
    if (--m_batchDepth > 0 || !m_pendingPages)
        return;
    // The pending state is emptied before the first signal, so a listener that edits the cache in
    // response starts its own batch from a clean record.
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
    // The signal leaves when this goes out of scope, after the pages are replaced and the old
    // indexes dropped, so listeners never look up new rows through old places.
    Batch batch(*this);
    m_pages = std::move(pages);
    m_places.clear();
    changedWhole();
}

void ListCache::mutatePages(const std::function<void(QHash<ListKey, Page> &)> &edit)
{
    Batch batch(*this);
    edit(m_pages);
    // Cleared after the edit, which may have touched the rows of any page.
    m_places.clear();
    changedWhole();
}

// An equal set sends nothing, while mutateLoading signals after each call without comparing.
// Neither waits for a Batch.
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
    // Only the presence of a next token is compared, not its value. The comparison must come
    // before the insert below, which replaces the held rows it reads.
    if (const auto held = m_pages.constFind(key);
        held != m_pages.cend() && held->nextPageToken.has_value() == page.nextPageToken.has_value())
        growth = growthOf(held->threads, page.threads, edited);
    m_pages.insert(key, std::move(page));
    m_places.remove(key);
    if (growth)
        grew(key, growth->first, growth->second, edited);
    else
        changedWhole();
}

void ListCache::appendPage(const ListKey &key, QList<ThreadSummary> rows, std::optional<QString> nextPageToken,
                           std::optional<Date> refreshed, bool older)
{
    Batch batch(*this);
    // Read before the next line, which creates an empty page for a missing key.
    const bool existed = m_pages.contains(key);
    Page &page = m_pages[key];
    const qsizetype held = page.threads.size();
    const bool sameEnd = existed && page.nextPageToken.has_value() == nextPageToken.has_value();
    // Builds the index if it is missing. Without this call, the lookup below would create an empty
    // table and the rows already held would be appended again.
    placesFor(key);
    Places &places = m_places[key];
    for (ThreadSummary &row : rows) {
        if (firstPlace(places, page.threads, row.id()) >= 0)
            continue;
        page.threads.append(std::move(row));
        // Indexing each row as soon as it is appended also catches an id that occurs twice within
        // the incoming rows: the second one is skipped.
        indexRow(places, page.threads, page.threads.size() - 1);
    }
    page.nextPageToken = std::move(nextPageToken);
    page.refreshed = refreshed;
    page.older = older;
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
    // The empty set says that only page fields changed. The index stays valid because no row
    // moved.
    changed(key, {});
}

// ---- Index ---------------------------------------------------------------------------------

namespace {

// FNV-1a over the UTF-16 units of an id, fed in pieces so a row's id is hashed from its fields.
class IdHash
{
public:
    void add(QStringView text)
    {
        // The state carries over between calls, so adding "a", "/" and "t1" gives the same hash as
        // adding "a/t1" at once.
        for (const QChar c : text) {
            m_hash ^= c.unicode();
            m_hash *= 1099511628211ULL;
        }
    }
    quint32 value() const { return quint32(m_hash ^ (m_hash >> 32)); }

private:
    quint64 m_hash = 14695981039346656037ULL;
};

// The hash of row.id(), without building it.
quint32 rowHash(const ThreadSummary &row)
{
    IdHash h;
    h.add(row.account);
    // A message row hashes as account/m/messageID, a conversation row as account/threadID. This
    // must match the spelling of row.id() and the test in hasId, or lookups would miss rows that
    // are present.
    if (row.messageID) {
        h.add(u"/m/");
        h.add(*row.messageID);
    } else {
        h.add(u"/");
        h.add(row.threadID);
    }
    return h.value();
}

quint32 idHash(QStringView id)
{
    IdHash h;
    h.add(id);
    return h.value();
}

// row.id() == id, without building it.
bool hasId(const ThreadSummary &row, QStringView id)
{
    const qsizetype n = row.account.size();
    // The slash check keeps account "a" from claiming the id "ab/t1", which also starts with "a".
    if (!id.startsWith(row.account) || id.size() <= n || id.at(n) != QLatin1Char('/'))
        return false;
    const QStringView rest = id.sliced(n + 1);
    if (row.messageID)
        return rest.startsWith(u"m/") && rest.sliced(2) == *row.messageID;
    return rest == row.threadID;
}

constexpr quint64 placeMask = 0xffffffffULL;

// Room for `count` ids at a load of at most two thirds.
qsizetype capacityFor(qsizetype count)
{
    // Capacities are powers of two, so that hash & (capacity - 1) is a valid slot. Ten ids fit in
    // 16 slots (32 >= 30); eleven need 32 (32 < 33).
    qsizetype capacity = 16;
    while (capacity * 2 < count * 3)
        capacity *= 2;
    return capacity;
}

} // namespace

// `rows` must be the list the table was built from, since slots hold only positions. Probing goes
// slot by slot and wraps around; it ends because the load limit leaves empty slots.
qsizetype ListCache::firstPlace(const Places &places, const QList<ThreadSummary> &rows, QStringView id)
{
    if (places.table.isEmpty())
        return -1;
    const quint32 hash = idHash(id);
    const qsizetype mask = places.table.size() - 1;
    for (qsizetype i = hash & mask;; i = (i + 1) & mask) {
        const quint64 slot = places.table.at(i);
        if (slot == 0)
            return -1;
        const qsizetype at = qsizetype(slot & placeMask) - 1;
        // The stored hash is compared first, so a row is read only when the hashes agree; hasId
        // then settles collisions.
        if (quint32(slot >> 32) == hash && hasId(rows.at(at), id))
            return at;
    }
}

// Rows must be indexed in ascending order, since the first place stored for an id is the one kept.
bool ListCache::indexRow(Places &places, const QList<ThreadSummary> &rows, qsizetype at)
{
    // With 16 slots and 10 ids held, 32 < 33 makes the table grow to 32 before the eleventh goes
    // in. An empty table grows to 16 the same way.
    if (places.table.size() * 2 < (places.count + 1) * 3) {
        // Grown: every entry moves to its place in the larger table.
        const QList<quint64> old = std::exchange(places.table, QList<quint64>(capacityFor(places.count + 1), 0));
        const qsizetype mask = places.table.size() - 1;
        for (const quint64 slot : old) {
            if (slot == 0)
                continue;
            // The hash kept in the slot is enough to place it again, so no row is read. The ids
            // are already distinct and need no comparison.
            qsizetype i = qsizetype(slot >> 32) & mask;
            while (places.table.at(i) != 0)
                i = (i + 1) & mask;
            places.table[i] = slot;
        }
    }
    const ThreadSummary &row = rows.at(at);
    const quint32 hash = rowHash(row);
    const qsizetype mask = places.table.size() - 1;
    qsizetype i = hash & mask;
    for (;; i = (i + 1) & mask) {
        const quint64 slot = places.table.at(i);
        if (slot == 0)
            break;
        if (quint32(slot >> 32) == hash && rows.at(qsizetype(slot & placeMask) - 1).id() == row.id()) {
            places.repeats = true;
            return false;
        }
    }
    // The row at place 0 is stored as 1, so that an occupied slot can't be mistaken for an empty
    // one.
    places.table[i] = (quint64(hash) << 32) | quint64(at + 1);
    ++places.count;
    return true;
}

// Fills the mutable m_places even from const lookups. Use the returned pointer before m_places
// changes again, as the hash may move its values.
const ListCache::Places *ListCache::placesFor(const ListKey &key) const
{
    const auto page = m_pages.constFind(key);
    if (page == m_pages.cend())
        return nullptr;
    auto it = m_places.find(key);
    if (it == m_places.end()) {
        const QList<ThreadSummary> &rows = page->threads;
        Places places;
        // Sized for all the rows at once, so indexRow never has to grow the table during this
        // loop.
        places.table = QList<quint64>(capacityFor(rows.size()), 0);
        for (qsizetype i = 0; i < rows.size(); ++i)
            indexRow(places, rows, i);
        it = m_places.insert(key, std::move(places));
    }
    return &*it;
}

QList<qsizetype> ListCache::placesOf(const ListKey &key, const QString &id) const
{
    const Places *places = placesFor(key);
    if (!places)
        return {};
    const QList<ThreadSummary> &rows = m_pages.constFind(key)->threads;
    const qsizetype first = firstPlace(*places, rows, id);
    if (first < 0)
        return {};
    // Without repeats the indexed place is the only one. Otherwise the scan can start there,
    // because no copy comes earlier.
    if (!places->repeats)
        return {first};
    QList<qsizetype> found;
    for (qsizetype i = first; i < rows.size(); ++i) {
        if (hasId(rows.at(i), id))
            found.append(i);
    }
    return found;
}

// An empty `matches` accepts all pages. The index pointer needs no null check here, since each key
// comes from m_pages itself.
QList<ListKey> ListCache::holdersIf(const QString &id, const std::function<bool(const ListKey &)> &matches) const
{
    QList<ListKey> keys;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (matches && !matches(it.key()))
            continue;
        if (firstPlace(*placesFor(it.key()), it->threads, id) >= 0)
            keys.append(it.key());
    }
    return keys;
}

// ---- Lookups -------------------------------------------------------------------------------

std::optional<ThreadSummary> ListCache::row(const QString &id) const
{
    // The copy a walk over the pages meets first.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        // Building an index on the way changes only m_places, so the iterator over m_pages stays
        // valid.
        const qsizetype at = firstPlace(*placesFor(it.key()), it->threads, id);
        if (at >= 0)
            return it->threads.at(at);
    }
    return std::nullopt;
}

std::optional<ThreadSummary> ListCache::row(const ListKey &key, const QString &id) const
{
    const Places *places = placesFor(key);
    if (!places)
        return std::nullopt;
    const QList<ThreadSummary> &rows = m_pages.constFind(key)->threads;
    const qsizetype at = firstPlace(*places, rows, id);
    if (at < 0)
        return std::nullopt;
    return rows.at(at);
}

bool ListCache::holds(const ListKey &key, const QString &id) const
{
    const Places *places = placesFor(key);
    return places && firstPlace(*places, m_pages.constFind(key)->threads, id) >= 0;
}

QList<ListKey> ListCache::holders(const QString &id) const
{
    return holdersIf(id, {});
}

// ---- Row edits -----------------------------------------------------------------------------

void ListCache::editRows(const QString &account, const QSet<QString> &ids, const RowEdit &edit)
{
    QList<ListKey> keys;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it.key().account == account)
            keys.append(it.key());
    }
    // Places per page first, so each page is written (and detached) once.
    QHash<ListKey, QList<std::pair<qsizetype, QString>>> places;
    for (const QString &id : ids) {
        for (const ListKey &key : std::as_const(keys)) {
            for (const qsizetype at : placesOf(key, id))
                places[key].append({at, id});
        }
    }
    // Ids that no page of the account holds end here, with no page detached and no signal.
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
    // Returning true names each copy found, even when its labels come out the same.
    editRows(account, ids, [&](ThreadSummary &row) {
        row.labelIDs = relabelled(row.labelIDs, remove, add);
        return true;
    });
}

void ListCache::markStale(const QString &account, const QSet<QString> &ids)
{
    // A page is written only when one of its copies still had a history id.
    const auto ofAccount = [&account](const ListKey &key) { return key.account == account; };
    QSet<QString> stale;
    for (const QString &id : ids) {
        for (const ListKey &key : holdersIf(id, ofAccount)) {
            for (const qsizetype at : placesOf(key, id)) {
                // Read through a const iterator, so checking does not detach the page.
                if (!m_pages.constFind(key)->threads.at(at).historyID.isEmpty())
                    stale.insert(id);
            }
        }
    }
    if (stale.isEmpty())
        return;
    // Staleness was collected by id, so this visits all copies of such a row in the account,
    // including those whose history id is already empty.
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
        // `fresh` is keyed by bare thread id; the account prefix turns "t1" into the row id "a/t1"
        // that the index knows.
        const QString id = account + QLatin1Char('/') + it.key();
        ids.insert(id);
        byId.insert(id, &it.value());
    }
    editRows(account, ids, [&](ThreadSummary &row) {
        if (row.account != account || row.messageID)
            return false;
        const ThreadSummary *f = byId.value(row.id());
        // An equal row reports no change, so a list whose copies are all up to date is not
        // announced.
        if (!f || *f == row)
            return false;
        // The fresh row must have the id of the row it replaces, because the index still leads
        // here by that id.
        row = *f;
        return true;
    });
}

void ListCache::removeRows(const QSet<QString> &ids, const std::function<bool(const ListKey &)> &pageMatches)
{
    // All places are collected before any row is taken out, since removal shifts the rows behind
    // it. An id held twice contributes both places.
    QHash<ListKey, QSet<QString>> held;
    QHash<ListKey, QSet<qsizetype>> places;
    for (const QString &id : ids) {
        for (const ListKey &key : holdersIf(id, pageMatches)) {
            held[key].insert(id);
            for (const qsizetype at : placesOf(key, id))
                places[key].insert(at);
        }
    }
    if (held.isEmpty())
        return;
    Batch batch(*this);
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const QSet<qsizetype> &gone = places[it.key()];
        QList<ThreadSummary> &rows = m_pages[it.key()].threads;
        QList<ThreadSummary> kept;
        // With five rows and places 1 and 3 gone, three are kept: 0, 2 and 4, in that order.
        kept.reserve(rows.size() - gone.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!gone.contains(i))
                kept.append(std::move(rows[i]));
        }
        rows = std::move(kept);
        // The remaining rows have moved up, so the old places no longer fit; the next lookup
        // rebuilds the index.
        m_places.remove(it.key());
        changed(it.key(), *it);
    }
}

// Walks the rows instead of using the index, which finds row ids and not the thread of a message
// row. `pageMatches` must hold a function, as it is called directly.
void ListCache::removeThreadRows(const QString &account, const QString &threadID,
                                 const std::function<bool(const ListKey &)> &pageMatches)
{
    Batch batch(*this);
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it.key().account != account || !pageMatches(it.key()))
            continue;
        const QList<ThreadSummary> &rows = std::as_const(*it).threads;
        // A read-only check first, so pages without the thread are neither detached nor announced,
        // and keep their index.
        if (std::none_of(rows.cbegin(), rows.cend(), [&](const ThreadSummary &t) { return t.threadID == threadID; }))
            continue;
        QSet<QString> removed;
        it->threads.removeIf([&](const ThreadSummary &t) {
            if (t.threadID != threadID)
                return false;
            // The id is taken while the row still exists; listeners need it to know which rows
            // left.
            removed.insert(t.id());
            return true;
        });
        m_places.remove(it.key());
        changed(it.key(), removed);
    }
}
