#include "ListMerge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

std::optional<Date> latestDate(const QList<Date> &dates)
{
    if (dates.isEmpty())
        return std::nullopt;
    return *std::max_element(dates.cbegin(), dates.cend());
}

MergeOrder mergeOrder(const QHash<ListKey, Page> &pages, const QList<ListKey> &keys, bool cut)
{
    MergeOrder order;
    for (const ListKey &key : keys) {
        const auto it = pages.constFind(key);
        if (it != pages.cend())
            order.lists.append(it->threads);
    }
    // Exactly one key asked: the page as cached, in Gmail's order.
    if (keys.size() == 1) {
        order.single = true;
        return order;
    }
    if (order.lists.isEmpty())
        return order;

    // Sort small handles, not rows: copying a row touches eleven fields.
    struct Handle
    {
        double date;
        quint32 page;
        quint32 row;
    };
    // A NaN date (never written by the client) sorts last instead of breaking the order.
    const auto sortKey = [](Date d) {
        const double s = d.secondsSinceReference();
        return std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
    };
    std::vector<Handle> handles;
    qsizetype total = 0;
    for (const QList<ThreadSummary> &rows : std::as_const(order.lists))
        total += rows.size();
    handles.reserve(size_t(total));
    for (qsizetype p = 0; p < order.lists.size(); ++p) {
        const QList<ThreadSummary> &rows = order.lists.at(p);
        for (qsizetype r = 0; r < rows.size(); ++r)
            handles.push_back({ sortKey(rows.at(r).date), quint32(p), quint32(r) });
    }
    std::stable_sort(handles.begin(), handles.end(), [](const Handle &a, const Handle &b) { return a.date > b.date; });

    size_t keep = handles.size();
    if (cut) {
        // No row older than the oldest loaded row of a list that still has more to load.
        QList<Date> bounds;
        for (const ListKey &key : keys) {
            const auto p = pages.constFind(key);
            if (p != pages.cend() && p->nextPageToken && !p->threads.isEmpty()) {
                const auto oldest = std::min_element(p->threads.cbegin(), p->threads.cend(),
                    [&](const ThreadSummary &a, const ThreadSummary &b) { return sortKey(a.date) < sortKey(b.date); });
                bounds.append(Date(sortKey(oldest->date)));
            }
        }
        if (const std::optional<Date> cutoff = latestDate(bounds)) {
            const double c = cutoff->secondsSinceReference();
            // Sorted newest first, so the kept rows are a prefix.
            keep = size_t(std::partition_point(handles.begin(), handles.end(), [&](const Handle &h) {
                return h.date >= c;
            }) - handles.begin());
        }
    }
    order.places.reserve(keep);
    for (size_t i = 0; i < keep; ++i)
        order.places.emplace_back(handles[i].page, handles[i].row);
    return order;
}

QList<ThreadSummary> mergeRows(
    const QHash<ListKey, Page> &pages, const QList<ListKey> &keys, bool cut, const QSet<QString> &excluded)
{
    if (keys.size() == 1) {
        // The page as cached (shared, not copied).
        const auto it = pages.constFind(keys.first());
        QList<ThreadSummary> rows = it == pages.cend() ? QList<ThreadSummary>() : it->threads;
        if (!excluded.isEmpty())
            rows.removeIf([&](const ThreadSummary &row) { return excluded.contains(row.id()); });
        return rows;
    }
    const MergeOrder order = mergeOrder(pages, keys, cut);
    QList<ThreadSummary> out;
    out.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        const ThreadSummary &row = order.at(i);
        if (excluded.isEmpty() || !excluded.contains(row.id()))
            out.append(row);
    }
    return out;
}
