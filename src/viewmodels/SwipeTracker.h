#pragma once

#include <QString>

// Turns the horizontal scrolls over a conversation row into a swipe. Scrolling right (positive
// steps) pulls the row right and reveals the leading button, scrolling left the trailing one; an
// edge without a button does not move. When the gesture ends (the touchpad says so, or a short
// pause where the desktop gives no scroll phases) the row either snaps back, stays open on its
// button, or — pulled past the full-swipe distance — asks for the button's action at once.
class SwipeTracker
{
public:
    enum class Edge { None, Leading, Trailing };
    enum class Outcome { Closed, Revealed, FullSwipe };

    static constexpr qreal buttonWidth = 84; // an open row shows this much of its button
    static constexpr qreal fullSwipeFraction = 0.6; // of the row's width

    void setRowWidth(qreal width) { m_rowWidth = width; }
    qreal rowWidth() const { return m_rowWidth; }

    // One scroll step of `dx` pixels over the row `id`. A step over another row closes the open one
    // and starts there.
    void scroll(const QString &id, qreal dx, bool hasLeading, bool hasTrailing);
    // The gesture ended. After FullSwipe the row keeps its edge until close(), so the caller can
    // read which button to run.
    Outcome end();
    void close();

    const QString &rowId() const { return m_rowId; }
    qreal offset() const { return m_offset; }
    Edge edge() const { return m_offset > 0 ? Edge::Leading : m_offset < 0 ? Edge::Trailing : Edge::None; }
    bool isTracking() const { return m_tracking; }
    bool isOpen() const { return !m_rowId.isEmpty() && m_offset != 0; }

private:
    QString m_rowId;
    qreal m_offset = 0;
    qreal m_rowWidth = 400;
    bool m_tracking = false;
};
