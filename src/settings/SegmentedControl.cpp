/*
 * Draws and runs a row of equal segments without child widgets. Painting and hit testing both take
 * their geometry from segmentRect(), so what is drawn is what can be clicked. Mouse and keyboard
 * choices pass through choose(), which updates the index and then emits activated;
 * setCurrentIndex() alone stays silent.
 */
#include "SegmentedControl.h"

#include "ui/Colors.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int segmentPadding = 14;
constexpr int controlHeight = 26;
} // namespace

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
{
    setFont(Fonts::system(13));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::setOptions(const QStringList &titles)
{
    m_titles = titles;
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // Anything out of range becomes -1: with three titles, 3 selects nothing.
    m_current = index >= 0 && index < m_titles.size() ? index : -1;
    update();
}

// Every segment is as wide as the longest title needs. Three titles, the widest 40 pixels, give 3
// * (40 + 28) + 4 = 208; the 4 is a 2 pixel border on each side.
QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &t : m_titles)
        widest = qMax(widest, metrics.horizontalAdvance(t));
    return {int(m_titles.size()) * (widest + 2 * segmentPadding) + 4, controlHeight};
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (m_titles.isEmpty())
        return {};
    // At a width of 208 with three titles, w is 68 and segment 1 starts at x = 70. The empty case
    // above avoids dividing by zero.
    const qreal w = (width() - 4) / qreal(m_titles.size());
    return QRectF(2 + index * w, 2, w, height() - 4).toRect();
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::searchFill(false).resolve(this));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect r = segmentRect(i);
        if (i == m_current) {
            p.setBrush(Palette::card.resolve(this));
            p.setPen(QPen(Palette::divider.resolve(this), 1));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p.setPen(Qt::NoPen);
        }
        if (i == m_current && hasFocus()) {
            p.setPen(QPen(Colors::accentColor.withOpacity(0.6).resolve(this), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 5, 5);
            p.setPen(Qt::NoPen);
        }
        p.setPen(Palette::primary.resolve(this));
        p.drawText(r, Qt::AlignCenter, m_titles.at(i));
        p.setPen(Qt::NoPen);
    }
}

// Only the release point counts. The border belongs to no segment, and releasing on the current
// segment emits activated again.
void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // Keys at either end go to the base class and don't wrap. With nothing chosen, Right picks
    // segment 0, as -1 + 1 = 0.
    if (event->key() == Qt::Key_Left && m_current > 0)
        choose(m_current - 1);
    else if (event->key() == Qt::Key_Right && m_current < m_titles.size() - 1)
        choose(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedControl::choose(int index)
{
    setCurrentIndex(index);
    emit activated(index);
}
