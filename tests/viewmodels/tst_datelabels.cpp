// Row date labels and date sections in a fixed zone and locale: midnight, the year boundary and a
// daylight-saving change.
#include "viewmodels/DateLabels.h"

#include <QTest>

namespace {

// The test instants and the contexts both use this zone, so the expected texts don't depend on the
// zone of the machine that runs the test.
const QTimeZone berlin("Europe/Berlin");

// Takes a Berlin wall-clock time with zero seconds. On 2026-03-29 the times from 02:00 up to 03:00
// don't exist there, so new rows should avoid them.
Date at(int y, int m, int d, int h, int min)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), berlin));
}

// Now is the morning after the spring change (2026-03-29, 02:00 → 03:00 in Berlin).
DateContext context(Date now = at(2026, 3, 30, 10, 0), const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates))
{
    DateContext c;
    c.now = now;
    c.zone = berlin;
    c.locale = locale;
    return c;
}

// Sets only what sectioning needs plus an id. Distinct ids let a comparison of section rows notice
// a swapped or misplaced row.
ThreadSummary row(const QString &id, Date date)
{
    ThreadSummary t;
    t.account = QStringLiteral("ann@example.com");
    t.threadID = id;
    t.date = date;
    return t;
}

QString sp(const QString &s)
{
    // CLDR puts a narrow no-break space before AM/PM in some versions; compare with plain spaces.
    QString out = s;
    // Only U+202F is replaced; another unexpected space in a label still fails the comparison. The
    // copy is needed because replace() works in place.
    out.replace(QChar(0x202F), u' ');
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from the one with the same
// name plus _data. Several slots share their name with the function they test, so calls inside the
// class need the leading :: to reach the free function.
class TestDateLabels : public QObject
{
    Q_OBJECT
private slots:
    void shortDateLabel_data();
    void shortDateLabel();
    void snoozeTimeLabel_data();
    void snoozeTimeLabel();
    void timesWithoutSeconds_data();
    void timesWithoutSeconds();
    void timePatternWithoutSeconds_data();
    void timePatternWithoutSeconds();
    void dayMonthLabel_followsLocale_data();
    void dayMonthLabel_followsLocale();
    void dateSections_titlesAndRuns();
    void dateSections_yearBoundary();
};

// Rows cover the whole choice of label: a time for today, a weekday for up to 6 calendar days back
// or for a later day, and month with day for anything older.
void TestDateLabels::shortDateLabel_data()
{
    QTest::addColumn<Date>("now");
    QTest::addColumn<Date>("date");
    QTest::addColumn<QString>("label");
    const Date now = at(2026, 3, 30, 10, 0);
    QTest::newRow("earlier today") << now << at(2026, 3, 30, 0, 5) << "12:05 AM";
    QTest::newRow("later today") << now << at(2026, 3, 30, 18, 0) << "6:00 PM";
    QTest::newRow("23:59 yesterday") << now << at(2026, 3, 29, 23, 59) << "Sun";
    // 01:30 is still UTC+1 while now is UTC+2, so 31.5 hours have passed instead of 32.5. The
    // label depends on the calendar day, not on that span.
    QTest::newRow("before the change yesterday") << now << at(2026, 3, 29, 1, 30) << "Sun";
    // The last day that still gets a weekday, taken at its first minute: 6 calendar days, though 6
    // days and 9 hours have passed.
    QTest::newRow("exactly 6 days back") << now << at(2026, 3, 24, 0, 0) << "Tue";
    // 7 calendar days but less than 7 × 24 hours, since one day was 23 hours long.
    QTest::newRow("7 days back across the change") << now << at(2026, 3, 23, 10, 30) << "Mar 23";
    QTest::newRow("tomorrow") << now << at(2026, 3, 31, 9, 0) << "Tue";
    // Future days have no upper limit for the weekday form: this one is 63 days ahead.
    QTest::newRow("far future") << now << at(2026, 6, 1, 9, 0) << "Mon";
    QTest::newRow("older, other year: no year") << now << at(2025, 3, 30, 9, 0) << "Mar 30";
    // Ten minutes into the year, a mail from 23:50 is only 20 minutes old but belongs to
    // yesterday, so it gets a weekday instead of a time.
    const Date newYear = at(2026, 1, 1, 0, 10);
    QTest::newRow("year boundary: yesterday") << newYear << at(2025, 12, 31, 23, 50) << "Wed";
    QTest::newRow("year boundary: a week back") << newYear << at(2025, 12, 25, 12, 0) << "Dec 25";
    // Midnight in the user's zone, not UTC: 00:30 Berlin is still the previous day in UTC.
    QTest::newRow("just after local midnight") << at(2026, 3, 30, 0, 40) << at(2026, 3, 30, 0, 30) << "12:30 AM";
}

void TestDateLabels::shortDateLabel()
{
    QFETCH(Date, now);
    QFETCH(Date, date);
    QFETCH(QString, label);
    // Only the actual label goes through sp(), since the expected texts are already written with
    // plain spaces.
    QCOMPARE(sp(::shortDateLabel(date, context(now))), label);
}

void TestDateLabels::snoozeTimeLabel_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<Date>("until");
    QTest::addColumn<QString>("label");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("us morning") << us << at(2026, 3, 30, 9, 0) << "Mon 9:00 AM";
    // Seven days ahead still gives just weekday and time, without a date. 18:05 in Berlin is 16:05
    // UTC, so a label made in UTC would read 4:05 PM.
    QTest::newRow("us next week, in the user's zone") << us << at(2026, 4, 6, 18, 5) << "Mon 6:05 PM";
    // The dot in "Di." belongs to the German short weekday name, and the hour keeps its leading
    // zero.
    QTest::newRow("german, 24 hours") << QLocale(QLocale::German, QLocale::Germany) << at(2026, 3, 31, 8, 0) << "Di. 08:00";
}

void TestDateLabels::snoozeTimeLabel()
{
    QFETCH(QLocale, locale);
    QFETCH(Date, until);
    QFETCH(QString, label);
    QCOMPARE(sp(::snoozeTimeLabel(until, context(at(2026, 3, 30, 8, 0), locale))), label);
}

void TestDateLabels::timesWithoutSeconds_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("time");   // a row of today
    QTest::addColumn<QString>("snooze"); // a snooze end on a row
    // The C locale (LANG unset) has seconds in its short time pattern.
    QTest::newRow("C") << QLocale::c() << "23:51" << "Thu 18:00";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "11:51 PM" << "Thu 6:00 PM";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "23:51" << "Do. 18:00";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << "23:51" << QString::fromUtf8("木 18:00");
}

void TestDateLabels::timesWithoutSeconds()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, time);
    QFETCH(QString, snooze);
    // Built by hand because at() can't set seconds. Both times carry nonzero seconds, so a label
    // that kept them would differ visibly, such as 23:51:21 instead of 23:51.
    const Date now = Date::fromDateTime(QDateTime(QDate(2026, 4, 1), QTime(23, 59, 30), berlin));
    const Date mail = Date::fromDateTime(QDateTime(QDate(2026, 4, 1), QTime(23, 51, 21), berlin));
    QCOMPARE(sp(::shortDateLabel(mail, context(now, locale))), time);
    QCOMPARE(sp(::snoozeTimeLabel(at(2026, 4, 2, 18, 0), context(now, locale))), snooze);
    // The bare time formatter has to give the same text as the row label for a mail of today, here
    // without any context.
    QCOMPARE(sp(shortTimeText(QTime(23, 51, 21), locale)), time);
}

void TestDateLabels::timePatternWithoutSeconds_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "h:mm AP" << "h:mm AP";
    QTest::newRow("colon") << "HH:mm:ss" << "HH:mm";
    QTest::newRow("before the marker") << "h:mm:ss AP" << "h:mm AP";
    // The fraction goes together with the seconds, including both separators, so no stray dot is
    // left at the end.
    QTest::newRow("fractions") << "HH:mm:ss.zzz" << "HH:mm";
    QTest::newRow("dots") << "H.mm.ss" << "H.mm";
    // The unit sign after the seconds is removed with them, while the signs after hours and
    // minutes stay.
    QTest::newRow("named units") << QString::fromUtf8("H時mm分ss秒") << QString::fromUtf8("H時mm分");
    // Quoted parts are literal text, not fields: 'h' and 'Uhr' survive while the ":ss" between
    // them goes.
    QTest::newRow("quoted s kept") << "HH 'h' mm:ss 'Uhr'" << "HH 'h' mm 'Uhr'";
    // Removing the seconds leaves nothing to format, so the result falls back to a 24-hour pattern
    // instead of an empty one.
    QTest::newRow("no hours left") << "ss" << "HH:mm";
}

void TestDateLabels::timePatternWithoutSeconds()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(::timePatternWithoutSeconds(pattern), expected);
}

void TestDateLabels::dayMonthLabel_followsLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("longMonth");
    QTest::addColumn<bool>("withYear");
    QTest::addColumn<QString>("label");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("us short") << us << false << false << "Mar 5";
    QTest::newRow("us long") << us << true << false << "March 5";
    QTest::newRow("us long year") << us << true << true << "March 5, 2024";
    // Same language as the US rows but another country: the day comes first and the comma
    // disappears, so the order must come from the full locale.
    QTest::newRow("gb long year") << gb << true << true << "5 March 2024";
    QTest::newRow("de long") << de << true << false << QString::fromUtf8("5. März");
    QTest::newRow("de long year") << de << true << true << QString::fromUtf8("5. März 2024");
    QTest::newRow("ja long") << ja << true << false << QString::fromUtf8("3月5日");
    QTest::newRow("ja long year") << ja << true << true << QString::fromUtf8("2024年3月5日");
}

void TestDateLabels::dayMonthLabel_followsLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, longMonth);
    QFETCH(bool, withYear);
    QFETCH(QString, label);
    // The day and month have one digit, so unwanted zero padding would show up in the label.
    QCOMPARE(::dayMonthLabel(QDate(2024, 3, 5), locale, longMonth, withYear), label);
}

// Sections are runs in the given row order: a new one starts when the title changes, and rows are
// neither sorted nor merged with an earlier section of the same title.
void TestDateLabels::dateSections_titlesAndRuns()
{
    QCOMPARE(::dateSections({}, context()), QList<DateSection>());
    const ThreadSummary today1 = row("t1", at(2026, 3, 30, 9, 0));
    // Three days ahead, yet it is expected under "Today": future rows get no heading of their own.
    const ThreadSummary future = row("f", at(2026, 4, 2, 9, 0));
    const ThreadSummary yesterday = row("y", at(2026, 3, 29, 23, 59));
    const ThreadSummary today2 = row("t2", at(2026, 3, 30, 0, 1));
    const ThreadSummary friday = row("fr", at(2026, 3, 27, 12, 0));
    const ThreadSummary friday2 = row("fr2", at(2026, 3, 27, 8, 0));
    // Seven calendar days back but only 6 days and 10 hours ago, so it must get a date title and
    // not "Monday".
    const ThreadSummary week = row("w", at(2026, 3, 23, 23, 0));
    const ThreadSummary march = row("m", at(2026, 3, 10, 8, 0));
    const ThreadSummary lastYear = row("ly", at(2025, 3, 10, 8, 0));
    const QList<DateSection> sections = ::dateSections(
        {today1, future, yesterday, today2, friday, friday2, week, march, lastYear}, context());
    const QList<DateSection> expected{
        {"Today", {today1, future}},
        {"Yesterday", {yesterday}},
        {"Today", {today2}}, // out of order: a second section with the same title
        {"Friday", {friday, friday2}},
        {"March 23", {week}},
        {"March 10", {march}},
        {"March 10, 2025", {lastYear}}, // same day and month, other year: its own section
    };
    // QCOMPARE leaves the function on failure, so the loop below doesn't index past a list that
    // came out too short.
    QCOMPARE(sections.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(sections[i].title, expected[i].title);
        QCOMPARE(sections[i].rows, expected[i].rows);
    }
}

void TestDateLabels::dateSections_yearBoundary()
{
    const QList<DateSection> sections = ::dateSections(
        {row("a", at(2025, 12, 31, 23, 0)), row("b", at(2025, 12, 29, 8, 0)), row("c", at(2025, 12, 20, 8, 0))},
        context(at(2026, 1, 1, 0, 10)));
    QStringList titles;
    for (const DateSection &s : sections)
        titles << s.title;
    // December 29 is 3 days back and keeps its weekday across the year boundary. December 20 is 12
    // days back and gets the year, because that differs from the year of now.
    QCOMPARE(titles, QStringList({"Yesterday", "Monday", "December 20, 2025"}));
}

QTEST_GUILESS_MAIN(TestDateLabels)
#include "tst_datelabels.moc"
