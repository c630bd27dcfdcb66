/*
 * Sets the title's tone once, at construction; clicks and keys are handled by ClickableRow.
 */
#include "ButtonRow.h"

#include "SettingsLabel.h"

ButtonRow::ButtonRow(const QString &title, bool destructive, QWidget *parent)
    : ClickableRow(title, parent)
{
    titleLabel()->setTone(destructive ? SettingsLabel::Tone::Destructive : SettingsLabel::Tone::Accent);
}
