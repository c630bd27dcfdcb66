#pragma once

#include "SettingsPage.h"

// How many days of mail one account's lists load and refresh, on a slider with ten stops.
class SyncSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    SyncSettingsView(MailStore &store, const QString &email, QWidget *parent = nullptr);
};
