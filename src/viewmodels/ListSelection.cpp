/*
 * Answers selection questions from the shown rows and ids alone, keeping no state. Deleting and
 * moving both locate the selected row through indexOf(), whose -1 covers a missing selection as
 * well as one that is no longer shown.
 */
#include "ListSelection.h"

namespace {

qsizetype indexOf(const QList<ThreadSummary> &shown, const std::optional<QString> &id)
{
    if (!id)
        return -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].id() == *id)
            return i;
    }
    return -1;
}

} // namespace

PickedSummary pickedSummary(const QList<ThreadSummary> &shown, const QSet<QString> &picked)
{
    PickedSummary s;
    s.allIDs.reserve(shown.size());
    for (const ThreadSummary &t : shown) {
        const QString id = t.id();
        s.allIDs.insert(id);
        if (picked.contains(id) && t.labelIDs.contains(QStringLiteral("UNREAD")))
            s.anyUnread = true;
    }
    return s;
}

QSet<QString> shownPicked(const QList<ThreadSummary> &shown, const QSet<QString> &picked)
{
    QSet<QString> ids;
    for (const ThreadSummary &t : shown) {
        if (picked.contains(t.id()))
            ids.insert(t.id());
    }
    return ids;
}

std::optional<DeleteStep> deleteStep(const QList<ThreadSummary> &shown, const std::optional<QString> &selected)
{
    const qsizetype k = indexOf(shown, selected);
    if (k < 0)
        return std::nullopt;
    DeleteStep step;
    step.index = k;
    // With three rows, deleting index 2 picks row 1 and deleting index 0 picks row 1; a sole row
    // leaves next empty.
    if (k + 1 < shown.size())
        step.next = shown[k + 1].id();
    else if (k > 0)
        step.next = shown[k - 1].id();
    return step;
}

std::optional<qsizetype> movedSelection(
    const QList<ThreadSummary> &shown, const std::optional<QString> &selected, int offset)
{
    if (shown.isEmpty())
        return std::nullopt;
    const qsizetype i = indexOf(shown, selected);
    if (i < 0)
        return 0;
    // With five rows, index 3 and offset 4 give 7, which is held at 4. The empty list was ruled
    // out above, so the upper bound is not negative.
    return qBound<qsizetype>(0, i + offset, shown.size() - 1);
}
