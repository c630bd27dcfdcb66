#include "AppSettings.h"

#include <QCoreApplication>
#include <QtNumeric>

namespace {

constexpr qint64 msPerDay = 24 * 3600 * 1000;

QDateTime utcInstant(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Qt weekdays run Monday 1 ... Sunday 7; settings count Sunday 1 ... Saturday 7.
int sundayFirstWeekday(const QDate &d)
{
    return d.dayOfWeek() % 7 + 1;
}

} // namespace

QDateTime AppSettings::date(const QDateTime &day, qint64 atMinutes, const QTimeZone &timeZone)
{
    const qint64 hour = atMinutes / 60;
    const qint64 minute = atMinutes % 60;
    if (hour < 0 || hour > 23 || minute < 0 || !day.isValid() || !timeZone.isValid())
        return day;

    // Qt turns a skipped wall time into an invalid QDateTime and a repeated one into its second
    // occurrence, so resolve against the zone's offsets ourselves. Wall time is read as if it were UTC.
    const QDate d = day.toTimeZone(timeZone).date();
    const qint64 wall = QDateTime(d, QTime(int(hour), int(minute)), Qt::UTC).toMSecsSinceEpoch();
    const QTimeZone::OffsetDataList changes = timeZone.hasTransitions()
        ? timeZone.transitions(utcInstant(wall - 2 * msPerDay), utcInstant(wall + 2 * msPerDay))
        : QTimeZone::OffsetDataList {};

    QList<int> offsets { timeZone.offsetFromUtc(utcInstant(wall - 2 * msPerDay)) };
    for (const QTimeZone::OffsetData &c : changes)
        offsets.append(c.offsetFromUtc);

    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 instant = wall - qint64(offset) * 1000;
        if (timeZone.offsetFromUtc(utcInstant(instant)) == offset && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return QDateTime::fromMSecsSinceEpoch(*first, timeZone);

    // No offset reaches the wall time: it lies in a gap, and the first existing time is the change itself.
    for (const QTimeZone::OffsetData &c : changes) {
        const qint64 at = c.atUtc.toMSecsSinceEpoch();
        const qint64 before = timeZone.offsetFromUtc(utcInstant(at - 1));
        if (wall >= at + before * 1000 && wall < at + qint64(c.offsetFromUtc) * 1000)
            return QDateTime::fromMSecsSinceEpoch(at, timeZone);
    }
    return day;
}

QList<SnoozeOption> AppSettings::snoozeOptions(const QDateTime &now, const QTimeZone &timeZone) const
{
    QList<SnoozeOption> options;
    if (!now.isValid() || !timeZone.isValid())
        return options;

    const QDate todayDate = now.toTimeZone(timeZone).date();
    const auto morningOf = [&](qint64 daysAhead) {
        return date(todayDate.addDays(daysAhead).startOfDay(timeZone), snoozeMorning, timeZone);
    };

    const QDateTime evening = date(todayDate.startOfDay(timeZone), snoozeEvening, timeZone);
    if (now < evening.addSecs(-3600))
        options.append({ QCoreApplication::translate("AppSettings", "Later today"), evening });

    options.append({ QCoreApplication::translate("AppSettings", "Tomorrow"), morningOf(1) });

    const qint64 w = sundayFirstWeekday(todayDate);
    const bool weekend = weekendStart == 7 ? (w == 7 || w == 1) : w == weekendStart;
    qint64 shifted = 0;
    // A weekendStart read from a file may be anything; an overflowing one offers no weekend.
    if (!weekend && !qAddOverflow(weekendStart, 7 - w, &shifted))
        options.append({ QCoreApplication::translate("AppSettings", "This weekend"), morningOf(shifted % 7) });

    const qint64 toMonday = (2 - w + 7) % 7;
    options.append({ QCoreApplication::translate("AppSettings", "Next week"), morningOf(toMonday == 0 ? 7 : toMonday) });

    options.removeIf([&](const SnoozeOption &o) { return !(o.date > now); });
    return options;
}
