#pragma once

#include "model/AccountSettings.h"

#include <QString>
#include <QStringList>

class MailStore;
class SettingsPage;
class SettingsSection;

// The rows of the inbox-category switches: "Primary", always on and disabled, then one switch per
// inbox category in the fixed order, on while the account's `list` does not name the category.
// Each switch is named after its category id ("primary" for the first).
void addCategorySwitches(SettingsPage *page, SettingsSection *section, MailStore &store, const QString &email,
                         QStringList AccountSettings::*list);
