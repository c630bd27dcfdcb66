/*
 * Builds the root settings page once, in the constructor. Toggles and pickers are bound to store
 * settings through a getter and a setter, and tracked refreshers read the values again after store
 * changes. Link rows hold a function that makes their page, run on activation and handed to push.
 * The per-account links put an AccountChooser in between, which gets one function for an account's
 * value text and another for the page to open.
 */
#include "SettingsView.h"

#include "AboutView.h"
#include "AccountChooser.h"
#include "DataPrivacyView.h"
#include "DataUsageView.h"
#include "DefaultAppsView.h"
#include "DeleteAccountSection.h"
#include "InboxCategoriesView.h"
#include "InboxCustomizationsView.h"
#include "InboxTypeView.h"
#include "LabelsSettingsView.h"
#include "NavigationRow.h"
#include "NotificationsView.h"
#include "PickerRow.h"
#include "PreviewView.h"
#include "SegmentedControl.h"
#include "SettingsSection.h"
#include "SignatureSettingsView.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"
#include "store/MailStore.h"
#include "viewmodels/SettingTitles.h"

#include <QComboBox>

namespace {

using Style = AppSettings::AppearanceStyle;

// With nothing stored the picker shows the look the window uses then: material.
Style shownStyle(const AppSettings &settings)
{
    // This only reads: the setting stays without a value until the picker's setter stores one.
    return settings.appearanceStyle.value_or(Style::material);
}

} // namespace

SettingsView::SettingsView(MailStore &store, MasterStore &master, QWidget *parent)
    : SettingsPage(store, tr("Settings"), parent)
{
    setObjectName(QStringLiteral("settings-root"));
    // The lambdas below outlive the constructor and copy this pointer, so the store must live
    // longer than the page.
    MailStore *s = &store;

    SettingsSection *general = addSection(tr("General"));
    auto *style = new PickerRow(tr("Appearance style"), PickerRow::Style::Segmented, general);
    style->segments()->setObjectName(QStringLiteral("settings-appearance-style"));
    const QList<Style> styles {Style::liquidGlass, Style::material};
    // The getter goes through shownStyle to cover a missing value, which is why this row has a
    // binding of its own instead of appSettingBinding. The setter's inner lambda refers to `v`, so
    // it must run before updateSettings returns.
    style->bind<Style>(styles,
                       {[s] { return shownStyle(s->settings()); },
                        [s](const Style &v) { s->updateSettings([&](AppSettings &a) { a.appearanceStyle = v; }); }},
                       appearanceStyleTitle);
    general->addRow(style);

    auto *theme = new PickerRow(tr("Theme"), PickerRow::Style::Menu, general);
    theme->menu()->setObjectName(QStringLiteral("settings-theme"));
    theme->bind<AppSettings::Theme>({AppSettings::Theme::system, AppSettings::Theme::light, AppSettings::Theme::dark},
                                    appSettingBinding(store, &AppSettings::theme), themeTitle);
    general->addRow(theme);
    // track calls the refresher immediately, so both pickers must be bound by now; that first call
    // also gives them their starting values.
    track([style, theme] {
        style->refresh();
        theme->refresh();
    });

    // The page is made anew on each activation, not together with this row, so opening it again
    // starts from the store's values at that time.
    NavigationRow *inboxType = addLink(general, tr("Inbox type"), QStringLiteral("settings-inbox-type"),
                                       [s] { return new InboxTypeView(*s); });
    NavigationRow *preview = addLink(general, tr("Message preview"), QStringLiteral("settings-preview"),
                                     [s] { return new PreviewView(*s); });
    addLink(general, tr("Inbox customizations"), {}, [s] { return new InboxCustomizationsView(*s); });

    auto *tabs = new ToggleRow(tr("Inbox tabs"), general);
    tabs->setCaption(tr("Primary, Social, Promotions, Updates, Forums. Off: one inbox for all mail."));
    tabs->toggle()->setObjectName(QStringLiteral("inbox-tabs-toggle"));
    tabs->bind(appSettingBinding(store, &AppSettings::inboxTabs));
    general->addRow(tabs);

    auto *badge = new ToggleRow(tr("Badge count"), general);
    badge->toggle()->setObjectName(QStringLiteral("badge-toggle"));
    badge->bind(appSettingBinding(store, &AppSettings::badge));
    general->addRow(badge);

    NavigationRow *apps = addLink(general, tr("Default apps"), {}, [s] { return new DefaultAppsView(*s); });
    addLink(general, tr("Data privacy"), {}, [s] { return new DataPrivacyView(*s); });
    addLink(general, tr("Data usage"), QStringLiteral("settings-data-usage"), [s] { return new DataUsageView(*s); });
    addLink(general, tr("About Zorvel Mail"), {}, [s] { return new AboutView(*s); });
    // The link rows show a summary of what their pages edit. A change made on a page above this
    // one reaches the row through the store's signal, so nothing has to be passed back when that
    // page is popped.
    track([s, inboxType, preview, apps, tabs, badge] {
        inboxType->setValue(inboxTypeTitle(s->settings().inboxType));
        preview->setValue(previewTitle(s->settings().preview));
        apps->setValue(linkOpeningTitle(s->settings().linkOpening));
        tabs->refresh();
        badge->refresh();
    });

    SettingsSection *perAccount = addSection(tr("Per account"), tr("Days of mail to sync is in Data usage."));
    // Two steps lead to the settings: this row pushes the chooser, and the chooser's second
    // function makes the NotificationsView for the address it is given. The first function
    // supplies the text for that address, here the title of its notify setting.
    NavigationRow *notifications = addLink(perAccount, tr("Notifications"), QStringLiteral("settings-notifications"), [s] {
        return new AccountChooser(
            *s, tr("Email notifications"), [s](const QString &e) { return notifyTitle(s->accountSettings(e).notify); },
            [s](const QString &e) { return new NotificationsView(*s, e); });
    });
    notifications->setSymbol(QStringLiteral("bell"));
    NavigationRow *categories = addLink(perAccount, tr("Inbox categories"), {}, [s] {
        return new AccountChooser(
            *s, tr("Inbox categories"), [s](const QString &e) { return inboxCategoriesValue(s->accountSettings(e)); },
            [s](const QString &e) { return new InboxCategoriesView(*s, e); });
    });
    categories->setSymbol(QStringLiteral("square.grid.2x2"));
    // Labels have no single value to sum up, so the chooser gets an empty text for every address.
    NavigationRow *labels = addLink(perAccount, tr("Labels"), {}, [s] {
        return new AccountChooser(
            *s, tr("Labels"), [](const QString &) { return QString(); },
            [s](const QString &e) { return new LabelsSettingsView(*s, e); });
    });
    labels->setSymbol(QStringLiteral("tag"));
    NavigationRow *signatures = addLink(perAccount, tr("Signatures"), QStringLiteral("settings-signatures"), [s] {
        return new AccountChooser(
            *s, tr("Signatures"), [s](const QString &e) { return signaturesValue(s->accountSettings(e)); },
            [s](const QString &e) { return new SignatureSettingsView(*s, e); });
    });
    signatures->setSymbol(QStringLiteral("signature"));
    // This row follows the "Inbox tabs" toggle above: with inboxTabs false it is hidden and its
    // page can't be reached from here. The refresher runs now and again on store changes, so the
    // row also starts out right.
    track([s, categories] { categories->setVisible(s->settings().inboxTabs); });

    auto *deletion = new DeleteAccountSection(master, this);
    // addWidget inserts before the column's closing stretch, so the deletion section lands below
    // the two sections already added.
    addWidget(deletion);
}

NavigationRow *SettingsView::addLink(SettingsSection *section, const QString &title, const QString &objectName,
                                     std::function<SettingsPage *()> page)
{
    auto *row = new NavigationRow(title, section);
    // Without an object name the row keeps the accessible name it was built with.
    if (!objectName.isEmpty()) {
        row->setObjectName(objectName);
        row->setAccessibleName(title);
    }
    // The connection keeps its own copy of `page`, so the function stays valid after addLink
    // returns. push looks for the navigation among the parents only at that moment, so rows can be
    // built before this page is on a stack.
    connect(row, &NavigationRow::activated, this, [this, page] { push(page()); });
    section->addRow(row);
    return row;
}
