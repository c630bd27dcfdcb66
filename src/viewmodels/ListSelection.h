#pragma once

#include "model/ThreadSummary.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The conversation list's selection rules over the rows it shows, in their order.

// What the bulk bar shows: whether a shown picked row is unread, and the ids of all shown rows.
struct PickedSummary
{
    bool anyUnread = false;
    QSet<QString> allIDs;
};
PickedSummary pickedSummary(const QList<ThreadSummary> &shown, const QSet<QString> &picked);

// The picked ids that are shown: a bulk action acts on these only.
QSet<QString> shownPicked(const QList<ThreadSummary> &shown, const QSet<QString> &picked);

// Delete on the selected row: its index and the neighbour to select (the next row, else the
// previous, else none). Nothing when no shown row is selected.
struct DeleteStep
{
    qsizetype index = -1;
    std::optional<QString> next;
};
std::optional<DeleteStep> deleteStep(const QList<ThreadSummary> &shown, const std::optional<QString> &selected);

// The row an arrow key selects: `offset` rows from the selected one, held at both ends; the first
// row when nothing shown is selected; nothing for an empty list.
std::optional<qsizetype> movedSelection(
    const QList<ThreadSummary> &shown, const std::optional<QString> &selected, int offset);
