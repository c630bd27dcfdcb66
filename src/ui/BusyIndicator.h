#pragma once

#include <QObject>
#include <QTimer>

class QColor;
class QPainter;
class QRectF;
class QWidget;

// The small indeterminate progress indicator that a widget draws inside itself while something it
// started runs: spokes fading behind the leading one, turning while it runs. It repaints its owner.
class BusyIndicator : public QObject
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *owner);

    bool isRunning() const { return m_timer.isActive(); }
    void setRunning(bool running);
    void paint(QPainter &painter, const QRectF &box, const QColor &ink) const;

private:
    QWidget *m_owner;
    QTimer m_timer;
    int m_step = 0;
};
