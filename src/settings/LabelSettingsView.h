#pragma once

#include "SettingsPage.h"
#include "model/MailLabel.h"

// One label of one account: whether it shows in the sidebar and whether its new unread mail
// notifies. The page keeps the label it was opened with and writes the two lists by its id.
class LabelSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    LabelSettingsView(MailStore &store, const QString &email, const MailLabel &label, QWidget *parent = nullptr);
};
