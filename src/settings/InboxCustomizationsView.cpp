/*
 * Builds a page of two links and one switch. Each link creates its page on activation and passes
 * it to push(), so a subpage doesn't exist before it is opened and is new each time. The switch
 * goes through a binding to AppSettings::conversationView, one value for the whole application.
 */
#include "InboxCustomizationsView.h"

#include "NavigationRow.h"
#include "SettingsSection.h"
#include "SnoozeSettingsView.h"
#include "SwipeActionsView.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"

InboxCustomizationsView::InboxCustomizationsView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Inbox customizations"), parent)
{
    setObjectName(QStringLiteral("inbox-customizations-page"));
    // The lambdas below run after this constructor has returned and hold the store by pointer, so
    // the store must outlive the page.
    MailStore *s = &store;
    SettingsSection *links = addSection();
    auto *swipes = new NavigationRow(tr("Mail swipe actions"), links);
    connect(swipes, &NavigationRow::activated, this, [this, s] { push(new SwipeActionsView(*s)); });
    links->addRow(swipes);
    auto *snooze = new NavigationRow(tr("Snooze settings"), links);
    connect(snooze, &NavigationRow::activated, this, [this, s] { push(new SnoozeSettingsView(*s)); });
    links->addRow(snooze);

    SettingsSection *view
        = addSection({}, tr("Inbox categories, labels and sync are set per account in Settings → Accounts."));
    auto *conversation = new ToggleRow(tr("Conversation view"), view);
    conversation->setCaption(tr("Groups emails with the same topic together"));
    conversation->toggle()->setObjectName(QStringLiteral("conversation-view"));
    conversation->bind(appSettingBinding(store, &AppSettings::conversationView));
    view->addRow(conversation);
    track([conversation] { conversation->refresh(); });
}
