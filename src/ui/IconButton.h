#pragma once

#include "DynamicColor.h"

#include <QAbstractButton>

// The window's small icon button: a symbol in a 32-pixel frame (30 high in the glass look), tinted
// like text, with a soft fill under the pointer and while active. The help text is its tool tip
// and accessible name; callers give the objectName. It takes keyboard focus by Tab only, so a
// click leaves the focus where it was; Space, Return and Enter press it. A ring in the accent marks
// focus that came from the keyboard, not the focus a window hands out when it opens.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(QString symbol, QString help, qreal size, DynamicColor tint, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setHelp(const QString &help);
    qreal symbolSize() const { return m_size; }
    void setTint(DynamicColor tint);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovered() const { return m_hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pixel size a symbol of font size `size` is drawn at: the bundled drawings leave a margin
    // inside their 24-pixel grid, as a glyph does inside its line.
    static int symbolPixels(qreal size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setHover(bool hover);

    QString m_symbol;
    qreal m_size;
    DynamicColor m_tint;
    bool m_active = false;
    bool m_hover = false;
    bool m_keyboardFocus = false; // the ring shows only for focus that came from the keyboard
};
