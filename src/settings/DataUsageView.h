#pragma once

#include "SettingsPage.h"

class SettingsSection;
class TextRow;

// Each account's days of mail to sync (each row opens its sync page), the size of the cached
// data, measured each time the page is shown and after clearing, and the button that clears it.
class DataUsageView : public SettingsPage
{
    Q_OBJECT
public:
    explicit DataUsageView(MailStore &store, QWidget *parent = nullptr);

    qint64 size() const { return m_size; }
    void refreshSize();
    void clearCache();

protected:
    void rebuild() override;
    void shown() override;

private:
    SettingsSection *m_accounts;
    QStringList m_shownAccounts;
    TextRow *m_sizeRow;
    qint64 m_size = 0;
};
