/*
 * Paints a checkable button as a sliding switch. The checked and enabled states come from the base
 * class; the one state kept here is whether to draw the focus ring, which the focus events set
 * before asking for a repaint.
 */
#include "ToggleSwitch.h"

#include "ui/Colors.h"
#include "ui/Palette.h"
#include "ui/WindowStyle.h"

#include <QFocusEvent>
#include <QPainter>

namespace {
constexpr int trackWidth = 38;
constexpr int trackHeight = 22;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // Two pixels on each side of the track, 42 by 26 in all, leave room for the focus ring.
    return {trackWidth + 4, trackHeight + 4};
}

QRect ToggleSwitch::trackRect() const
{
    return QRect(QPoint(0, 0), QSize(trackWidth, trackHeight)).translated(2, (height() - trackHeight) / 2);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    QColor fill = isChecked() ? Colors::accentColor.resolve(this) : Palette::muted.withOpacity(0.35).resolve(this);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    if (m_keyboardFocus) {
        // The 3 px pen runs 1.5 px outside the track, so the ring's inner edge meets the track's
        // edge.
        p.setPen(QPen(Colors::accentColor.withOpacity(0.5).resolve(this), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), track.height() / 2 + 1.5, track.height() / 2 + 1.5);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 22 - 4 = 18 px wide. The track spans x from 2 to 40, so the knob starts at 20
    // when on and at 4 when off.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(245, 245, 245));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

void ToggleSwitch::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QAbstractButton::focusInEvent(event);
    update();
}

void ToggleSwitch::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}
