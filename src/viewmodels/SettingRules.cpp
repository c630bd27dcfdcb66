/*
 * Plain functions behind the settings pages: the slider's stops, edits to id lists, the choice of
 * labels to list, and conversions between times and minutes. They keep no state and return new
 * values, so storing a result is up to the caller.
 */
#include "SettingRules.h"

#include "model/AppSettings.h"
#include "model/SystemLabels.h"

#include <algorithm>

const QList<qint64> &syncDayChoices()
{
    // Positions matter as much as values, because syncDayIndex maps the slider onto this list by
    // index. The 30 must stay in it as that function's fallback.
    static const QList<qint64> choices {1, 3, 7, 14, 30, 60, 90, 180, 365, 0};
    return choices;
}

QStringList toggledLabelList(const QStringList &list, bool adding, const QString &id)
{
    if (!adding) {
        QStringList rest = list;
        rest.removeAll(id);
        return rest;
    }
    QStringList result = list;
    result.append(id);
    // QString compares UTF-16 code units; code points order surrogate pairs above the BMP's top.
    std::sort(result.begin(), result.end(), [](const QString &a, const QString &b) {
        const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    // unique drops equal neighbours only, so it needs the sort above. Adding "a" to b, a, b sorts
    // to a, a, b, b and leaves a, b.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

QList<MailLabel> settingsLabels(const QList<MailLabel> &labels)
{
    QList<MailLabel> kept;
    for (const MailLabel &l : labels) {
        if (l.type == QLatin1String("user") && l.name != snoozeLabelName() && !l.hidden)
            kept.append(l);
    }
    return kept;
}

int categoryCount(const QStringList &ids)
{
    int n = 0;
    // Walking the fixed categories rather than the given ids counts a repeated id once and skips
    // unknown ones.
    for (const QString &c : inboxCategories())
        n += ids.contains(c) ? 1 : 0;
    return n;
}

QDateTime minutesToDate(qint64 minutes, const QDateTime &now, const QTimeZone &zone)
{
    return AppSettings::date(now, minutes, zone).toTimeZone(zone);
}

qint64 dateToMinutes(const QTime &time)
{
    // 13:45 gives 825. An invalid time gives 0, the same as midnight.
    return time.isValid() ? qint64(time.hour()) * 60 + time.minute() : 0;
}
