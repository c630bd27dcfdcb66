#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;

// The soft shadow of a raised rounded shape of the glass look, painted only outside the shape so
// a translucent fill shows the window, not the shadow. It fades over `blur` pixels and is moved
// by `offset`. The shadow is drawn once into a small tile that is stretched along the edges, so a
// window-sized card costs a few image copies per paint, not a fill of its whole area.
struct Shadow
{
    qreal cornerRadius;
    qreal blur;
    QPointF offset;
    double opacity;

    void paint(QPainter &painter, const QRectF &shape) const;
};
