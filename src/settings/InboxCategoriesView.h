#pragma once

#include "SettingsPage.h"

// Which of Gmail's inbox categories appear in one account's inbox.
class InboxCategoriesView : public SettingsPage
{
    Q_OBJECT
public:
    InboxCategoriesView(MailStore &store, const QString &email, QWidget *parent = nullptr);
};
