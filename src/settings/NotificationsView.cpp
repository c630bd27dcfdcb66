/*
 * Builds three sections for one account: the mode, the category switches and the sound. Parts of
 * them depend on other state, so callbacks given to track() set them again: the mode's footer from
 * the chosen mode, the visibility of the categories from the application's inboxTabs setting, and
 * the sound footer from whether a device token exists.
 */
#include "NotificationsView.h"

#include "CategorySwitches.h"
#include "ChoiceList.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"
#include "store/MailStore.h"
#include "viewmodels/SettingTitles.h"

NotificationsView::NotificationsView(MailStore &store, const QString &email, QWidget *parent)
    : SettingsPage(store, tr("Email notifications"), parent)
{
    setObjectName(QStringLiteral("notifications-page"));
    MailStore *s = &store;
    using T = AccountSettings::Notify;
    SettingsSection *modes = addSection(tr("Notifications"));
    modes->setObjectName(QStringLiteral("notify-modes"));
    addChoiceList<T>(this, modes, {T::all, T::important, T::none}, accountSettingBinding(store, email, &AccountSettings::notify),
                     notifyTitle);
    // email is captured by value because the callback outlives the constructor's reference
    // parameter; the footer text is looked up from the stored mode, not from the selected row.
    track([s, email, modes] { modes->setFooter(notifyFooter(s->accountSettings(email).notify)); });

    SettingsSection *categories
        = addSection(tr("Notify for categories"), tr("Mail in categories that are off still shows in the Inbox, silently."));
    categories->setObjectName(QStringLiteral("notify-categories"));
    addCategorySwitches(this, categories, store, email, &AccountSettings::mutedCategories);
    // Hiding the section only affects the view: mutedCategories is left as it is while the tabs
    // are off.
    track([s, categories] { categories->setVisible(s->settings().inboxTabs); });

    SettingsSection *sound = addSection();
    sound->setObjectName(QStringLiteral("notify-sound"));
    auto *row = new ToggleRow(tr("Sound"), sound);
    row->toggle()->setObjectName(QStringLiteral("sound"));
    row->bind(accountSettingBinding(store, email, &AccountSettings::sound));
    sound->addRow(row);
    track([s, row, sound] {
        row->refresh();
        // Instant mail here comes through a UnifiedPush distributor; without one there is no token.
        sound->setFooter(s->deviceToken() ? tr("Applies to this device. Label notifications are set in Labels.")
                                          : tr("Notifications are off: instant mail needs a UnifiedPush distributor on this computer."));
    });
}
