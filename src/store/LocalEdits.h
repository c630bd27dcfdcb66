#pragma once

// Local edits: the optimistic overlay of thread actions on cached and freshly fetched rows.
#include "model/LocalEdit.h"
#include "model/ThreadSummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Pending, or settled at or after the fetch began (monotonic).
bool isEditCurrent(const LocalEdit &edit, qint64 fetchStartTick);
// The edits that still overlay a fetch begun at `fetchStartTick`.
QHash<QString, LocalEdit> currentEdits(const QHash<QString, LocalEdit> &edits, qint64 fetchStartTick);
// The row to show, or nothing when the edit hides it from this list.
std::optional<ThreadSummary> applyEdit(
    const ThreadSummary &row, const QHash<QString, LocalEdit> &edits, const std::optional<QString> &listLabel);
// Rows through applyEdit; hidden rows dropped, order kept; no edits: the rows as given.
QList<ThreadSummary> overlayEdits(
    const QHash<QString, LocalEdit> &edits, QList<ThreadSummary> rows, const std::optional<QString> &listLabel);
// `labels` without `remove`, then `add`, each label once, order kept.
QStringList relabelled(const QStringList &labels, const QStringList &remove, const QStringList &add);
