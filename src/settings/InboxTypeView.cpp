/*
 * Offers the inbox arrangements as one choice list bound to AppSettings::inboxType, a single value
 * for the application and not one per account. An arrangement missing from the list can't be
 * chosen here.
 */
#include "InboxTypeView.h"

#include "ChoiceList.h"
#include "viewmodels/SettingTitles.h"

InboxTypeView::InboxTypeView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Inbox type"), parent)
{
    setObjectName(QStringLiteral("inbox-type-page"));
    using T = AppSettings::InboxType;
    SettingsSection *section
        = addSection({}, tr("Applies to All Inboxes and each account's Inbox. Sections show above everything else."));
    addChoiceList<T>(this, section, {T::standard, T::importantFirst, T::unreadFirst, T::starredFirst, T::priority},
                     appSettingBinding(store, &AppSettings::inboxType), inboxTypeTitle);
}
