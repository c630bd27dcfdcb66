#pragma once

#include <QAbstractButton>

// A push button in the client's own look, painted from the palette at paint time so a theme
// switch needs no rebuild: Prominent (accent fill), Bordered (card fill with a hairline), Plain
// (accent text only) and Link (accent text, underlined, opens something elsewhere). Return or
// Enter on the focused button presses it, as Space does.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { Prominent, Bordered, Plain, Link };

    PillButton(const QString &text, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    bool m_hovered = false;
};
