#pragma once

#include "SettingsRow.h"

// A row that acts as one button: a click, Return, Enter or Space activates it; it is tinted while
// the pointer is over it and marked while it has keyboard focus.
class ClickableRow : public SettingsRow
{
    Q_OBJECT
public:
    explicit ClickableRow(const QString &title, QWidget *parent = nullptr);

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_hover = false;
    bool m_keyboardFocus = false;
};
