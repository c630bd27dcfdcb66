#include "DateLabels.h"

#include "model/Clock.h"
#include "model/UIStrings.h"

#include <algorithm>
#include <cmath>

DateContext DateContext::current(const Clock &clock)
{
    DateContext c;
    c.now = clock.now();
    return c;
}

DateContext DateContext::current()
{
    return current(Clock::system());
}

QDateTime DateContext::local(Date date) const
{
    return QDateTime::fromMSecsSinceEpoch(date.unixMilliseconds(), zone);
}

qint64 DateContext::daysBeforeToday(Date date) const
{
    // Calendar dates, not 24-hour spans: a day with a daylight-saving change still counts as one.
    return local(date).date().daysTo(local(now).date());
}

namespace {

struct Token
{
    qsizetype start;
    qsizetype end;
    QChar letter;
};

// Only ASCII letters are fields in a Qt date pattern; "年" or "日" are literal text.
bool isPatternLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The locale's pattern tokens (runs of one letter outside quotes).
QList<Token> patternTokens(const QString &pattern)
{
    QList<Token> out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || !isPatternLetter(c)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < pattern.size() && pattern.at(end) == c)
            ++end;
        out.append(Token{i, end, c});
        i = end;
    }
    return out;
}

} // namespace

QString dayMonthLabel(const QDate &date, const QLocale &locale, bool longMonth, bool withYear)
{
    // The long date pattern carries the locale's order and punctuation ("MMMM d, yyyy",
    // "d. MMMM yyyy", "yyyy年M月d日dddd"); keep the span from the first to the last kept token
    // plus a suffix glued to it ("日", "."), and drop the weekday.
    const QString pattern = locale.dateFormat(QLocale::LongFormat);
    const QList<Token> tokens = patternTokens(pattern);
    qsizetype from = -1;
    qsizetype to = -1;
    for (const Token &t : tokens) {
        const bool day = t.letter == u'd' && t.end - t.start <= 2;
        const bool keep = day || t.letter == u'M' || (withYear && t.letter == u'y');
        if (!keep)
            continue;
        if (from < 0)
            from = t.start;
        to = t.end;
    }
    QString format;
    if (from < 0) {
        format = withYear ? QStringLiteral("d MMMM yyyy") : QStringLiteral("d MMMM");
    } else {
        while (to < pattern.size()) {
            const QChar c = pattern.at(to);
            if (c.isSpace() || c == u',' || isPatternLetter(c) || c == u'\'')
                break;
            ++to;
        }
        format = pattern.mid(from, to - from);
    }
    if (!longMonth)
        format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

QString timePatternWithoutSeconds(const QString &pattern)
{
    const QList<Token> tokens = patternTokens(pattern);
    // Seconds and their fractions go with the separator that leads to them (":ss", ".zzz") or,
    // when the pattern names its units ("H時mm分ss秒"), with the unit glued after them.
    QList<std::pair<qsizetype, qsizetype>> cuts;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        if (t.letter != u's' && t.letter != u'z')
            continue;
        qsizetype from = t.start;
        qsizetype to = t.end;
        const qsizetype before = i > 0 ? tokens.at(i - 1).end : 0;
        const QStringView lead = QStringView(pattern).mid(before, t.start - before);
        const auto isSeparator = [](QChar c) { return !c.isLetterOrNumber() && !c.isSpace() && c != u'\''; };
        if (i > 0 && !lead.isEmpty() && std::all_of(lead.begin(), lead.end(), isSeparator)) {
            from = before;
        } else {
            while (to < pattern.size() && !pattern.at(to).isSpace() && pattern.at(to) != u'\''
                   && !isPatternLetter(pattern.at(to)))
                ++to;
        }
        cuts.append({from, to});
    }
    QString format = pattern;
    for (qsizetype i = cuts.size() - 1; i >= 0; --i)
        format.remove(cuts.at(i).first, cuts.at(i).second - cuts.at(i).first);
    format = format.trimmed();
    if (!format.contains(u'h', Qt::CaseInsensitive))
        return QStringLiteral("HH:mm");
    return format;
}

QString shortTimeFormat(const QLocale &locale)
{
    return timePatternWithoutSeconds(locale.timeFormat(QLocale::ShortFormat));
}

QString shortTimeText(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, shortTimeFormat(locale));
}

QString shortDateLabel(Date date, const DateContext &context)
{
    const QDateTime local = context.local(date);
    const qint64 n = context.daysBeforeToday(date);
    if (n == 0)
        return shortTimeText(local.time(), context.locale);
    if (n < 7)
        return context.locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat);
    return dayMonthLabel(local.date(), context.locale, false, false);
}

QString snoozeTimeLabel(Date until, const DateContext &context)
{
    const QDateTime local = context.local(until);
    return context.locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
        + shortTimeText(local.time(), context.locale);
}

QList<DateRun> dateRuns(const QList<Date> &dates, const DateContext &context)
{
    const QDate today = context.local(context.now).date();
    QList<DateRun> runs;
    QDate lastDay;
    QString title;
    // The current day as a span of instants: a row inside it needs no time-zone conversion,
    // which would otherwise be paid once for every row.
    qint64 dayStart = 0, dayEnd = 0;
    for (const Date &date : dates) {
        const double seconds = date.secondsSinceReference();
        const qint64 ms = std::isfinite(seconds) ? date.unixMilliseconds() : 0;
        if (std::isfinite(seconds) && !runs.isEmpty() && ms >= dayStart && ms < dayEnd) {
            ++runs.last().count;
            continue;
        }
        const QDate day = context.local(date).date();
        if (std::isfinite(seconds) && day.isValid()) {
            dayStart = day.startOfDay(context.zone).toMSecsSinceEpoch();
            dayEnd = day.addDays(1).startOfDay(context.zone).toMSecsSinceEpoch();
        } else {
            dayStart = dayEnd = 0;
        }
        if (day == lastDay && !runs.isEmpty()) {
            ++runs.last().count; // same day, same title: no need to format it again
            continue;
        }
        lastDay = day;
        const qint64 n = day.daysTo(today);
        if (n <= 0)
            title = UIStrings::sectionToday();
        else if (n == 1)
            title = UIStrings::sectionYesterday();
        else if (n <= 6)
            title = context.locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
        else
            title = dayMonthLabel(day, context.locale, true, day.year() != today.year());
        if (!runs.isEmpty() && runs.last().title == title)
            ++runs.last().count;
        else
            runs.append(DateRun{title, 1});
    }
    return runs;
}

QList<DateSection> dateSections(QList<ThreadSummary> rows, const DateContext &context)
{
    QList<Date> dates;
    dates.reserve(rows.size());
    for (const ThreadSummary &row : std::as_const(rows))
        dates.append(row.date);
    QList<DateSection> sections;
    qsizetype next = 0;
    for (const DateRun &run : dateRuns(dates, context)) {
        DateSection section{run.title, {}};
        section.rows.reserve(run.count);
        for (qsizetype i = 0; i < run.count; ++i)
            section.rows.append(std::move(rows[next++]));
        sections.append(std::move(section));
    }
    return sections;
}
