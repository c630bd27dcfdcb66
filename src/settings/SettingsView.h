#pragma once

#include "SettingsPage.h"

class MasterStore;
class NavigationRow;

// The settings window's root page: the "General" section, the "Per account" section and the
// own-account deletion section.
class SettingsView : public SettingsPage
{
    Q_OBJECT
public:
    SettingsView(MailStore &store, MasterStore &master, QWidget *parent = nullptr);

private:
    NavigationRow *addLink(class SettingsSection *section, const QString &title, const QString &objectName,
                           std::function<SettingsPage *()> page);
};
