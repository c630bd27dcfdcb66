/*
 * Turns a settings row into a button by translating mouse and key events into activated(). Enter,
 * leave and focus events only set two flags and request a repaint, then pass on to the base class;
 * paintEvent draws the highlight from those flags.
 */
#include "ClickableRow.h"

#include "ui/Colors.h"
#include "ui/Palette.h"
#include "ui/WindowStyle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ClickableRow::ClickableRow(const QString &title, QWidget *parent)
    : SettingsRow(title, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ClickableRow::paintEvent(QPaintEvent *)
{
    if (!m_hover && !m_keyboardFocus)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Keyboard focus wins over hover: a row with both gets the stronger 0.9 tint, not 0.5.
    p.setBrush(Palette::accentSoft.withOpacity(m_keyboardFocus ? 0.9 : 0.5).resolve(this));
    p.drawRoundedRect(QRectF(rect()).adjusted(3, 2, -3, -2), 7, 7);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release lets the user cancel a press by dragging off the row before letting go.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        emit activated();
}

void ClickableRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        return;
    default:
        SettingsRow::keyPressEvent(event);
    }
}

void ClickableRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    SettingsRow::enterEvent(event);
}

void ClickableRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    SettingsRow::leaveEvent(event);
}

void ClickableRow::focusInEvent(QFocusEvent *event)
{
    // The focus reason decides, so gaining focus does not by itself mark the row.
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
    SettingsRow::focusInEvent(event);
}

void ClickableRow::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update();
    SettingsRow::focusOutEvent(event);
}
