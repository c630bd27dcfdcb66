#pragma once

#include <QWidget>

// The 8-pixel strip on a column's trailing edge that resizes the column: a drag moves the edge
// with the pointer, kept within the range. The width it edits lives with the caller (the root
// window stores it); the handle reports each new value. With keyboard focus, Left and Right move
// the edge by 10 pixels.
class ResizeHandle : public QWidget
{
    Q_OBJECT
public:
    ResizeHandle(double columnWidth, double minimum, double maximum, QWidget *parent = nullptr);

    double columnWidth() const { return m_width; }
    void setColumnWidth(double width);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);

    // One step of a drag, `translation` measured from where the drag began; the base is the width
    // at the drag's first step.
    void dragChanged(double translation);
    void dragEnded();
    bool isDragging() const { return m_start.has_value(); }

    QSize sizeHint() const override { return { 8, 0 }; }

signals:
    void columnWidthChanged(double width);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double clamped(double width) const;

    double m_width;
    double m_minimum;
    double m_maximum;
    std::optional<double> m_start;
    std::optional<double> m_pressX; // global x where the button went down
    bool m_keyboardFocus = false;
};
