#pragma once

#include "model/AccountSettings.h"
#include "model/MailLabel.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <QString>
#include <QStringList>

// The stops of the days-to-sync slider, 0 (all mail) last.
const QList<qint64> &syncDayChoices();

// Adding: the distinct ids of `list` with `id`, sorted by code point. Removing: `list` without
// any copy of `id`, the rest in stored order.
QStringList toggledLabelList(const QStringList &list, bool adding, const QString &id);

// The labels the Labels page lists: the account's own labels, not hidden by Gmail, not the
// snooze label, in the store's order.
QList<MailLabel> settingsLabels(const QList<MailLabel> &labels);

// How many of the four inbox categories `ids` names; duplicates and other ids do not count.
int categoryCount(const QStringList &ids);

// The time a picker shows for `minutes` after midnight: that time on the day of `now` in `zone`
// (a skipped time moves on, a repeated one takes its first occurrence); `now` itself when the
// minutes name no time of day.
QDateTime minutesToDate(qint64 minutes, const QDateTime &now, const QTimeZone &zone);
// Minutes after midnight of a picked time; the day plays no part.
qint64 dateToMinutes(const QTime &time);
