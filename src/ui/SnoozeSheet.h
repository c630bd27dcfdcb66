#pragma once

#include "model/ThreadSummary.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTimeZone>

class MailStore;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet in which the user picks when a conversation leaves the inbox and comes back: the
// presets of the snooze settings, or a date and time picked freely. A choice starts the store's
// snooze and closes the sheet at once; Cancel only closes it. Open it with open().
class SnoozeSheet : public QDialog
{
    Q_OBJECT
public:
    // `zone`: the user's time zone for the presets and the picker (tests pin it).
    SnoozeSheet(MailStore &store, ThreadSummary thread, QWidget *parent = nullptr,
                QTimeZone zone = QTimeZone::systemTimeZone());

    const ThreadSummary &thread() const { return m_thread; }
    // The freely picked time; starts two days from now at the same clock time.
    QDateTime custom() const;
    bool picking() const { return m_picker != nullptr; }

    // Starts the snooze until `until` and closes the sheet.
    void snooze(const QDateTime &until);

    // "Tue 8:00 AM": abbreviated weekday with hour and minute.
    static QString presetDateText(const QDateTime &date, const QLocale &locale);
    // "Snooze until " with the date (abbreviated month) and the short time.
    static QString snoozeUntilText(const QDateTime &date, const QLocale &locale);

private:
    void rebuildPresets();
    void startPicking();
    void updateSnoozeButton();
    QDateTime now() const;

    QPointer<MailStore> m_store;
    ThreadSummary m_thread;
    QTimeZone m_zone;
    QDateTime m_custom;
    QVBoxLayout *m_presets;
    QVBoxLayout *m_pickSection;
    QPushButton *m_pickButton;
    QDateTimeEdit *m_picker = nullptr;
    QPushButton *m_snoozeButton = nullptr;
};
