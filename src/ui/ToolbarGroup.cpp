/*
 * Lays widgets out in a row that sizes itself to its content and, in the glass look, paints a
 * plate behind them. The look is not stored: layout and painting both ask WindowStyle for it, and
 * event() redoes the margins when the answer may have changed.
 */
#include "ToolbarGroup.h"

#include "Palette.h"
#include "Shadow.h"
#include "WindowStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
// The shadow (radius 4, 2 down) needs this much room around the plate.
constexpr QMargins shadowRoom(4, 2, 4, 6);
constexpr int padding = 2;
constexpr qreal radius = 13;
} // namespace

ToolbarGroup::ToolbarGroup(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setAlignment(Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyLook();
}

void ToolbarGroup::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget, 0, Qt::AlignVCenter);
}

QRect ToolbarGroup::plateRect() const
{
    return WindowStyle::of(this).glass ? rect().marginsRemoved(shadowRoom) : rect();
}

void ToolbarGroup::applyLook()
{
    if (WindowStyle::of(this).glass) {
        m_layout->setSpacing(0);
        // Left and right come to 4 + 2 = 6, top to 2 + 2 = 4 and bottom to 6 + 2 = 8, so the
        // buttons sit 2 inside the plate on each side.
        m_layout->setContentsMargins(shadowRoom + QMargins(padding, padding, padding, padding));
    } else {
        m_layout->setSpacing(4);
        m_layout->setContentsMargins(0, 0, 0, 0);
    }
}

void ToolbarGroup::paintEvent(QPaintEvent *)
{
    if (!WindowStyle::of(this).glass)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = plateRect();
    QPainterPath shape;
    shape.addRoundedRect(plate, radius, radius);
    // The shadow goes first so that the fill and then the edge cover its inner part.
    Shadow { radius, 4, { 0, 2 }, 0.1 }.paint(painter, plate);
    painter.fillPath(shape, Palette::groupFill.resolve(this));
    painter.setPen(QPen(Palette::hairline.resolve(this), 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel keeps the 1-wide pen inside the plate, and the radius shrinks to
    // 12.5 to stay concentric with the fill.
    painter.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

bool ToolbarGroup::event(QEvent *event)
{
    // The look comes from an ancestor, so a group built before it joins the window must look again
    // once it gets its parent.
    if (event->type() == WindowStyle::changedEventType() || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Polish)
        applyLook();
    return QWidget::event(event);
}
