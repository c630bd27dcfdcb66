#pragma once

#include "SettingsPage.h"

class SettingsSection;

// One account's own labels, each marked when it notifies or is hidden from the sidebar, each
// opening its label page.
class LabelsSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    LabelsSettingsView(MailStore &store, const QString &email, QWidget *parent = nullptr);

protected:
    void rebuild() override;

private:
    QString m_email;
    SettingsSection *m_section;
    QStringList m_shownIDs;
    QStringList m_shownNames;
};
