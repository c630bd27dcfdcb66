#pragma once

#include "DynamicColor.h"

#include <QPushButton>

#include <optional>

// The client's one text button, painted from the palette at paint time so every card, sheet and
// screen keeps one look in both themes whatever the desktop style, and a theme switch needs no
// rebuild. Kinds: Bordered (a field-coloured rounded shape with a hairline, primary text),
// Prominent (accent fill, on-accent text), Row (no shape but a hover fill; its text, or its child
// labels when it holds a layout, on the leading side, in the accent) and Link (accent text,
// underlined, opens something elsewhere). An optional symbol stands before the text in the text's
// colour; a busy button shows a spinning indicator on its trailing side. It never shows a style
// icon. Return or Enter on the focused button presses it, as Space does; default-button rules are
// QPushButton's.
class BusyIndicator;

class PushButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Kind { Bordered, Prominent, Row, Link };
    // Large: the sign-in screens' taller buttons.
    enum class ControlSize { Regular, Large };

    explicit PushButton(const QString &text = {}, QWidget *parent = nullptr);
    PushButton(const QString &text, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    void setControlSize(ControlSize size);
    // The text's colour, instead of the kind's own.
    void setTextColor(std::optional<DynamicColor> color);
    void setSymbol(const QString &symbol);
    bool isBusy() const;
    void setBusy(bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int padding() const;
    int controlHeight() const;
    void applyFont();

    Kind m_kind = Kind::Bordered;
    ControlSize m_size = ControlSize::Regular;
    std::optional<DynamicColor> m_textColor;
    QString m_symbol;
    bool m_keyboardFocus = false;
    BusyIndicator *m_busy;
};
