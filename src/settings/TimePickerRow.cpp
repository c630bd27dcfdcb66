/*
 * Connects a time editor to a pair of read and write functions. Valid edits are written as they
 * happen, and refresh shows the stored time.
 */
#include "TimePickerRow.h"

#include "ui/Fonts.h"
#include "viewmodels/DateLabels.h"

#include <QTimeEdit>

TimePickerRow::TimePickerRow(const QString &title, QWidget *parent)
    : SettingsRow(title, parent)
    , m_editor(new QTimeEdit(this))
{
    m_editor->setDisplayFormat(shortTimeFormat(QLocale()));
    m_editor->setFont(Fonts::system(13));
    m_editor->setAccessibleName(title);
    // Stepping past the end starts over, so 23 hours is followed by 0.
    m_editor->setWrapping(true);
    addTrailing(m_editor);
    connect(m_editor, &QTimeEdit::timeChanged, this, [this](QTime t) {
        if (m_write && t.isValid())
            m_write(t);
    });
}

void TimePickerRow::bind(std::function<QTime()> read, std::function<void(QTime)> write)
{
    m_read = std::move(read);
    m_write = std::move(write);
    refresh();
}

void TimePickerRow::refresh()
{
    if (!m_read)
        return;
    // The comparison below ignores seconds: 08:30:00 and 08:30:45 count as the same time and leave
    // the editor untouched.
    const QTime t = m_read();
    // Only a different time is shown again, so the field being edited keeps its cursor.
    if (m_editor->time().hour() == t.hour() && m_editor->time().minute() == t.minute())
        return;
    const QSignalBlocker quiet(m_editor);
    m_editor->setTime(t);
}
