#pragma once

#include <QAbstractButton>

// The list's compose button: a symbol in the compose colours on a rounded square. Small in the
// toolbar of the glass look; large, floating and with a soft shadow in the material look.
class ComposeButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { Toolbar, Floating };
    explicit ComposeButton(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The filled square inside the widget (the rest is room for the shadow).
    QRectF plateRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};
