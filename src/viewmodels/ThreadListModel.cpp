#include "ThreadListModel.h"

#include "DateLabels.h"
#include "Roles.h"
#include "model/SystemLabels.h"
#include "model/UIStrings.h"
#include "store/MailStore.h"

#include <QColor>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The merge's order: newest first, a date that is not a number last.
double sortKey(const Date &date)
{
    const double s = date.secondsSinceReference();
    return std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
}

// The merge's cut-off from the oldest row of each list that has more to load: the latest of them.
double lastOf(const QHash<ListKey, double> &oldest)
{
    double cut = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const double d : oldest) {
        cut = any ? std::max(cut, d) : d;
        any = true;
    }
    return cut;
}

QString sectionId(const QString &title, int occurrence)
{
    return QStringLiteral("section:") + title + QLatin1Char('#') + QString::number(occurrence);
}

int threadShape(const ThreadSummary &t)
{
    return (t.labelIDs.contains(QStringLiteral("UNREAD")) ? Roles::Shape::Unread : 0)
        | (t.snippet.isEmpty() ? 0 : Roles::Shape::Snippet);
}

// The index's key of a row id, the same whether read from the id or from the conversation, so
// no id string is made for the index.
size_t threadKey(const ThreadSummary &t)
{
    if (t.messageID)
        return qHashMulti(1, QStringView(t.account), QStringView(*t.messageID));
    return qHashMulti(0, QStringView(t.account), QStringView(t.threadID));
}

size_t headerKey(QStringView id)
{
    return qHash(id, 2);
}

size_t idKey(QStringView id)
{
    const qsizetype slash = id.indexOf(u'/');
    if (id.startsWith(u"section:") || slash < 0)
        return headerKey(id);
    const QStringView rest = id.mid(slash + 1);
    if (rest.startsWith(u"m/"))
        return qHashMulti(1, id.left(slash), rest.mid(2));
    return qHashMulti(0, id.left(slash), rest);
}

} // namespace

QString ThreadListModel::idOf(const Row &row) const
{
    return row.header() ? headerOf(row).id : threadOf(row).id();
}

size_t ThreadListModel::keyOf(const Row &row) const
{
    return row.header() ? headerKey(headerOf(row).id) : threadKey(threadOf(row));
}

bool ThreadListModel::sameRow(const Row &a, const Row &b) const
{
    if (a.header() || b.header())
        return a.header() && b.header() && headerOf(a).id == headerOf(b).id;
    const ThreadSummary &x = threadOf(a), &y = threadOf(b);
    return x.account == y.account && x.messageID == y.messageID && (x.messageID || x.threadID == y.threadID);
}

ThreadListModel::Row ThreadListModel::headerRow(const QString &id, const QString &title)
{
    m_headers.append({ id, title });
    return { qint32(m_headers.size() - 1), -1, Roles::Shape::Header };
}

ThreadListModel::Row ThreadListModel::ownRow(const ThreadSummary &thread)
{
    m_lists.first().append(thread);
    return { qint32(m_lists.first().size() - 1), 0, quint8(threadShape(thread)) };
}

void ThreadListModel::dropBelow(qsizetype lists, qsizetype headers)
{
    m_lists.remove(1, lists - 1);
    m_lists.first().clear();
    m_headers.remove(0, headers);
    for (Row &row : m_rows) {
        if (row.header())
            row.place -= qint32(headers);
        else
            row.list -= qint16(lists - 1);
    }
}

int ThreadListModel::scanRow(const QString &id) const
{
    const size_t key = idKey(id);
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (keyOf(m_rows[row]) == key && idOf(m_rows[row]) == id)
            return row;
    }
    return -1;
}

ThreadListModel::ThreadListModel(MailStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(&store)
{
    for (auto signal : { &MailStore::accountsChanged, &MailStore::settingsChanged, &MailStore::labelsChanged,
             &MailStore::listGenerationChanged, &MailStore::pagesChanged })
        connect(&store, signal, this, &ThreadListModel::noteChange);
    connect(&store, &MailStore::selectedThreadChanged, this, [this] {
        if (m_unreadOnly || m_stash.unreadOnly)
            noteChange();
    });
    for (auto signal : { &MailStore::accountsChanged, &MailStore::settingsChanged, &MailStore::labelsChanged,
             &MailStore::listGenerationChanged })
        connect(&store, signal, this, &ThreadListModel::markStale);
    connect(&store, &MailStore::listGrew, this, &ThreadListModel::noteListGrew);
    connect(&store, &MailStore::listChanged, this, &ThreadListModel::noteListChanged);
    connect(&store, &MailStore::pagesChanged, this, &ThreadListModel::pagesChanged);
    // The open conversation stays in an unread-only list until another one is selected.
    connect(&store, &MailStore::selectedThreadChanged, this, [this] {
        if (m_unreadOnly)
            markStale();
    });
    // Snooze times and account colours are read when drawn: tell the views to draw again.
    connect(&store, &MailStore::snoozesChanged, this, [this] {
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), { Roles::SnoozeText });
    });
    startFill();
}

void ThreadListModel::setMailbox(const Mailbox &mailbox)
{
    if (mailbox == m_mailbox)
        return;
    const Mailbox before = m_mailbox;
    const QString query = m_query;
    m_mailbox = mailbox;
    m_query.clear();
    const bool unreadOnly = std::exchange(m_unreadOnly, false);
    stash(before, query, unreadOnly);
}

void ThreadListModel::setQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed == m_query)
        return;
    const QString before = m_query;
    m_query = trimmed; // search results are another list: start afresh
    stash(m_mailbox, before, m_unreadOnly);
}

QDate ThreadListModel::today() const
{
    if (!m_store)
        return {};
    const DateContext context = DateContext::current(m_store->clock());
    return context.local(context.now).date();
}

// Swaps the shown list for the stashed one when that is the list asked for and still current,
// else builds the new list; either way the list shown so far becomes the stash.
void ThreadListModel::stash(const Mailbox &mailbox, const QString &query, bool unreadOnly)
{
    Stash previous;
    if (!m_dirty && !m_namedPending && !m_build) {
        previous.valid = true;
        previous.mailbox = mailbox;
        previous.query = query;
        previous.unreadOnly = unreadOnly;
        previous.revision = m_revision;
        previous.day = today();
        previous.headerCount = m_headerCount;
        previous.shift = m_shift;
        previous.below = m_below;
        previous.ends = std::move(m_ends);
        previous.pagingKeys = m_pagingKeys;
        previous.sectioned = m_sectioned;
    }
    const bool reuse = unstash();
    beginResetModel();
    m_build.reset();
    if (previous.valid) {
        previous.rows = std::exchange(m_rows, {});
        previous.lists = std::exchange(m_lists, { QList<ThreadSummary>() });
        previous.headers = std::exchange(m_headers, {});
        previous.index = std::exchange(m_index, {});
        previous.collided = m_collided;
    }
    if (reuse) {
        m_rows = std::move(m_stash.rows);
        m_lists = std::move(m_stash.lists);
        m_headers = std::move(m_stash.headers);
        m_index = std::move(m_stash.index);
        m_collided = m_stash.collided;
        m_headerCount = m_stash.headerCount;
        m_shift = m_stash.shift;
        m_below = m_stash.below;
        m_ends = std::move(m_stash.ends);
        m_pagingKeys = std::move(m_stash.pagingKeys);
        m_sectioned = m_stash.sectioned;
    } else {
        startFill();
    }
    m_stash = std::move(previous);
    m_dirty = false;
    m_namedIds.clear();
    m_grown.clear();
    m_namedPending = false;
    endResetModel();
}

bool ThreadListModel::unstash()
{
    return m_stash.valid && m_stash.mailbox == m_mailbox && m_stash.query == m_query
        && m_stash.unreadOnly == m_unreadOnly && m_stash.revision == m_revision && m_stash.day == today();
}

void ThreadListModel::setUnreadOnly(bool unreadOnly)
{
    if (unreadOnly == m_unreadOnly)
        return;
    m_unreadOnly = unreadOnly;
    markStale();
}

int ThreadListModel::rowOf(const QString &id) const
{
    const size_t key = idKey(id);
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return m_collided ? scanRow(id) : -1;
    // Rows removed or inserted in place since the index was built moved the rows after them by
    // at most as many.
    const int last = qMin(*it + m_below, int(m_rows.size()) - 1);
    for (int row = qMax(0, *it - m_shift); row <= last; ++row) {
        if (keyOf(m_rows[row]) == key && idOf(m_rows[row]) == id)
            return row;
    }
    return m_collided ? scanRow(id) : -1;
}

// A conversation that left every list it came from, removed without building the list again;
// its date heading goes with it when it was the heading's last row.
bool ThreadListModel::removeInPlace(int at)
{
    // A list's cut-off follows the oldest row of each page: only a row newer than the oldest
    // shown one cannot have been the one that set it.
    int last = int(m_rows.size()) - 1;
    while (last >= 0 && m_rows[last].header())
        --last;
    if (m_sectioned || last < 0 || !(threadOf(m_rows[at]).date > threadOf(m_rows[last]).date))
        return false;
    int first = at;
    const int end = at + 1;
    if (at > 0 && m_rows[at - 1].header() && (end == int(m_rows.size()) || m_rows[end].header()))
        first = at - 1;
    beginRemoveRows({}, first, at);
    for (int r = first; r <= at; ++r) {
        m_index.remove(keyOf(m_rows[r]));
        m_headerCount -= m_rows[r].header() ? 1 : 0;
    }
    m_rows.remove(first, at - first + 1);
    m_shift += at - first + 1;
    endRemoveRows();
    return true;
}

int ThreadListModel::findRow(const QString &id) const
{
    const int n = int(m_rows.size());
    const size_t key = idKey(id);
    const int guess = qBound(0, m_index.value(key, 0), qMax(0, n - 1));
    const auto matches = [&](int row) { return keyOf(m_rows[row]) == key && idOf(m_rows[row]) == id; };
    // Rows move by the size of a change: search outwards from where the index last saw the row.
    for (int d = 0; d < n; ++d) {
        const int below = guess + d, above = guess - d;
        if (below >= n && above < 0)
            break;
        if (below < n && matches(below))
            return below;
        if (d > 0 && above >= 0 && matches(above))
            return above;
    }
    return -1;
}

bool ThreadListModel::isSection(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[row].header();
}

const ThreadSummary *ThreadListModel::thread(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[row].header())
        return nullptr;
    return &threadOf(m_rows[row]);
}

int ThreadListModel::stepThread(int row, int offset) const
{
    const int n = int(m_rows.size());
    const auto forward = [&](int from) {
        while (from < n && m_rows[from].header())
            ++from;
        return from < n ? from : -1;
    };
    const auto backward = [&](int from) {
        while (from >= 0 && m_rows[from].header())
            --from;
        return from;
    };
    int at = row >= 0 && row < n && !m_rows[row].header() ? row : -1;
    if (at < 0)
        return forward(0);
    for (; offset > 0; --offset) {
        const int next = forward(at + 1);
        if (next < 0)
            break;
        at = next;
    }
    for (; offset < 0; ++offset) {
        const int previous = backward(at - 1);
        if (previous < 0)
            break;
        at = previous;
    }
    return at;
}

int ThreadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ThreadListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    if (role == Roles::RowShape)
        return row.shape;
    if (row.header()) {
        switch (role) {
        case Qt::DisplayRole:
        case Roles::SectionTitle:
            return headerOf(row).title;
        case Roles::Id:
            return headerOf(row).id;
        default:
            return {};
        }
    }
    const ThreadSummary &t = threadOf(row);
    switch (role) {
    case Qt::DisplayRole:
        return t.subject.toString();
    case Roles::Id:
        return t.id();
    case Roles::ObjectName:
        return QStringLiteral("thread-row");
    case Roles::Thread:
        return QVariant::fromValue(t);
    case Roles::AccountColor: {
        if (!m_store)
            return {};
        const std::optional<MailAccount> account = m_store->account(t.account);
        return account ? QColor::fromRgb(QRgb(0xFF000000 | accountColor(account->colorIndex))) : QColor();
    }
    case Roles::DateText:
        return m_store ? shortDateLabel(t.date, DateContext::current(m_store->clock())) : QString();
    case Roles::SnoozeText: {
        const std::optional<Date> until = m_store ? m_store->snoozedUntil(t) : std::nullopt;
        return until ? snoozeTimeLabel(*until, DateContext::current(m_store->clock())) : QString();
    }
    case Qt::AccessibleDescriptionRole:
        return t.labelIDs.contains(QStringLiteral("UNREAD")) ? UIStrings::unread() : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ThreadListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(Roles::Id, "id");
    names.insert(Roles::ObjectName, "objectName");
    names.insert(Roles::Thread, "thread");
    names.insert(Roles::AccountColor, "accountColor");
    names.insert(Roles::DateText, "dateText");
    names.insert(Roles::SnoozeText, "snoozeText");
    names.insert(Roles::SectionTitle, "sectionTitle");
    names.insert(Roles::RowShape, "rowShape");
    return names;
}

void ThreadListModel::flush()
{
    finishFill();
    if (!m_dirty && m_namedPending)
        updateNamedRows(); // may find that the list must be built again
    if (m_dirty)
        recompute();
}

void ThreadListModel::noteListChanged(const ListKey &key, const QSet<QString> &ids)
{
    m_listNamed = true;
    if (m_dirty)
        return;
    if (m_sectioned) {
        markDirty(); // section lists are not among the paging keys
        return;
    }
    if (m_pagingKeys.contains(key))
        m_namedIds.unite(ids);
}

void ThreadListModel::noteListGrew(const ListKey &key, qsizetype count, bool atTop)
{
    m_listNamed = true;
    if (m_dirty)
        return;
    if (m_sectioned) {
        markDirty(); // inbox sections read more lists than the paging keys
        return;
    }
    if (!m_pagingKeys.contains(key))
        return;
    if (m_grown.contains(key)) {
        markDirty();
        return;
    }
    m_grown.insert(key, { count, atTop });
}

void ThreadListModel::pagesChanged()
{
    if (!std::exchange(m_listNamed, false)) {
        markDirty();
        return;
    }
    if (m_dirty || (m_namedIds.isEmpty() && m_grown.isEmpty()) || m_namedPending)
        return;
    m_namedPending = true;
    QMetaObject::invokeMethod(this, &ThreadListModel::updateNamedRows, Qt::QueuedConnection);
}

void ThreadListModel::updateNamedRows()
{
    if (!m_namedPending)
        return;
    m_namedPending = false;
    const QSet<QString> ids = std::exchange(m_namedIds, {});
    if (m_dirty)
        return; // the coming recompute covers them
    if (m_build) {
        m_grown.clear();
        markStale(); // built again once it is whole
        return;
    }
    const QHash<ListKey, std::pair<qsizetype, bool>> grown = std::exchange(m_grown, {});
    for (auto it = grown.cbegin(); it != grown.cend(); ++it) {
        if (!insertGrown(it.key(), it->first, it->second)) {
            markStale();
            return;
        }
    }
    for (const QString &id : ids) {
        if (!updateInPlace(id)) {
            markStale();
            return;
        }
    }
}

bool ThreadListModel::updateInPlace(const QString &id)
{
    if (!m_store)
        return false;
    std::optional<ThreadSummary> fresh;
    for (const ListKey &key : std::as_const(m_pagingKeys)) {
        if (std::optional<ThreadSummary> copy = m_store->thread(key, id)) {
            if (fresh)
                return false; // several lists hold it: which copy shows is the merge's choice
            fresh = std::move(copy);
        }
    }
    const int at = rowOf(id);
    if (at < 0)
        return !fresh; // a held row that does not show might show now
    if (!fresh)
        return removeInPlace(at); // it left its list
    const ThreadSummary &held = threadOf(m_rows[at]);
    const auto unread = [](const ThreadSummary &t) { return t.labelIDs.contains(QStringLiteral("UNREAD")); };
    if (fresh->date != held.date || (m_unreadOnly && unread(*fresh) != unread(held)))
        return false;
    if (held == *fresh)
        return true;
    m_rows[at] = ownRow(*fresh);
    emit dataChanged(index(at), index(at));
    return true;
}

void ThreadListModel::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    QMetaObject::invokeMethod(this, &ThreadListModel::recompute, Qt::QueuedConnection);
}

void ThreadListModel::markStale()
{
    m_ends.day = {};
    markDirty();
}

void ThreadListModel::recompute()
{
    if (!m_dirty || m_build)
        return; // already done by flush() or a reset, or waits until the list is whole
    m_dirty = false;
    m_namedIds.clear();
    m_grown.clear();
    m_namedPending = false;
    const qsizetype lists = m_lists.size(), headers = m_headers.size();
    applyDiff(computeRows());
    dropBelow(lists, headers); // what the rows read before
}

// Inserts the rows a list gained at its top or its end where the merge puts them, when that is
// all the change needs: the list's date headings still hold, and the merged list still ends at
// the same date. False, with nothing changed, otherwise.
bool ThreadListModel::insertGrown(const ListKey &key, qsizetype count, bool atTop)
{
    if (!m_store || m_sectioned || !m_ends.day.isValid() || m_ends.day != today())
        return false;
    const auto page = m_store->pages().constFind(key);
    if (page == m_store->pages().cend() || count > page->threads.size())
        return false;
    const QList<ThreadSummary> &rows = page->threads;
    const qsizetype from = atTop ? 0 : rows.size() - count;
    const bool merged = m_pagingKeys.size() > 1;
    if (merged) {
        for (const ListKey &other : std::as_const(m_pagingKeys)) {
            if (other != key && other.account == key.account)
                return false; // one conversation may show from both lists: the merge picks the row
        }
        if (page->nextPageToken) {
            double oldest = m_ends.oldest.value(key, std::numeric_limits<double>::infinity());
            for (qsizetype i = from; i < rows.size(); ++i)
                oldest = std::min(oldest, sortKey(rows[i].date));
            if (oldest != m_ends.oldest.value(key, oldest)) {
                QHash<ListKey, double> ends = m_ends.oldest;
                ends.insert(key, oldest);
                if (lastOf(ends) != m_ends.cut)
                    return false; // rows of the other lists come at the end
                m_ends.oldest = std::move(ends);
            }
        }
    }
    const double cut = merged ? m_ends.cut : -std::numeric_limits<double>::infinity();
    const std::optional<QString> &selected = m_store->selectedThread();
    QList<ThreadSummary> fresh;
    QSet<size_t> freshIds;
    for (qsizetype i = from; i < from + count; ++i) {
        const ThreadSummary &t = rows[i];
        if (sortKey(t.date) < cut
            || (m_unreadOnly && !t.labelIDs.contains(QStringLiteral("UNREAD")) && !(selected && *selected == t.id())))
            continue;
        // A key held may be another row's: then this only takes the slower way.
        const size_t key = threadKey(t);
        if (m_index.contains(key) || freshIds.contains(key))
            return false; // one row per conversation: the merge decides which copy shows
        freshIds.insert(key);
        fresh.append(t);
    }
    return fresh.isEmpty() || insertThreads(std::move(fresh), atTop, merged);
}

// Inserts new conversation rows (in their list's order) at the top or the end of a single list,
// or where the date order puts them in a merged one, with date headings as a full build would
// give them. False, with nothing changed, where that would need more than inserting them.
bool ThreadListModel::insertThreads(QList<ThreadSummary> rows, bool atTop, bool merged)
{
    const int n = int(m_rows.size());
    // A heading takes the date of the row under it; the first row of the new ones goes before
    // `at`, and no held row may share a date with them (ties follow the merge's own order).
    const auto dateAt = [&](int r) { return sortKey(threadOf(m_rows[m_rows[r].header() && r + 1 < n ? r + 1 : r]).date); };
    int at = atTop ? 0 : n;
    if (merged) {
        std::stable_sort(rows.begin(), rows.end(),
            [](const ThreadSummary &a, const ThreadSummary &b) { return sortKey(a.date) > sortKey(b.date); });
        const double newest = sortKey(rows.first().date), oldest = sortKey(rows.last().date);
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (dateAt(mid) >= newest)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo;
        if ((at > 0 && dateAt(at - 1) <= newest) || (at < n && dateAt(at) >= oldest))
            return false; // a tie, or held rows between the new ones
    }
    if (at > 0 && at < n && m_rows[at - 1].header())
        --at; // never between a heading and its first row

    QList<Row> block; // goes at `at`
    QList<Row> intoNext; // goes right under the heading at `at`
    const qsizetype ownBefore = m_lists.first().size(), headersBefore = m_headers.size();
    const auto rowOfThread = [&](const ThreadSummary &t) { return ownRow(t); };
    // Nothing inserted: the copies and headings made on the way go again.
    const auto undo = [&] {
        m_lists.first().resize(ownBefore);
        m_headers.resize(headersBefore);
        return false;
    };
    if (!m_query.isEmpty()) {
        for (const ThreadSummary &t : std::as_const(rows))
            block.append(rowOfThread(t)); // search results have no headings
    } else {
        const QList<DateSection> groups = dateSections(rows, DateContext::current(m_store->clock()));
        // The heading of the rows before `at`, and the heading at `at`.
        QString above;
        for (int r = at - 1; r >= 0; --r) {
            if (m_rows[r].header()) {
                above = headerOf(m_rows[r]).title;
                break;
            }
        }
        const bool headingAt = at < n && m_rows[at].header();
        const QString titleAt = headingAt ? headerOf(m_rows[at]).title : QString();
        if (at > 0 && at < n && !headingAt) {
            // Inside one section.
            if (groups.size() != 1 || groups.first().title != above)
                return false;
            for (const ThreadSummary &t : groups.first().rows)
                block.append(rowOfThread(t));
        } else {
            qsizetype first = 0, last = groups.size();
            if (at > 0 && groups.first().title == above) {
                for (const ThreadSummary &t : groups.first().rows)
                    block.append(rowOfThread(t));
                first = 1;
            }
            if (headingAt && last > first && groups[last - 1].title == titleAt) {
                for (const ThreadSummary &t : groups[last - 1].rows)
                    intoNext.append(rowOfThread(t));
                --last;
            }
            QSet<QString> titles;
            for (qsizetype g = first; g < last; ++g) {
                const QString &title = groups[g].title;
                if (title == above || (headingAt && title == titleAt) || titles.contains(title)
                    || m_index.contains(headerKey(sectionId(title, 0))))
                    return undo(); // a heading shown twice is numbered by its place: build again
                titles.insert(title);
                block.append(headerRow(sectionId(title, 0), title));
                for (const ThreadSummary &t : groups[g].rows)
                    block.append(rowOfThread(t));
            }
        }
    }
    const int blockSize = int(block.size());
    if (blockSize > 0)
        insertBlock(at, std::move(block));
    if (!intoNext.isEmpty())
        insertBlock(at + blockSize + 1, std::move(intoNext));
    return true;
}

void ThreadListModel::insertBlock(int at, QList<Row> block)
{
    const int count = int(block.size());
    beginInsertRows({}, at, at + count - 1);
    m_rows.insert(at, count, Row());
    for (int j = 0; j < count; ++j) {
        m_headerCount += block[j].header() ? 1 : 0;
        const size_t key = keyOf(block[j]);
        m_collided = m_collided || m_index.contains(key);
        m_index.insert(key, at + j);
        m_rows[at + j] = block[j];
    }
    m_below += count;
    endInsertRows();
    if (m_shift + m_below > 512)
        rebuildIndex(); // keeps lookups short
}

namespace {
// Rows a new list shows at once, and rows it adds per event-loop turn after that: a part costs a
// few milliseconds, and the first one fills more than the tallest screen.
constexpr qsizetype firstRows = 150;
constexpr qsizetype moreRows = 2000;
} // namespace

std::unique_ptr<ThreadListModel::Build> ThreadListModel::startBuild()
{
    auto build = std::make_unique<Build>();
    if (!m_store)
        return build;
    const MailStore &store = *m_store;
    const QHash<ListKey, Page> &pages = store.pages();
    build->context = DateContext::current(store.clock());
    build->unreadOnly = m_unreadOnly;
    build->selected = store.selectedThread();
    std::optional<QList<MailStore::InboxSection>> inbox;
    if (!m_query.isEmpty()) {
        m_pagingKeys = store.searchKeys(m_mailbox, m_query);
    } else {
        m_pagingKeys = store.listKeys(m_mailbox);
        inbox = store.inboxSections(m_mailbox);
    }
    m_sectioned = inbox.has_value();
    if (inbox) {
        build->sections.emplace();
        for (const MailStore::InboxSection &s : *inbox)
            build->sections->append({ s.title, s.threads });
    } else {
        build->order = mergeOrder(pages, m_pagingKeys, true);
        build->listBase = m_lists.size();
        m_lists.append(build->order.lists); // shared with the pages: rows read them in place
        for (const ListKey &key : std::as_const(m_pagingKeys)) {
            const auto page = pages.constFind(key);
            if (page == pages.cend() || !page->nextPageToken || page->threads.isEmpty())
                continue;
            double oldest = std::numeric_limits<double>::infinity();
            for (const ThreadSummary &t : page->threads)
                oldest = std::min(oldest, sortKey(t.date));
            build->ends.oldest.insert(key, oldest);
        }
        build->ends.cut = lastOf(build->ends.oldest);
        build->ends.day = build->context.local(build->context.now).date();
    }
    return build;
}

int ThreadListModel::buildRows(Build &build, qsizetype limit, QList<Row> &out, QHash<size_t, int> &index, int base)
{
    int headers = 0;
    const auto shown = [&](const ThreadSummary &t) {
        return !build.unreadOnly || t.labelIDs.contains(QStringLiteral("UNREAD"))
            || (build.selected && *build.selected == t.id());
    };
    const auto heading = [&](const QString &title) {
        const Row header = headerRow(sectionId(title, build.titles[title]++), title);
        m_collided = m_collided || index.contains(keyOf(header));
        index.insert(keyOf(header), base + int(out.size()));
        out.append(header);
        ++headers;
    };
    const auto add = [&](qsizetype list, qsizetype place) {
        const Row r { qint32(place), qint16(list), quint8(threadShape(m_lists.at(list).at(place))) };
        const qsizetype held = index.size();
        int &at = index[keyOf(r)];
        if (index.size() == held) {
            const Row &other = at < base ? m_rows[at] : out[at - base];
            if (sameRow(other, r))
                return; // one row per conversation, whichever section shows it first
            m_collided = true; // another id with this key: the row stays out of the index
        } else {
            at = base + int(out.size());
        }
        out.append(r);
    };
    if (build.sections) {
        if (build.next > 0)
            return 0;
        build.next = 1;
        for (const auto &[title, threads] : std::as_const(*build.sections)) {
            QList<ThreadSummary> rows = threads;
            rows.removeIf([&](const ThreadSummary &t) { return !shown(t); });
            if (rows.isEmpty())
                continue; // an empty section shows nothing, not even its heading
            if (!title.isEmpty())
                heading(title);
            m_lists.append(rows);
            for (qsizetype i = 0; i < rows.size(); ++i)
                add(m_lists.size() - 1, i);
        }
        return headers;
    }
    const qsizetype end = std::min(build.order.size(), build.next + limit);
    QList<Date> dates;
    std::vector<std::pair<qsizetype, qsizetype>> places;
    dates.reserve(end - build.next);
    places.reserve(size_t(end - build.next));
    for (; build.next < end; ++build.next) {
        const ThreadSummary &t = build.order.at(build.next);
        if (shown(t)) {
            dates.append(t.date);
            const auto [list, row] = build.order.where(build.next);
            places.emplace_back(build.listBase + list, row);
        }
    }
    if (places.empty())
        return headers;
    if (!m_query.isEmpty()) {
        for (const auto &[list, row] : places)
            add(list, row); // search results have no headings
        return headers;
    }
    size_t next = 0;
    for (const DateRun &run : dateRuns(dates, build.context)) {
        // A section that goes on from the part before keeps its heading.
        if (build.lastTitle.isNull() || run.title != build.lastTitle)
            heading(run.title);
        build.lastTitle = run.title;
        for (qsizetype i = 0; i < run.count; ++i, ++next)
            add(places[next].first, places[next].second);
    }
    return headers;
}

QList<ThreadListModel::Row> ThreadListModel::computeRows()
{
    QList<Row> rows;
    if (!m_store)
        return rows;
    const std::unique_ptr<Build> build = startBuild();
    rows.reserve(build->sections ? 64 : build->order.size() + 64);
    QHash<size_t, int> index;
    index.reserve(rows.capacity());
    buildRows(*build, build->order.size(), rows, index, 0);
    m_ends = std::move(build->ends);
    return rows;
}

void ThreadListModel::startFill()
{
    m_build.reset();
    m_rows.clear();
    m_lists = { QList<ThreadSummary>() };
    m_headers.clear();
    m_index.clear();
    m_collided = false;
    m_headerCount = 0;
    m_shift = 0;
    m_below = 0;
    std::unique_ptr<Build> build = startBuild();
    m_headerCount = buildRows(*build, firstRows, m_rows, m_index, 0);
    if (build->done()) {
        m_ends = std::move(build->ends);
        return;
    }
    m_rows.reserve(build->order.size() + 64);
    m_index.reserve(m_rows.capacity());
    m_build = std::move(build);
    QMetaObject::invokeMethod(this, &ThreadListModel::fillMore, Qt::QueuedConnection);
}

void ThreadListModel::fillMore()
{
    if (!m_build)
        return;
    Build &build = *m_build;
    const int first = int(m_rows.size());
    if (build.pending.isEmpty())
        build.pending.reserve(std::min(qsizetype(first), build.order.size() - build.next) + 64);
    build.pendingHeaders += buildRows(build, moreRows, build.pending, m_index, first);
    // The view lays out every row again on each insert: rows built go to it once they are as
    // many as it holds, so a list of n rows costs it about 2n rows of layout, not n² / part.
    if (!build.pending.isEmpty() && (build.done() || build.pending.size() >= m_rows.size())) {
        beginInsertRows({}, first, first + int(build.pending.size()) - 1);
        m_rows.append(std::move(build.pending));
        build.pending = {};
        m_headerCount += std::exchange(build.pendingHeaders, 0);
        endInsertRows();
    }
    if (!build.done()) {
        QMetaObject::invokeMethod(this, &ThreadListModel::fillMore, Qt::QueuedConnection);
        return;
    }
    m_ends = std::move(m_build->ends);
    m_build.reset();
    if (m_dirty)
        recompute(); // what changed while it filled in
}

void ThreadListModel::finishFill()
{
    while (m_build)
        fillMore();
}

// Removes what left, then walks the fresh rows once: rows in place are compared, new ones are
// inserted in runs, and a row found further down is moved up. Work is linear in the rows except
// for moves, which are rare (a conversation whose date changed). Every row ends up as the fresh
// one, so no row reads the lists it was built from before.
void ThreadListModel::applyDiff(QList<Row> fresh)
{
    const auto sameContent = [&](const Row &a, const Row &b) {
        if (a.header() || b.header())
            return a.header() && b.header() && headerOf(a).id == headerOf(b).id && headerOf(a).title == headerOf(b).title;
        return threadOf(a) == threadOf(b);
    };
    const auto take = [&](int i, const Row &row) {
        const bool changed = !sameContent(m_rows[i], row);
        m_rows[i] = row;
        if (changed)
            emit dataChanged(index(i), index(i));
    };
    // Rows are matched by their id keys, which hold no strings, and the held rows' keys are the
    // index's: a long list is diffed without a copy of its ids. Two ids with one key (never seen
    // in practice) take a reset instead.
    QList<size_t> freshIds;
    freshIds.reserve(fresh.size());
    for (const Row &r : std::as_const(fresh))
        freshIds.append(keyOf(r));
    const QSet<size_t> freshSet(freshIds.cbegin(), freshIds.cend());
    if (m_collided || freshSet.size() != freshIds.size()) {
        beginResetModel();
        m_rows = std::move(fresh);
        rebuildIndex();
        endResetModel();
        return;
    }
    const auto keyAt = [&](int i) { return keyOf(m_rows[i]); };

    // The common case, a row changed in place: the same ids in the same order.
    bool sameKeys = fresh.size() == m_rows.size();
    for (int i = 0; sameKeys && i < int(fresh.size()); ++i)
        sameKeys = keyAt(i) == freshIds[i];
    if (sameKeys) {
        for (int i = 0; i < int(fresh.size()); ++i)
            take(i, fresh[i]);
        rebuildIndex();
        return;
    }

    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (freshSet.contains(keyAt(i))) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !freshSet.contains(keyAt(first - 1)))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    QSet<size_t> added; // rows inserted so far; the index holds the others
    const auto held = [&](size_t key) { return m_index.contains(key) || added.contains(key); };
    for (int i = 0; i < int(fresh.size()); ++i) {
        if (i < int(m_rows.size()) && keyAt(i) == freshIds[i]) {
            take(i, fresh[i]);
            continue;
        }
        if (!held(freshIds[i])) {
            int last = i;
            while (last + 1 < int(fresh.size()) && !held(freshIds[last + 1]))
                ++last;
            beginInsertRows({}, i, last);
            m_rows.insert(i, last - i + 1, Row());
            for (int j = i; j <= last; ++j) {
                added.insert(freshIds[j]);
                m_rows[j] = fresh[j];
            }
            endInsertRows();
            i = last;
            continue;
        }
        int from = -1;
        for (int j = i + 1; j < int(m_rows.size()); ++j) {
            if (keyAt(j) == freshIds[i]) {
                from = j;
                break;
            }
        }
        Q_ASSERT(from > i);
        beginMoveRows({}, from, from, {}, i);
        m_rows.move(from, i);
        endMoveRows();
        take(i, fresh[i]);
    }
    Q_ASSERT(m_rows.size() == fresh.size());
    rebuildIndex();
}

void ThreadListModel::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    m_collided = false;
    m_headerCount = 0;
    m_shift = 0;
    m_below = 0;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const size_t key = keyOf(m_rows[i]);
        m_collided = m_collided || m_index.contains(key);
        m_index.insert(key, i);
        m_headerCount += m_rows[i].header() ? 1 : 0;
    }
}
