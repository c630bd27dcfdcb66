/*
 * Adds scroll steps into one signed offset for a single row, then lets its distance decide the
 * outcome.
 */
#include "SwipeTracker.h"

#include <QtGlobal>

void SwipeTracker::scroll(const QString &id, qreal dx, bool hasLeading, bool hasTrailing)
{
    if (id != m_rowId) {
        close();
        m_rowId = id;
    }
    m_tracking = true;
    const qreal low = hasTrailing ? -m_rowWidth : 0;
    const qreal high = hasLeading ? m_rowWidth : 0;
    m_offset = qBound(low, m_offset + dx, high);
}

SwipeTracker::Outcome SwipeTracker::end()
{
    m_tracking = false;
    const qreal distance = qAbs(m_offset);
    if (m_rowId.isEmpty() || distance == 0) {
        close();
        return Outcome::Closed;
    }
    if (distance >= m_rowWidth * fullSwipeFraction)
        return Outcome::FullSwipe;
    // At a width of 400, about 240 counts as a full swipe; from 42 up the row settles at 84 on its
    // side, below that it closes.
    if (distance >= buttonWidth / 2) {
        m_offset = m_offset > 0 ? buttonWidth : -buttonWidth;
        return Outcome::Revealed;
    }
    close();
    return Outcome::Closed;
}

void SwipeTracker::close()
{
    m_rowId.clear();
    m_offset = 0;
    m_tracking = false;
}
