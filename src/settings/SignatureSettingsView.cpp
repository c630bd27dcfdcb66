/*
 * Shows one account's signatures in two sections that follow the store by different routes. The
 * mobile signature's toggle and editor are bound to the account settings and refreshed through
 * track, at once on a store change. The Gmail rows are remade in rebuild, which the base class
 * queues after such a change, and only when the alias list differs.
 */
#include "SignatureSettingsView.h"

#include "SettingsSection.h"
#include "SignatureRow.h"
#include "TextEditorRow.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"
#include "store/MailStore.h"

#include <QVBoxLayout>
#include <QPlainTextEdit>

SignatureSettingsView::SignatureSettingsView(MailStore &store, const QString &email, QWidget *parent)
    : SettingsPage(store, tr("Signature settings"), parent)
    , m_email(email)
    , m_gmail(addSection(tr("Gmail signature"), tr("Synced from Gmail settings on the web. Edit it in Gmail to change it here.")))
{
    setObjectName(QStringLiteral("signatures-page"));
    m_gmail->setObjectName(QStringLiteral("gmail-signatures"));
    MailStore *s = &store;
    SettingsSection *mobile = addSection({}, tr("Replaces the Gmail signature on mail sent from this device."));
    auto *use = new ToggleRow(tr("Use mobile signature"), mobile);
    use->toggle()->setObjectName(QStringLiteral("use-mobile-signature"));
    use->bind(accountSettingBinding(store, email, &AccountSettings::useMobileSignature));
    mobile->addRow(use);
    auto *editor = new TextEditorRow(mobile);
    editor->editor()->setObjectName(QStringLiteral("mobile-signature"));
    editor->editor()->setAccessibleName(tr("Mobile signature"));
    editor->bind(accountSettingBinding(store, email, &AccountSettings::mobileSignature));
    mobile->addRow(editor);
    track([s, email, use, editor] {
        use->refresh();
        editor->refresh();
        // Only the visibility changes, so turning the toggle off keeps the stored text.
        editor->setVisible(s->accountSettings(email).useMobileSignature);
    });
    // The base class queues rebuild only after a store signal, so the first rows are made here.
    rebuild();
}

void SignatureSettingsView::rebuild()
{
    // An account without an entry gives an empty list, which matches the initial m_shown and
    // leaves the section without rows.
    const QList<SendAsAlias> aliases = store().aliases().value(m_email);
    // Rebuilding starts the web views again: only a changed list does.
    if (aliases == m_shown && m_gmail->rows()->count() == aliases.size())
        return;
    m_shown = aliases;
    m_gmail->clearRows();
    for (const SendAsAlias &alias : aliases)
        m_gmail->addRow(new SignatureRow(alias, store().linkOpener(), m_gmail));
}
