#pragma once

#include "Date.h"

#include <QSet>
#include <QString>

// Optimistic label change of one thread, kept while requests run and for a while after; memory only.
struct LocalEdit
{
    QSet<QString> add;
    QSet<QString> remove;
    bool trashed = false;
    qint64 pending = 0; // requests still in flight
    Date settled; // when the last request ended

    friend bool operator==(const LocalEdit &, const LocalEdit &) = default;
};
