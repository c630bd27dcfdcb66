#pragma once

// The merge of several cached lists into one, newest first, as the conversation list shows it.
#include "model/Date.h"
#include "model/ListKey.h"
#include "model/Page.h"
#include "model/ThreadSummary.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Several keys: newest first (stable), cut at the latest oldest-row date of the pages that still
// have a next page token when `cut`. One key: the page as cached. Rows whose id is in `excluded`
// are left out while copying, so a section filter never copies the whole list twice.
QList<ThreadSummary> mergeRows(
    const QHash<ListKey, Page> &pages, const QList<ListKey> &keys, bool cut, const QSet<QString> &excluded);

// The same merge as places in the lists, for callers that copy the rows a few at a time: the
// lists are shared with the pages, so they stay as they were while the pages change.
struct MergeOrder
{
    QList<QList<ThreadSummary>> lists;
    std::vector<std::pair<quint32, quint32>> places; // (list, row); unused for a single list
    bool single = false; // one list, in its own order

    qsizetype size() const { return single ? (lists.isEmpty() ? 0 : lists.first().size()) : qsizetype(places.size()); }
    const ThreadSummary &at(qsizetype i) const
    {
        const auto [list, row] = where(i);
        return lists.at(list).at(row);
    }
    // The list and the row within it of the i-th row.
    std::pair<qsizetype, qsizetype> where(qsizetype i) const
    {
        if (single)
            return { 0, i };
        return { places[size_t(i)].first, places[size_t(i)].second };
    }
};
MergeOrder mergeOrder(const QHash<ListKey, Page> &pages, const QList<ListKey> &keys, bool cut);
std::optional<Date> latestDate(const QList<Date> &dates);
