#pragma once

#include <QList>
#include <QSet>

// Brings `rows` to `fresh` by key the way list models report it: rows whose key left are removed,
// then each fresh row is moved up from further down, or inserted, and replaced when it differs.
// The callbacks wrap the model's begin/end calls around each step; each step is done by them.
template <class T, class KeyOf, class Remove, class Insert, class Move, class Replace>
void applyKeyedDiff(
    const QList<T> &rows, const QList<T> &fresh, KeyOf keyOf, Remove remove, Insert insert, Move move, Replace replace)
{
    QSet<decltype(keyOf(fresh.first()))> freshKeys;
    for (const T &row : fresh)
        freshKeys.insert(keyOf(row));
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (!freshKeys.contains(keyOf(rows.at(i))))
            remove(i);
    }
    for (int i = 0; i < int(fresh.size()); ++i) {
        const T &want = fresh.at(i);
        if (i >= int(rows.size()) || keyOf(rows.at(i)) != keyOf(want)) {
            int from = -1;
            for (int j = i + 1; j < int(rows.size()); ++j) {
                if (keyOf(rows.at(j)) == keyOf(want)) {
                    from = j;
                    break;
                }
            }
            if (from < 0) {
                insert(i, want);
                continue;
            }
            move(from, i);
        }
        if (!(rows.at(i) == want))
            replace(i, want);
    }
}
