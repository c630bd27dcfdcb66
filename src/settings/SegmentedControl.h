#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive segments; the chosen one is raised on the track. Left and right
// arrows move the choice when it has keyboard focus. -1: nothing chosen.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    void setOptions(const QStringList &titles);
    QStringList options() const { return m_titles; }
    int currentIndex() const { return m_current; }
    // Shows `index` without emitting activated.
    void setCurrentIndex(int index);
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    // The user chose a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int index);

    QStringList m_titles;
    int m_current = -1;
};
