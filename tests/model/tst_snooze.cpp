/*
 * Checks which snooze choices AppSettings offers at a given moment and the exact instant behind
 * them. The table-driven test sets the morning, evening and weekend fields, asks snoozeOptions()
 * for the list and flattens each option into a "title @ local time" string, so titles, order,
 * times and offsets are compared in one step. A second test calls AppSettings::date() directly
 * around the two clock changes and compares instants in UTC. Both rest on real zone rules, which
 * initTestCase() confirms before any row runs.
 */
#include "model/AppSettings.h"

#include <QFileInfo>
#include <QTest>

#include <limits>

// Snooze presets over a real zone, so daylight-saving gaps and repeats are the system's tzdata.
class TestSnooze : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A skip or failure here keeps the other test functions from running, so a machine without
    // zone data reports a skip instead of many wrong times.
    void initTestCase()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
            QSKIP("tzdata is not installed");
        // The file being there does not prove that Qt can load the zone, so this is checked
        // separately and counts as a failure, not a skip.
        QVERIFY(QTimeZone(QByteArrayLiteral("Europe/Berlin")).isValid());
    }

    void snoozeOptions_data()
    {
        QTest::addColumn<QString>("now"); // ISO 8601 with offset
        QTest::addColumn<QByteArray>("zone");
        // Morning and evening are minutes after local midnight: 480 is 08:00 and 1080 is 18:00.
        QTest::addColumn<qint64>("morning");
        QTest::addColumn<qint64>("evening");
        // A weekday number in which, as the rows show, 7 starts the weekend on Saturday and 1 on
        // Sunday.
        QTest::addColumn<qint64>("weekendStart");
        QTest::addColumn<QStringList>("expected"); // "Title @ local ISO time with offset"

        const QByteArray berlin("Europe/Berlin");
        // March 2024: Wed 13, Fri 15, Sat 16, Sun 17, Mon 18.
        QTest::newRow("wednesday morning")
            << "2024-03-13T10:00:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-13T18:00:00+01:00", "Tomorrow @ 2024-03-14T08:00:00+01:00",
                   "This weekend @ 2024-03-16T08:00:00+01:00", "Next week @ 2024-03-18T08:00:00+01:00" };
        // 61 minutes remain until 18:00, just enough for "Later today"; the next row has exactly
        // 60 and loses it. The limit is therefore strictly more than one hour before the evening
        // time.
        QTest::newRow("16:59 still later today")
            << "2024-03-13T16:59:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-13T18:00:00+01:00", "Tomorrow @ 2024-03-14T08:00:00+01:00",
                   "This weekend @ 2024-03-16T08:00:00+01:00", "Next week @ 2024-03-18T08:00:00+01:00" };
        QTest::newRow("17:00 exactly is too late")
            << "2024-03-13T17:00:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Tomorrow @ 2024-03-14T08:00:00+01:00", "This weekend @ 2024-03-16T08:00:00+01:00",
                   "Next week @ 2024-03-18T08:00:00+01:00" };
        QTest::newRow("17:30") << "2024-03-13T17:30:00+01:00" << berlin << 480ll << 1080ll << 7ll
                               << QStringList { "Tomorrow @ 2024-03-14T08:00:00+01:00",
                                      "This weekend @ 2024-03-16T08:00:00+01:00",
                                      "Next week @ 2024-03-18T08:00:00+01:00" };
        // "Tomorrow" and "This weekend" name the same instant here, and both stay in the list:
        // equal times are not merged.
        QTest::newRow("friday: weekend is one day ahead")
            << "2024-03-15T09:00:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-15T18:00:00+01:00", "Tomorrow @ 2024-03-16T08:00:00+01:00",
                   "This weekend @ 2024-03-16T08:00:00+01:00", "Next week @ 2024-03-18T08:00:00+01:00" };
        // On the day the weekend starts the entry is dropped; it does not jump to the following
        // Saturday.
        QTest::newRow("saturday: no weekend")
            << "2024-03-16T09:00:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-16T18:00:00+01:00", "Tomorrow @ 2024-03-17T08:00:00+01:00",
                   "Next week @ 2024-03-18T08:00:00+01:00" };
        // 18:00 has passed, so "Later today" is gone, and with Sunday as today no weekend is
        // offered either.
        QTest::newRow("sunday evening: tomorrow and next week coincide")
            << "2024-03-17T20:00:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Tomorrow @ 2024-03-18T08:00:00+01:00", "Next week @ 2024-03-18T08:00:00+01:00" };
        // At 07:00 this Monday's own 08:00 is still ahead, yet "Next week" must be the 25th and
        // not the 18th.
        QTest::newRow("monday: next week is seven days on")
            << "2024-03-18T07:00:00+01:00" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-18T18:00:00+01:00", "Tomorrow @ 2024-03-19T08:00:00+01:00",
                   "This weekend @ 2024-03-23T08:00:00+01:00", "Next week @ 2024-03-25T08:00:00+01:00" };
        // 23:30 UTC on Saturday is 00:30 on Sunday in Berlin, so "today" is the 17th and the
        // weekend entry is missing. Taking the weekday from the UTC date would give Saturday and
        // shift the whole list by a day.
        QTest::newRow("weekday taken in the zone, not UTC")
            << "2024-03-16T23:30:00Z" << berlin << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-17T18:00:00+01:00", "Tomorrow @ 2024-03-18T08:00:00+01:00",
                   "Next week @ 2024-03-18T08:00:00+01:00" };
        // With the weekend starting on Sunday, Saturday still counts as before it, so the entry
        // appears and points at the next day.
        QTest::newRow("sunday weekend, on saturday")
            << "2024-03-16T09:00:00+01:00" << berlin << 480ll << 1080ll << 1ll
            << QStringList { "Later today @ 2024-03-16T18:00:00+01:00", "Tomorrow @ 2024-03-17T08:00:00+01:00",
                   "This weekend @ 2024-03-17T08:00:00+01:00", "Next week @ 2024-03-18T08:00:00+01:00" };
        QTest::newRow("sunday weekend, on sunday")
            << "2024-03-17T09:00:00+01:00" << berlin << 480ll << 1080ll << 1ll
            << QStringList { "Later today @ 2024-03-17T18:00:00+01:00", "Tomorrow @ 2024-03-18T08:00:00+01:00",
                   "Next week @ 2024-03-18T08:00:00+01:00" };
        QTest::newRow("sunday weekend, on monday")
            << "2024-03-18T09:00:00+01:00" << berlin << 480ll << 1080ll << 1ll
            << QStringList { "Later today @ 2024-03-18T18:00:00+01:00", "Tomorrow @ 2024-03-19T08:00:00+01:00",
                   "This weekend @ 2024-03-24T08:00:00+01:00", "Next week @ 2024-03-25T08:00:00+01:00" };
        // Moves both times, to 540 (09:00) and 1020 (17:00), so defaults hidden in the code would
        // show up.
        QTest::newRow("09:00 and 17:00") << "2024-03-13T10:00:00+01:00" << berlin << 540ll << 1020ll << 7ll
                                         << QStringList { "Later today @ 2024-03-13T17:00:00+01:00",
                                                "Tomorrow @ 2024-03-14T09:00:00+01:00",
                                                "This weekend @ 2024-03-16T09:00:00+01:00",
                                                "Next week @ 2024-03-18T09:00:00+01:00" };

        // Berlin skips 02:00-03:00 on 31 March 2024 and repeats 02:00-03:00 on 27 October 2024.
        QTest::newRow("morning in skipped hour moves to its end")
            << "2024-03-30T10:00:00+01:00" << berlin << 150ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-30T18:00:00+01:00", "Tomorrow @ 2024-03-31T03:00:00+02:00",
                   "Next week @ 2024-04-01T02:30:00+02:00" };
        // 150 minutes is 02:30, which occurs twice that night: first at +02:00, then at +01:00.
        // The first is expected, while Monday's 02:30 is already at +01:00.
        QTest::newRow("morning in repeated hour takes the first")
            << "2024-10-26T10:00:00+02:00" << berlin << 150ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-10-26T18:00:00+02:00", "Tomorrow @ 2024-10-27T02:30:00+02:00",
                   "Next week @ 2024-10-28T02:30:00+01:00" };
        QTest::newRow("zone without transitions")
            << "2024-03-13T10:00:00Z" << QByteArray("UTC") << 480ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-13T18:00:00Z", "Tomorrow @ 2024-03-14T08:00:00Z",
                   "This weekend @ 2024-03-16T08:00:00Z", "Next week @ 2024-03-18T08:00:00Z" };

        // Minutes that name no time of day fall back to the start of the day.
        QTest::newRow("morning past midnight")
            << "2024-03-13T10:00:00+01:00" << berlin << 1500ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-13T18:00:00+01:00", "Tomorrow @ 2024-03-14T00:00:00+01:00",
                   "This weekend @ 2024-03-16T00:00:00+01:00", "Next week @ 2024-03-18T00:00:00+01:00" };
        // -30 must not be read as 23:30 of the day before; the morning entries land on 00:00 of
        // their own day.
        QTest::newRow("negative morning")
            << "2024-03-13T10:00:00+01:00" << berlin << -30ll << 1080ll << 7ll
            << QStringList { "Later today @ 2024-03-13T18:00:00+01:00", "Tomorrow @ 2024-03-14T00:00:00+01:00",
                   "This weekend @ 2024-03-16T00:00:00+01:00", "Next week @ 2024-03-18T00:00:00+01:00" };
        // The fallback to 00:00 lies behind a "now" of 10:00, so the entry vanishes. The largest
        // qint64 would also overflow if it were simply multiplied into seconds.
        QTest::newRow("huge evening gives no later today")
            << "2024-03-13T10:00:00+01:00" << berlin << 480ll << std::numeric_limits<qint64>::max() << 7ll
            << QStringList { "Tomorrow @ 2024-03-14T08:00:00+01:00", "This weekend @ 2024-03-16T08:00:00+01:00",
                   "Next week @ 2024-03-18T08:00:00+01:00" };
        // A number that matches no weekday removes just the weekend entry and leaves the other
        // three as they were.
        QTest::newRow("huge weekend start offers no weekend")
            << "2024-03-13T10:00:00+01:00" << berlin << 480ll << 1080ll << std::numeric_limits<qint64>::max()
            << QStringList { "Later today @ 2024-03-13T18:00:00+01:00", "Tomorrow @ 2024-03-14T08:00:00+01:00",
                   "Next week @ 2024-03-18T08:00:00+01:00" };
    }
    void snoozeOptions()
    {
        QFETCH(QString, now);
        QFETCH(QByteArray, zone);
        QFETCH(qint64, morning);
        QFETCH(qint64, evening);
        QFETCH(qint64, weekendStart);
        QFETCH(QStringList, expected);

        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        // The parsed value carries just the offset from the text, not the zone, so snoozeOptions()
        // has to use tz to find the local day.
        const QDateTime at = QDateTime::fromString(now, Qt::ISODate);
        QVERIFY(at.isValid());
        AppSettings s;
        s.snoozeMorning = morning;
        s.snoozeEvening = evening;
        s.weekendStart = weekendStart;

        QStringList got;
        for (const SnoozeOption &o : s.snoozeOptions(at, tz)) {
            // Holds for every row: an option at or before "now" would have nothing left to wait
            // for.
            QVERIFY(o.date > at);
            // Converting to a fixed offset puts that offset into the text, which tells the two
            // 02:30s of October apart. An offset of zero prints as Z, as the UTC row expects.
            got.append(o.title + QStringLiteral(" @ ")
                + o.date.toTimeZone(tz).toOffsetFromUtc(o.date.toTimeZone(tz).offsetFromUtc()).toString(Qt::ISODate));
        }
        // Comparing whole lists also catches extra, missing or reordered options.
        QCOMPARE(got, expected);
    }

    // Minutes here mean the time on the clock, not time elapsed since midnight; on these two days
    // the two differ by an hour.
    void date_resolvesGapAndRepeatAsInstants()
    {
        const QTimeZone tz(QByteArrayLiteral("Europe/Berlin"));
        const QDateTime spring = QDate(2024, 3, 31).startOfDay(tz);
        // 02:00 (120) and 02:59 (179) do not exist that night, so both move to the end of the gap,
        // 03:00+02:00, which is 01:00 UTC. 180 names that same 03:00 directly; 180 elapsed minutes
        // would give 02:00 UTC instead.
        QCOMPARE(AppSettings::date(spring, 120, tz).toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC));
        QCOMPARE(AppSettings::date(spring, 179, tz).toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC));
        QCOMPARE(AppSettings::date(spring, 180, tz).toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC));
        const QDateTime autumn = QDate(2024, 10, 27).startOfDay(tz);
        // The first 02:00 is at +02:00, so 00:00 UTC. 03:00 comes after the repeated hour, at
        // +01:00, so 02:00 UTC and not the 01:00 UTC that counting three hours from midnight
        // gives.
        QCOMPARE(AppSettings::date(autumn, 120, tz).toUTC(), QDateTime(QDate(2024, 10, 27), QTime(0, 0), Qt::UTC));
        QCOMPARE(AppSettings::date(autumn, 180, tz).toUTC(), QDateTime(QDate(2024, 10, 27), QTime(2, 0), Qt::UTC));
        // 1440 is one past the last valid minute, 1439, and gives the start of the same day, not
        // the next midnight.
        QCOMPARE(AppSettings::date(autumn, 24 * 60, tz), autumn);
    }
};

QTEST_GUILESS_MAIN(TestSnooze)
#include "tst_snooze.moc"
