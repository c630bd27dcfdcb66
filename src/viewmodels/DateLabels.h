#pragma once

#include "model/Date.h"
#include "model/ThreadSummary.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

class Clock;

// What a date label is relative to: now, the user's time zone and locale. Tests pin all three.
struct DateContext
{
    Date now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;

    // Now by `clock`, the system time zone and the default locale.
    static DateContext current(const Clock &clock);
    static DateContext current();

    // Whole calendar days from the day of `date` to today in the zone; negative for later days.
    qint64 daysBeforeToday(Date date) const;
    QDateTime local(Date date) const;
};

// The locale's short time pattern with hours and minutes only: some locales' short time carries
// seconds (the C locale's is "HH:mm:ss"), and a mail client never shows them.
QString shortTimeFormat(const QLocale &locale);
// A time pattern without its seconds and fractions ("h:mm:ss AP" → "h:mm AP").
QString timePatternWithoutSeconds(const QString &pattern);
// A time of day as lists, sheets and cards show it, in that pattern.
QString shortTimeText(const QTime &time, const QLocale &locale);

// The compact date of a list row: the time for today; the abbreviated weekday up to 6 days back
// and for every later day; otherwise day and abbreviated month without year.
QString shortDateLabel(Date date, const DateContext &context);

// The end of a snooze on a list row: abbreviated weekday and the locale's short time ("Mon 9:00 AM").
QString snoozeTimeLabel(Date until, const DateContext &context);

struct DateSection
{
    QString title;
    QList<ThreadSummary> rows;
    friend bool operator==(const DateSection &, const DateSection &) = default;
};

// A run of consecutive dates with one day title, as dateSections groups them.
struct DateRun
{
    QString title;
    qsizetype count = 0;
};
QList<DateRun> dateRuns(const QList<Date> &dates, const DateContext &context);

// Consecutive rows with one day title form a section: "Today" (today and later), "Yesterday",
// the weekday 2 to 6 days back, else day and month (with the year outside the current one).
// Rows handed over as an rvalue are moved into the sections, not copied.
QList<DateSection> dateSections(QList<ThreadSummary> rows, const DateContext &context);

// Day and month in the locale's order and punctuation, from its long date pattern; `longMonth`
// picks the full month name, `withYear` keeps the year.
QString dayMonthLabel(const QDate &date, const QLocale &locale, bool longMonth, bool withYear);
