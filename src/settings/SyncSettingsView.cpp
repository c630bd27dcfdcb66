/*
 * Shows one account's sync period as a slider position with a title. The slider moves over indexes
 * into the day choices, while the title is made from the stored number of days.
 */
#include "SyncSettingsView.h"

#include "SettingsSection.h"
#include "StepperRow.h"
#include "store/MailStore.h"
#include "viewmodels/SettingRules.h"
#include "viewmodels/SettingTitles.h"

#include <QSlider>

SyncSettingsView::SyncSettingsView(MailStore &store, const QString &email, QWidget *parent)
    : SettingsPage(store, tr("Sync settings"), parent)
{
    setObjectName(QStringLiteral("sync-page"));
    MailStore *s = &store;
    SettingsSection *section = addSection(
        tr("Days of mail to sync"),
        tr("Fewer days keeps Zorvel Mail light with many accounts: lists only load and refresh mail from this period. "
           "Older mail is one click away (Load older mail) and always found by search."));
    // The number of stops comes from the choices themselves, so the slider's range follows when
    // that list grows or shrinks.
    auto *row = new StepperRow(int(syncDayChoices().size()), section);
    row->slider()->setObjectName(QStringLiteral("sync-days"));
    row->slider()->setAccessibleName(tr("Days of mail to sync"));
    row->bind(syncDayIndex(store, email), [s, email] { return syncDaysTitle(s->accountSettings(email).syncDays); });
    section->addRow(row);
    track([row] { row->refresh(); });
}
