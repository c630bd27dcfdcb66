#pragma once

#include "ui/DynamicColor.h"

#include <QAbstractButton>
#include <QTimer>

// A full-width row button of the accounts sheet: an optional symbol and the title, leading-
// aligned in the button's tint, and, while busy, a spinning indicator on the trailing side.
// Colours are resolved when painted, so a theme switch needs no rebuild.
class AccountsSheetButton : public QAbstractButton
{
    Q_OBJECT
public:
    AccountsSheetButton(const QString &title, QString symbol, DynamicColor tint, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    DynamicColor m_tint;
    bool m_busy = false;
    bool m_hovered = false;
    int m_spin = 0;
    QTimer m_spinner;
};
