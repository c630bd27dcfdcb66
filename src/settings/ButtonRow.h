#pragma once

#include "ClickableRow.h"

// A row that is a button: its title in the accent colour, or in red for a destructive action.
class ButtonRow : public ClickableRow
{
    Q_OBJECT
public:
    ButtonRow(const QString &title, bool destructive = false, QWidget *parent = nullptr);
};
