#pragma once

#include "SettingsPage.h"

// The actions behind the right and the left swipe of a conversation row.
class SwipeActionsView : public SettingsPage
{
    Q_OBJECT
public:
    explicit SwipeActionsView(MailStore &store, QWidget *parent = nullptr);
};
