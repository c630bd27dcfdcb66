/*
 * Paints a symbol button by hand from its own state: symbol, tint, active, hover and keyboard
 * focus. The setters and event handlers store that state and request a repaint, and paintEvent
 * resolves the colours against the widget each time. The window's style picks between a rounded
 * rectangle and a circle, and also sets the size hint, so a style change has to reach the layout
 * too.
 */
#include "IconButton.h"

#include "Palette.h"
#include "SymbolIcon.h"
#include "WindowStyle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

IconButton::IconButton(QString symbol, QString help, qreal size, DynamicColor tint, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_size(size)
    , m_tint(tint)
{
    setFocusPolicy(Qt::TabFocus);
    setHelp(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconButton::setHelp(const QString &help)
{
    setToolTip(help);
    setAccessibleName(help);
}

void IconButton::setTint(DynamicColor tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void IconButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

QSize IconButton::sizeHint() const
{
    return WindowStyle::of(this).glass ? QSize(32, 30) : QSize(32, 32);
}

int IconButton::symbolPixels(qreal size)
{
    // Rounded to whole pixels and kept at 1 or more: size 13 gives 15.6, drawn at 16.
    return qMax(1, qRound(size * 1.2));
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool glass = WindowStyle::of(this).glass;
    const bool enabled = isEnabled();
    const bool hover = m_hover && enabled;
    const QRectF frame = QRectF(rect());

    // The active fill wins over the hover fill.
    std::optional<QColor> fill;
    // In the glass look hover and active share one fill, so the symbol's accent colour is what
    // marks an active button.
    if (glass) {
        if (hover || m_active)
            fill = Palette::primary.withOpacity(0.08).resolve(this);
    } else if (m_active) {
        fill = Palette::accentSoft.resolve(this);
    } else if (hover) {
        fill = Palette::primary.withOpacity(0.08).resolve(this);
    }
    QPainterPath shape;
    if (glass) {
        shape.addRoundedRect(frame, 9, 9);
    } else {
        // The circle takes the shorter side and is centred, so it stays round if the widget is
        // stretched: a 40 by 32 frame gets a 32-pixel circle.
        const qreal d = qMin(frame.width(), frame.height());
        shape.addEllipse(QRectF(frame.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
    }
    if (fill)
        painter.fillPath(shape, *fill);

    QColor color = (m_active ? Palette::accent : m_tint).resolve(this);
    // Scales the existing alpha instead of replacing it, so a translucent tint stays
    // proportionally fainter when disabled.
    if (!enabled)
        color.setAlphaF(color.alphaF() * 0.35f);
    drawSymbol(painter, frame, m_symbol, symbolPixels(m_size), color);

    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(Palette::accent.resolve(this), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen straddles its path, so the ring is inset by 1 to keep its outer half
        // inside the widget. The circle's fixed 30 pixels do the same for a 32-pixel frame.
        const QRectF ring = frame.adjusted(1, 1, -1, -1);
        if (glass)
            painter.drawRoundedRect(ring, 8, 8);
        else
            painter.drawEllipse(QRectF(frame.center() - QPointF(15, 15), QSizeF(30, 30)));
    }
}

void IconButton::enterEvent(QEnterEvent *event)
{
    // A disabled button can still be entered by the pointer, but must not report itself as
    // hovered.
    setHover(isEnabled());
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

void IconButton::keyPressEvent(QKeyEvent *event)
{
    // The base class presses on Space; Return and Enter are added here. Other keys and modified
    // presses go on to the base.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IconButton::focusInEvent(QFocusEvent *event)
{
    // Stored before the base handler runs, because that handler requests the repaint that shows or
    // omits the ring.
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void IconButton::changeEvent(QEvent *event)
{
    // Enabling a button under a resting pointer brings no enter event, so hover is worked out
    // again from the pointer's position. Disabling clears it.
    if (event->type() == QEvent::EnabledChange)
        setHover(isEnabled() && underMouse());
    QAbstractButton::changeEvent(event);
}

bool IconButton::event(QEvent *event)
{
    // The hinted height differs between the looks, 30 against 32, so the layout must ask for it
    // again.
    if (event->type() == WindowStyle::changedEventType())
        updateGeometry();
    return QAbstractButton::event(event);
}

void IconButton::setHover(bool hover)
{
    if (m_hover == hover)
        return;
    m_hover = hover;
    update();
}
