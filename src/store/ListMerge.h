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

// Several keys: newest first (stable), cut at the latest oldest-row date of the pages that still
// have a next page token when `cut`. One key: the page as cached. Rows whose id is in `excluded`
// are left out while copying, so a section filter never copies the whole list twice.
QList<ThreadSummary> mergeRows(
    const QHash<ListKey, Page> &pages, const QList<ListKey> &keys, bool cut, const QSet<QString> &excluded);
std::optional<Date> latestDate(const QList<Date> &dates);
