#pragma once

#include "SettingsPage.h"

// Links to the swipe and snooze pages, and the conversation view switch.
class InboxCustomizationsView : public SettingsPage
{
    Q_OBJECT
public:
    explicit InboxCustomizationsView(MailStore &store, QWidget *parent = nullptr);
};
