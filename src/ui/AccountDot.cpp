/*
 * Draws the account dot both as a widget and, through the static paint(), inside a painter that
 * someone else owns; paintEvent() uses that same routine, so the two look alike.
 */
#include "AccountDot.h"

#include <QPainter>
#include <QtMath>

AccountDot::AccountDot(QColor color, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(qMax<qreal>(0, size))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AccountDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize AccountDot::sizeHint() const
{
    // Rounds up so a fractional dot is not clipped: 7.5 asks for 8 pixels.
    const int side = qCeil(m_size);
    return { side, side };
}

void AccountDot::paint(QPainter &painter, const QRectF &frame, qreal size, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(frame.center() - QPointF(size / 2, size / 2), QSizeF(size, size)));
    painter.restore();
}

void AccountDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_size, m_color);
}
