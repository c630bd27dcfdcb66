#pragma once

#include "SettingsRow.h"

#include <QTime>

#include <functional>

class QTimeEdit;

// A row with a picker of hour and minute. Bound through a reading and a writing function, it shows
// the stored time and hands each time the user sets; a stored change never writes back.
class TimePickerRow : public SettingsRow
{
    Q_OBJECT
public:
    explicit TimePickerRow(const QString &title, QWidget *parent = nullptr);

    QTimeEdit *editor() const { return m_editor; }
    void bind(std::function<QTime()> read, std::function<void(QTime)> write);
    void refresh();

private:
    QTimeEdit *m_editor;
    std::function<QTime()> m_read;
    std::function<void(QTime)> m_write;
};
