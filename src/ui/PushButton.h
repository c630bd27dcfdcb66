#pragma once

#include "DynamicColor.h"

#include <QPushButton>

#include <optional>

// The window's text button, painted from the palette so sheets and settings keep one look in
// both themes whatever the desktop style: a field-coloured rounded shape with primary text; the
// accent fill for a prominent one (a sheet's Done); no shape but a hover fill for a flat row
// button, whose text (or whose child labels, when it holds a layout) sits on the leading side.
// It never shows a style icon. Keys and default-button rules are QPushButton's.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(const QString &text = {}, QWidget *parent = nullptr);

    // The text's colour, instead of primary (accent on a flat button, on-accent on the default one).
    void setTextColor(std::optional<DynamicColor> color);
    void setProminent(bool prominent);
    bool isProminent() const { return m_prominent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    std::optional<DynamicColor> m_textColor;
    bool m_prominent = false;
    bool m_keyboardFocus = false;
};
