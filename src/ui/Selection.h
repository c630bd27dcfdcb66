#pragma once

#include "WindowStyle.h"

class QPainter;
class QRectF;
class QWidget;

// The background of a row of the sidebar (`sidebar`) or of the conversation list: a filled,
// rounded shape when selected, a faint one under the pointer, nothing otherwise. Row delegates
// and row widgets paint it under their content.
struct Selection
{
    bool selected = false;
    bool sidebar = false;
    bool hover = false;

    static qreal cornerRadius(WindowStyle style, bool sidebar, qreal rowHeight);

    // Colours resolved for `widget` (the application's appearance when it has no palette of its own).
    void paint(QPainter &painter, const QRectF &rect, WindowStyle style, const QWidget *widget) const;
};
