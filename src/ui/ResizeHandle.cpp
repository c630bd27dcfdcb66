/*
 * Turns pointer drags and arrow keys into a new column width and announces it through
 * columnWidthChanged(). A press stores the pointer's x, the first real move stores the starting
 * width, and later moves add the total distance to that start; the release clears both. Drags and
 * keys clamp to the range before they reach setColumnWidth().
 */
#include "ResizeHandle.h"

#include "Palette.h"
#include "WindowStyle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr double keyStep = 10;
}

ResizeHandle::ResizeHandle(double columnWidth, double minimum, double maximum, QWidget *parent)
    : QWidget(parent)
    , m_width(columnWidth)
    , m_minimum(qMin(minimum, maximum))
    , m_maximum(qMax(minimum, maximum))
{
    setFixedWidth(8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Resize column"));
}

void ResizeHandle::setColumnWidth(double width)
{
    // Stops repeated signals, for instance while the pointer is dragged on past a limit and the
    // clamped width stays the same. The value is not clamped here.
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    emit columnWidthChanged(m_width);
}

void ResizeHandle::setRange(double minimum, double maximum)
{
    // Accepts the bounds in either order. The current width stays as it is; the new bounds apply
    // from the next drag or key step.
    m_minimum = qMin(minimum, maximum);
    m_maximum = qMax(minimum, maximum);
}

double ResizeHandle::clamped(double width) const
{
    return qMin(m_maximum, qMax(m_minimum, width));
}

void ResizeHandle::dragChanged(double translation)
{
    // Adding to a fixed start keeps the edge under the pointer after a limit: from 300 with a
    // maximum of 400, +150 gives 400 and moving back to +80 gives 380.
    if (!m_start)
        m_start = m_width;
    setColumnWidth(clamped(*m_start + translation));
}

void ResizeHandle::dragEnded()
{
    m_start.reset();
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global, because the handle itself moves as the column resizes and a local x would shift with
    // it.
    m_pressX = event->globalPosition().x();
    event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // Once the drag has begun, distances under a pixel count too, so moving back to the origin
    // restores the starting width.
    const double translation = event->globalPosition().x() - *m_pressX;
    // A drag starts once the pointer has moved one pixel.
    if (m_start || qAbs(translation) >= 1)
        dragChanged(translation);
    event->accept();
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressX.reset();
    dragEnded();
    event->accept();
}

void ResizeHandle::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const double step = event->key() == Qt::Key_Left ? -keyStep : keyStep;
        // The arrows swap in a right-to-left layout, where Left widens the column.
        setColumnWidth(clamped(m_width + (layoutDirection() == Qt::RightToLeft ? -step : step)));
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResizeHandle::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QWidget::focusInEvent(event);
}

void ResizeHandle::paintEvent(QPaintEvent *)
{
    // Clear to the pointer; a line in the accent shows where keyboard focus is.
    if (!hasFocus() || !m_keyboardFocus)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(width() / 2.0 - 1, 0, 2, height()), Palette::accent.resolve(this));
}
