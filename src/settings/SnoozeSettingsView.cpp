/*
 * Builds the page that edits the snooze times and the weekend's first day. Each row gets a reader
 * and a writer on the store when it is made. The tracked callback at the end refreshes all three
 * rows, so they show what the store holds.
 */
#include "SnoozeSettingsView.h"

#include "PickerRow.h"
#include "SettingsSection.h"
#include "TimePickerRow.h"
#include "model/Clock.h"
#include "store/MailStore.h"
#include "viewmodels/SettingRules.h"

#include <QComboBox>
#include <QTimeEdit>

namespace {

// The member pointer picks the setting, so one helper serves both times. The stored minutes become
// a time of day through the store's clock and the system zone, both read afresh at each refresh.
TimePickerRow *timeRow(MailStore *s, SettingsSection *section, const QString &title, qint64 AppSettings::*field)
{
    auto *row = new TimePickerRow(title, section);
    row->bind(
        [s, field] {
            const QTimeZone zone = QTimeZone::systemTimeZone();
            return minutesToDate(s->settings().*field, s->clock().now().toDateTime(), zone).time();
        },
        [s, field](QTime t) { s->updateSettings([&](AppSettings &a) { a.*field = dateToMinutes(t); }); });
    section->addRow(row);
    return row;
}

} // namespace

SnoozeSettingsView::SnoozeSettingsView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Snooze settings"), parent)
{
    setObjectName(QStringLiteral("snooze-settings-page"));
    MailStore *s = &store;
    SettingsSection *section
        = addSection({}, tr("Later today uses the evening time; Tomorrow, This weekend and Next week use the morning time."));
    TimePickerRow *morning = timeRow(s, section, tr("Morning"), &AppSettings::snoozeMorning);
    morning->editor()->setObjectName(QStringLiteral("snooze-morning"));
    TimePickerRow *evening = timeRow(s, section, tr("Evening"), &AppSettings::snoozeEvening);
    evening->editor()->setObjectName(QStringLiteral("snooze-evening"));
    auto *weekend = new PickerRow(tr("Weekend starts on"), PickerRow::Style::Menu, section);
    weekend->menu()->setObjectName(QStringLiteral("weekend-start"));
    // The setting holds 7 for Saturday and 1 for Sunday, so testing for 7 is enough to title both
    // choices.
    weekend->bind<qint64>({7, 1}, appSettingBinding(store, &AppSettings::weekendStart),
                          [](qint64 day) { return day == 7 ? tr("Saturday") : tr("Sunday"); });
    section->addRow(weekend);
    track([morning, evening, weekend] {
        morning->refresh();
        evening->refresh();
        weekend->refresh();
    });
}
