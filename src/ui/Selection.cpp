/*
 * Paints a row's background behind its content, with selection taking precedence over hover. The
 * radius comes from the style, the place and the row's height, and the painter is handed back in
 * the state it came in.
 */
#include "Selection.h"

#include "Palette.h"

#include <QPainter>
#include <QPainterPath>

qreal Selection::cornerRadius(WindowStyle style, bool sidebar, qreal rowHeight)
{
    if (sidebar)
        return style.glass ? 10 : rowHeight / 2; // a capsule in the material look
    // Capped at half the height so that low rows stay well formed: in glass, a 40-pixel row gets
    // 12 and a 20-pixel row 10.
    return qMin(style.glass ? 12.0 : 16.0, rowHeight / 2);
}

void Selection::paint(QPainter &painter, const QRectF &rect, WindowStyle style, const QWidget *widget) const
{
    if (!selected && !hover)
        return;
    const qreal radius = cornerRadius(style, sidebar, rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    if (selected) {
        if (style.glass) {
            // Shadow of radius 1.5, one pixel down, outside the translucent fill.
            QPainterPath outside;
            outside.addRect(rect.adjusted(-3, -3, 3, 4));
            painter.save();
            // The fill lets what is under it show through, so the shadow is clipped out of the
            // shape. The inner save and restore drop this clip before the fill is painted.
            painter.setClipPath(outside.subtracted(shape));
            painter.setBrush(Palette::shadow(0.08));
            painter.drawRoundedRect(rect.translated(0, 1).adjusted(-0.75, -0.75, 0.75, 0.75), radius, radius);
            painter.restore();
        }
        const DynamicColor &fill
            = sidebar ? Palette::sidebarSelectionFill(style.glass) : Palette::rowSelectionFill(style.glass);
        painter.fillPath(shape, fill.resolve(widget));
        if (style.glass) {
            painter.setPen(QPen(Palette::hairline.resolve(widget), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        }
    } else {
        // 0.08 * 0.6 is an opacity of 0.048.
        painter.fillPath(shape, Palette::primary.withOpacity(0.08 * 0.6).resolve(widget));
    }
    painter.restore();
}
