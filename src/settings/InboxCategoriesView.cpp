/*
 * Builds one account's category switches through addCategorySwitches(), tied to
 * hiddenInboxCategories. That list names what is kept out of the Inbox, the reverse of what a
 * switch in the on position says.
 */
#include "InboxCategoriesView.h"

#include "CategorySwitches.h"
#include "SettingsSection.h"

InboxCategoriesView::InboxCategoriesView(MailStore &store, const QString &email, QWidget *parent)
    : SettingsPage(store, tr("Inbox categories"), parent)
{
    setObjectName(QStringLiteral("inbox-categories-page"));
    SettingsSection *section = addSection(
        tr("Show in Inbox"),
        tr("Gmail sorts every message into a category even if you don't use tabs. Turn a category off to keep it out of "
           "the Inbox; it stays in the sidebar under Categories. Which categories notify is set in Notifications."));
    addCategorySwitches(this, section, store, email, &AccountSettings::hiddenInboxCategories);
}
