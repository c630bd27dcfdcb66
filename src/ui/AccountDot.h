#pragma once

#include <QColor>
#include <QWidget>

// A filled circle in an account's colour, `size` pixels across.
class AccountDot : public QWidget
{
    Q_OBJECT
public:
    AccountDot(QColor color, qreal size, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal dotSize() const { return m_size; }

    QSize sizeHint() const override;

    // The dot centred in `frame` with the given diameter, for row delegates.
    static void paint(QPainter &painter, const QRectF &frame, qreal size, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_size;
};
