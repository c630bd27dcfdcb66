#pragma once

#include "SettingsPage.h"
#include "model/SendAsAlias.h"

class SettingsSection;

// One account's Gmail signatures, read-only, one per send-as identity, and the signature of this
// device's own that replaces them when switched on.
class SignatureSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    SignatureSettingsView(MailStore &store, const QString &email, QWidget *parent = nullptr);

protected:
    void rebuild() override;

private:
    QString m_email;
    SettingsSection *m_gmail;
    QList<SendAsAlias> m_shown;
};
