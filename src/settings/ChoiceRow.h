#pragma once

#include "ClickableRow.h"

class QLabel;

// One option of a single-choice list: its title and, on the chosen option, a checkmark.
class ChoiceRow : public ClickableRow
{
    Q_OBJECT
public:
    explicit ChoiceRow(const QString &title, QWidget *parent = nullptr);

    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintCheck();

    QLabel *m_check;
    bool m_checked = false;
};
