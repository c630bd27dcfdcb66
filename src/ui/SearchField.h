#pragma once

#include <QWidget>

class IconButton;
class QLineEdit;

// The search field of the conversation list: a magnifying glass, the text ("inbox-search"), and
// a clear button while there is text. Return submits; clearing empties the text without
// submitting.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isFocused() const;
    void setFocused(bool focused);

    QLineEdit *lineEdit() const { return m_edit; }
    IconButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;

signals:
    void textChanged(const QString &text);
    void submitted();
    void focusedChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColors();

    QLineEdit *m_edit;
    IconButton *m_clear;
};
