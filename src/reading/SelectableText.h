#pragma once

#include <QTextEdit>

// Selectable plain text that wraps at word boundaries and, where one word is wider than the line
// (a long address or link), anywhere inside it, so it never asks for more width than it is given.
// As tall as its wrapped text; it never scrolls.
class SelectableText : public QTextEdit
{
    Q_OBJECT
public:
    explicit SelectableText(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);
    void setTextColor(const QColor &color);
    // Space around the text, inside the widget.
    void setPadding(const QMargins &padding) { setViewportMargins(padding); updateGeometry(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
};
