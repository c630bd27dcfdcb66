/*
 * Animates a ring of spokes by advancing a step on a timer and asking the owner to repaint; the
 * owner calls paint() from its own painting. One turn takes 12 steps of 80 ms, or 960 ms.
 */
#include "BusyIndicator.h"

#include <QPainter>
#include <QWidget>

namespace {
constexpr int spokes = 12;
}

BusyIndicator::BusyIndicator(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        m_owner->update();
    });
}

void BusyIndicator::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running)
        m_timer.start();
    else
        m_timer.stop();
    // Also needed on stopping, so the owner can redraw without the spokes.
    m_owner->update();
}

void BusyIndicator::paint(QPainter &painter, const QRectF &box, const QColor &ink) const
{
    const qreal size = qMin(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(box.center());
    for (int i = 0; i < spokes; ++i) {
        QColor c = ink;
        // Counts how far spoke i trails the leader. At step 3, spoke 3 gets 0 and full opacity,
        // spoke 2 gets 1 and about 0.92, spoke 4 gets 11 and 0.15.
        const int behind = (spokes + m_step - i) % spokes;
        c.setAlphaF(float(1.0 - 0.85 * behind / double(spokes - 1)));
        painter.setBrush(c);
        painter.drawRoundedRect(QRectF(-1, -size / 2.0, 2, size / 3.5), 1, 1);
        painter.rotate(360.0 / spokes);
    }
    painter.restore();
}
