#pragma once

#include "SettingsPage.h"

// Whether remote images wait for the user, and the privacy policy.
class DataPrivacyView : public SettingsPage
{
    Q_OBJECT
public:
    explicit DataPrivacyView(MailStore &store, QWidget *parent = nullptr);
};
