#pragma once

#include "SettingsPage.h"

// How the inbox is arranged into sections.
class InboxTypeView : public SettingsPage
{
    Q_OBJECT
public:
    explicit InboxTypeView(MailStore &store, QWidget *parent = nullptr);
};
