#include "Shadow.h"

#include "Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QtMath>

namespace {

// The shadow's fade: widening outlines whose opacities add up to the shadow's, kept off the shape
// itself. On the tile the shape is cleared afterwards; on a widget it is clipped out.
enum class CutOut { clear, clip };

void paintRamp(QPainter &painter, const QRectF &shape, const Shadow &shadow, int edge, CutOut cut)
{
    QPainterPath inside;
    inside.addRoundedRect(shape, shadow.cornerRadius, shadow.cornerRadius);
    const int steps = qMax(1, qCeil(shadow.blur));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (cut == CutOut::clip) {
        QPainterPath outside;
        outside.addRect(shape.adjusted(-edge, -edge, edge, edge));
        painter.setClipPath(outside.subtracted(inside), Qt::IntersectClip);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::shadow(shadow.opacity / steps));
    for (int step = steps; step >= 1; --step) {
        const qreal grow = shadow.blur * step / steps;
        painter.drawRoundedRect(shape.translated(shadow.offset).adjusted(-grow, -grow, grow, grow),
            shadow.cornerRadius + grow, shadow.cornerRadius + grow);
    }
    if (cut == CutOut::clear) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(inside, Qt::black);
    }
    painter.restore();
}

} // namespace

void Shadow::paint(QPainter &painter, const QRectF &shape) const
{
    // Room around the shape that the shadow reaches, and the corner pieces of the tile.
    const int edge = qCeil(blur + qMax(qAbs(offset.x()), qAbs(offset.y()))) + 1;
    const int corner = edge + qCeil(cornerRadius);
    const int tile = 2 * corner + 1;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (shape.width() < 2 * (corner - edge) + 1 || shape.height() < 2 * (corner - edge) + 1) {
        // Too small for the tile's corners, and cheap to paint as it is.
        paintRamp(painter, shape, *this, edge, CutOut::clip);
        return;
    }

    const QString key = QStringLiteral("zorvel-shadow-%1-%2-%3-%4-%5-%6")
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(opacity)
                            .arg(ratio);
    QPixmap pieces;
    if (!QPixmapCache::find(key, &pieces)) {
        // Deep colour: the thin layers of a faint shadow would lose their tint in eight bits.
        QImage image(QSize(tile, tile) * ratio, QImage::Format_RGBA64_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintRamp(p, QRectF(edge, edge, tile - 2 * edge, tile - 2 * edge), *this, edge, CutOut::clear);
        p.end();
        pieces = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pieces);
    }

    // Eight pieces around the shape: the corners as drawn, the one-pixel middle rows and columns
    // of the tile stretched along the edges. The middle is the shape itself: nothing to draw.
    const QRectF outer = shape.adjusted(-edge, -edge, edge, edge);
    const qreal c = corner;
    const qreal w = outer.width() - 2 * c;
    const qreal h = outer.height() - 2 * c;
    const auto piece = [&](qreal x, qreal y, qreal width, qreal height, int sx, int sy, int sw, int sh) {
        painter.drawPixmap(QRectF(x, y, width, height), pieces, QRectF(sx * ratio, sy * ratio, sw * ratio, sh * ratio));
    };
    const int far = corner + 1;
    piece(outer.left(), outer.top(), c, c, 0, 0, corner, corner);
    piece(outer.left() + c, outer.top(), w, c, corner, 0, 1, corner);
    piece(outer.right() - c, outer.top(), c, c, far, 0, corner, corner);
    piece(outer.left(), outer.top() + c, c, h, 0, corner, corner, 1);
    piece(outer.right() - c, outer.top() + c, c, h, far, corner, corner, 1);
    piece(outer.left(), outer.bottom() - c, c, c, 0, far, corner, corner);
    piece(outer.left() + c, outer.bottom() - c, w, c, corner, far, 1, corner);
    piece(outer.right() - c, outer.bottom() - c, c, c, far, far, corner, corner);
}
