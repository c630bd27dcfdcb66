#pragma once

#include "SettingsPage.h"

// Where web links from messages open.
class DefaultAppsView : public SettingsPage
{
    Q_OBJECT
public:
    explicit DefaultAppsView(MailStore &store, QWidget *parent = nullptr);
};
