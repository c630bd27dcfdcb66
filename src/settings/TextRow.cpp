/*
 * Shows a read-only value in a trailing label, which is also where the value is kept.
 */
#include "TextRow.h"

#include "SettingsLabel.h"

TextRow::TextRow(const QString &title, const QString &value, QWidget *parent)
    : SettingsRow(title, parent)
    , m_value(new SettingsLabel(value, SettingsLabel::Tone::Secondary, 13, this))
{
    m_value->setObjectName(QStringLiteral("row-value"));
    // Lets the user select the value with the mouse to copy it.
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addTrailing(m_value);
}

void TextRow::setValue(const QString &value)
{
    m_value->setText(value);
}

QString TextRow::value() const
{
    return m_value->text();
}
