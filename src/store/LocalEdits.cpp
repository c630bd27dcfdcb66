/*
 * Lays local edits over rows. currentEdits picks the edits that a fetch may not reflect yet, and
 * overlayEdits passes rows through applyEdit, which hides a row or relabels a copy of it.
 * applyEdit does not test whether an edit is current, so outdated ones must be filtered out
 * before.
 */
#include "LocalEdits.h"

bool isEditCurrent(const LocalEdit &edit, qint64 fetchStartTick)
{
    // The bound is inclusive: for a fetch begun at tick 100, an edit settled at 100 still counts
    // and one settled at 99 does not.
    return edit.pending > 0 || (edit.settledTick && *edit.settledTick >= fetchStartTick);
}

QHash<QString, LocalEdit> currentEdits(const QHash<QString, LocalEdit> &edits, qint64 fetchStartTick)
{
    QHash<QString, LocalEdit> current;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        if (isEditCurrent(*it, fetchStartTick))
            current.insert(it.key(), *it);
    }
    return current;
}

std::optional<ThreadSummary> applyEdit(
    const ThreadSummary &row, const QHash<QString, LocalEdit> &edits, const std::optional<QString> &listLabel)
{
    const auto it = edits.constFind(row.id());
    if (it == edits.cend())
        return row;
    if (it->trashed)
        return std::nullopt;
    // Without a list label, a removed label hides nothing; only trashing does.
    if (listLabel && it->remove.contains(*listLabel))
        return std::nullopt;
    ThreadSummary shown = row;
    shown.labelIDs = relabelled(row.labelIDs, QStringList(it->remove.cbegin(), it->remove.cend()),
        QStringList(it->add.cbegin(), it->add.cend()));
    // Never equal to a listed history id, so the next conversation fetch refetches this row.
    shown.historyID.clear();
    return shown;
}

QList<ThreadSummary> overlayEdits(
    const QHash<QString, LocalEdit> &edits, QList<ThreadSummary> rows, const std::optional<QString> &listLabel)
{
    if (edits.isEmpty())
        return rows;
    QList<ThreadSummary> out;
    out.reserve(rows.size());
    for (const ThreadSummary &row : std::as_const(rows)) {
        if (std::optional<ThreadSummary> shown = applyEdit(row, edits, listLabel))
            out.append(std::move(*shown));
    }
    return out;
}

QStringList relabelled(const QStringList &labels, const QStringList &remove, const QStringList &add)
{
    QStringList out;
    for (const QString &l : labels) {
        if (!remove.contains(l) && !out.contains(l))
            out.append(l);
    }
    // Additions run after removals, so a label in both ends up present: A, B, A with B removed and
    // B, C added gives A, B, C.
    for (const QString &l : add) {
        if (!out.contains(l))
            out.append(l);
    }
    return out;
}
