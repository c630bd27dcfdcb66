#pragma once

#include "Date.h"

#include <QSet>
#include <QString>

#include <optional>

// Optimistic label change of one thread, kept while requests run and for a while after; memory only.
struct LocalEdit
{
    QSet<QString> add;
    QSet<QString> remove;
    bool trashed = false;
    qint64 pending = 0; // requests still in flight
    Date settled; // when the last request ended
    // Clock::monotonicMilliseconds() at that moment; absent until then. The 300-second window and
    // the overlay test use it, so a wall clock set back cannot pin an edit over later fetches.
    std::optional<qint64> settledTick;

    friend bool operator==(const LocalEdit &, const LocalEdit &) = default;
};
