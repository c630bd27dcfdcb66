#pragma once

#include "SettingsPage.h"

#include <QPointer>

#include <functional>

class NavigationRow;
class SettingsSection;

// Picks the account whose settings the next page edits: one row per account (its colour, its
// address, a value beside it) opening that account's page. With exactly one account it is that
// account's page itself, under that page's title.
class AccountChooser : public SettingsPage
{
    Q_OBJECT
public:
    using Value = std::function<QString(const QString &email)>;
    using Content = std::function<SettingsPage *(const QString &email)>;

    AccountChooser(MailStore &store, const QString &title, Value value, Content content, QWidget *parent = nullptr);

    // The page shown in place of the list while there is one account, or null.
    SettingsPage *embedded() const { return m_embedded; }

protected:
    void rebuild() override;

private:
    void refreshValues();

    QString m_chooserTitle;
    Value m_value;
    Content m_content;
    SettingsSection *m_section;
    QList<QPair<QString, NavigationRow *>> m_rows;
    QStringList m_shownAccounts;
    QPointer<SettingsPage> m_embedded;
    QString m_embeddedEmail;
};
