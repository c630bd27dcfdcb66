#pragma once

#include "model/AccountSettings.h"
#include "model/AppSettings.h"

#include <QString>

// The shown names of the settings' values, as the settings pages and their trailing values use them.
QString themeTitle(AppSettings::Theme theme);
QString appearanceStyleTitle(AppSettings::AppearanceStyle style);
QString inboxTypeTitle(AppSettings::InboxType type);
QString previewTitle(AppSettings::Preview preview);
QString swipeActionTitle(AppSettings::SwipeAction action);
// There is no Safari here: the stored default opens in the default browser and is named so.
QString linkOpeningTitle(AppSettings::LinkOpening opening);
QString syncDaysTitle(qint64 days);
QString notifyTitle(AccountSettings::Notify notify);
QString notifyFooter(AccountSettings::Notify notify);

// Trailing values of the per-account chooser rows.
QString inboxCategoriesValue(const AccountSettings &settings);
QString signaturesValue(const AccountSettings &settings);
