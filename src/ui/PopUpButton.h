#pragma once

#include <QComboBox>
#include <QMenu>
#include <QPointer>


// The window's pop-up button: the chosen item on a field-coloured rounded shape with a chevron,
// painted from the palette in both themes whatever the desktop style. Its list opens as a menu
// of the window's look with the current item checked; choosing one sets it and emits activated,
// as a combo box does. Arrow keys and the wheel step through the items as they do there.
class PopUpButton : public QComboBox
{
    Q_OBJECT
public:
    explicit PopUpButton(QWidget *parent = nullptr);

    // The open list, while it is shown.
    QMenu *popupMenu() const { return m_popup; }

    void showPopup() override;
    void hidePopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QPointer<QMenu> m_popup;
    bool m_keyboardFocus = false;
};
