#pragma once

#include "SettingsPage.h"

// The morning and evening times and the first day of the weekend that the snooze presets use.
class SnoozeSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    explicit SnoozeSettingsView(MailStore &store, QWidget *parent = nullptr);
};
