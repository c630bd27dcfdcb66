#pragma once

#include "SettingsRow.h"

class SettingsLabel;

// A row showing a title and a value beside it, as given (plain text).
class TextRow : public SettingsRow
{
    Q_OBJECT
public:
    TextRow(const QString &title, const QString &value = {}, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    SettingsLabel *valueLabel() const { return m_value; }

private:
    SettingsLabel *m_value;
};
