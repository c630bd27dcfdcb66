#pragma once

#include "SettingsPage.h"

// The version, the update check and the service's pages.
class AboutView : public SettingsPage
{
    Q_OBJECT
public:
    explicit AboutView(MailStore &store, QWidget *parent = nullptr);
};
