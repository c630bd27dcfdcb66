/*
 * Maps setting values to the translated text shown for them. The enum functions are plain
 * switches, while the others build their text from a number or from an account's settings. Texts
 * are looked up on each call, so a newly installed translation applies the next time a title is
 * asked for.
 */
#include "SettingTitles.h"

#include "SettingRules.h"

#include <QCoreApplication>

namespace {
// These are free functions with no QObject::tr of their own, so this helper supplies the
// translation context. Changing the context name would detach the texts from their existing
// translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("SettingTitles", text);
}
} // namespace

QString themeTitle(AppSettings::Theme theme)
{
    switch (theme) {
    case AppSettings::Theme::system: return tr("System");
    case AppSettings::Theme::light: return tr("Light");
    case AppSettings::Theme::dark: return tr("Dark");
    }
    // Reached only by a value outside the enumerators, such as a bad cast. The switch has no
    // default, so compilers can warn when a new enumerator has no title; the same holds for the
    // switches below.
    return {};
}

QString appearanceStyleTitle(AppSettings::AppearanceStyle style)
{
    switch (style) {
    case AppSettings::AppearanceStyle::liquidGlass: return tr("Glass");
    case AppSettings::AppearanceStyle::material: return tr("Material");
    }
    return {};
}

QString inboxTypeTitle(AppSettings::InboxType type)
{
    switch (type) {
    case AppSettings::InboxType::standard: return tr("Default inbox");
    case AppSettings::InboxType::importantFirst: return tr("Important first");
    case AppSettings::InboxType::unreadFirst: return tr("Unread first");
    case AppSettings::InboxType::starredFirst: return tr("Starred first");
    case AppSettings::InboxType::priority: return tr("Priority inbox");
    }
    return {};
}

QString previewTitle(AppSettings::Preview preview)
{
    switch (preview) {
    case AppSettings::Preview::subjectOnly: return tr("Subject only");
    case AppSettings::Preview::oneLine: return tr("1 line");
    case AppSettings::Preview::twoLines: return tr("2 lines");
    }
    return {};
}

QString swipeActionTitle(AppSettings::SwipeAction action)
{
    switch (action) {
    case AppSettings::SwipeAction::archive: return tr("Archive");
    case AppSettings::SwipeAction::trash: return tr("Delete");
    // One title covers both directions, since no conversation is known here. swipeButton picks the
    // direction for a given row.
    case AppSettings::SwipeAction::toggleRead: return tr("Mark as read/unread");
    case AppSettings::SwipeAction::moveTo: return tr("Move to");
    case AppSettings::SwipeAction::snooze: return tr("Snooze");
    case AppSettings::SwipeAction::none: return tr("None");
    }
    return {};
}

QString linkOpeningTitle(AppSettings::LinkOpening opening)
{
    switch (opening) {
    // Both values share one title, so a stored inApp is also shown as the default browser.
    case AppSettings::LinkOpening::inApp:
    case AppSettings::LinkOpening::safari: return tr("Default browser");
    case AppSettings::LinkOpening::chrome: return tr("Chrome");
    }
    return {};
}

QString syncDaysTitle(qint64 days)
{
    // One and zero need their own wording and must be handled before the general form, which would
    // give "1 days" and "0 days". A value of 30 gives "30 days".
    if (days == 1)
        return tr("1 day");
    if (days == 0)
        return tr("All mail");
    return tr("%1 days").arg(days);
}

QString notifyTitle(AccountSettings::Notify notify)
{
    switch (notify) {
    case AccountSettings::Notify::all: return tr("All new mail");
    case AccountSettings::Notify::important: return tr("High priority only");
    case AccountSettings::Notify::none: return tr("None");
    }
    return {};
}

QString notifyFooter(AccountSettings::Notify notify)
{
    switch (notify) {
    case AccountSettings::Notify::all: return tr("You will be notified about all new mail.");
    case AccountSettings::Notify::important: return tr("You will only be notified about mail Gmail marks as important.");
    case AccountSettings::Notify::none: return tr("You will not be notified about new mail in the inbox.");
    }
    return {};
}

// Sums up the category switches. The setting lists hidden categories, so an empty list means all
// are shown, and so does a list holding unknown ids alone.
QString inboxCategoriesValue(const AccountSettings &settings)
{
    const int hidden = categoryCount(settings.hiddenInboxCategories);
    if (hidden == 0)
        return tr("All");
    // Counts from five although four categories can be hidden, so one always remains: hiding one
    // gives "4 shown", hiding all four gives "1 shown".
    return tr("%1 shown").arg(5 - hidden);
}

QString signaturesValue(const AccountSettings &settings)
{
    return settings.useMobileSignature ? tr("Mobile") : tr("Gmail");
}
