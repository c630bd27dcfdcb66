#pragma once

#include "ui/DynamicColor.h"

#include <QWidget>

class PushButton;

class QVBoxLayout;

// One group of the accounts sheet: a rounded card in the card colour with a hairline edge and a
// divider between its visible rows, all resolved from the appearance each time it is painted.
class AccountsSheetCard : public QWidget
{
    Q_OBJECT
public:
    explicit AccountsSheetCard(QWidget *parent = nullptr);

    // Rows are added here, top to bottom; each row brings its own padding.
    QVBoxLayout *rows() const { return m_rows; }

    // A full-width button row of a card: the optional symbol and the title, leading-aligned in
    // the tint.
    static PushButton *rowButton(const QString &title, const QString &symbol, DynamicColor tint, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};
