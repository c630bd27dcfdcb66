/*
 * Paints a compose button in one of two forms fixed at construction. The kind picks size, corner
 * radius and symbol, and paintEvent() measures shadow, fill, symbol and focus ring from
 * plateRect(). sizeHint() and plateRect() hold matching numbers, so they must change together.
 */
#include "ComposeButton.h"

#include "model/UIStrings.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int shadowRoom = 14; // the floating button's shadow: radius 8, 6 down

} // namespace

ComposeButton::ComposeButton(Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("compose-button"));
    setAccessibleName(UIStrings::compose());
    setToolTip(tr("New Message (Ctrl+N)"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Needs m_kind, which the initializer list has already set.
    setFixedSize(sizeHint());
}

QSize ComposeButton::sizeHint() const
{
    return m_kind == Kind::Toolbar ? QSize(32, 30) : QSize(52 + 2 * shadowRoom, 52 + 2 * shadowRoom);
}

QRectF ComposeButton::plateRect() const
{
    if (m_kind == Kind::Toolbar)
        return QRectF(2, 0, 30, 30);
    // Gives (14, 8, 52, 52) in the 80 px square; the widest shadow then spans 6 to 74 both ways
    // and is not clipped.
    return QRectF(shadowRoom, shadowRoom - 6, 52, 52);
}

void ComposeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = plateRect();
    const qreal radius = m_kind == Kind::Toolbar ? 9 : 16;
    if (m_kind == Kind::Floating) {
        // A soft shadow 6 px down: a few widening, fading shapes.
        for (int i = 8; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(plate.translated(0, 6).adjusted(-i, -i, i, i), radius + i, radius + i);
            // Alpha grows from about 0.006 at i = 8 to 0.049 at i = 1; where all eight shapes
            // overlap they add up to roughly 0.22.
            painter.fillPath(shadow, Palette::shadow(0.22 / 8.0 * (1.0 - i / 9.0) * 2.0));
        }
    }
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    QColor fill = Palette::composeFill.resolve(this);
    // Pressed is tested first, since a pressed button is usually under the mouse too.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(108);
    painter.fillPath(path, fill);
    const QString symbol = m_kind == Kind::Toolbar ? QStringLiteral("square.and.pencil") : QStringLiteral("pencil");
    const int pixels = m_kind == Kind::Toolbar ? 16 : 24;
    drawSymbol(painter, plate, symbol, pixels, Palette::onCompose.resolve(this));
    if (hasFocus()) {
        painter.setPen(QPen(Palette::accent.resolve(this), 2));
        painter.drawRoundedRect(plate.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}
