#pragma once

#include <QWidget>

class QHBoxLayout;

// Toolbar buttons shown as one group: in the glass look on a raised rounded plate with a hairline
// edge and a soft shadow, in the material look simply side by side.
class ToolbarGroup : public QWidget
{
    Q_OBJECT
public:
    explicit ToolbarGroup(QWidget *parent = nullptr);

    void addWidget(QWidget *widget);

    // The plate inside the widget; the rest is room for the shadow.
    QRect plateRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyLook();

    QHBoxLayout *m_layout;
};
