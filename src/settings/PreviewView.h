#pragma once

#include "SettingsPage.h"

// How much of each message shows under the subject.
class PreviewView : public SettingsPage
{
    Q_OBJECT
public:
    explicit PreviewView(MailStore &store, QWidget *parent = nullptr);
};
