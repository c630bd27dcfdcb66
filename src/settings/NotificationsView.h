#pragma once

#include "SettingsPage.h"

// How new mail of one account is announced here: the mode, which inbox categories notify (while
// inbox tabs are on), and the sound.
class NotificationsView : public SettingsPage
{
    Q_OBJECT
public:
    NotificationsView(MailStore &store, const QString &email, QWidget *parent = nullptr);
};
