/*
 * Builds one section of rows in the constructor: the version as text, then buttons that check for
 * updates and open two web pages. Each button acts through a lambda tied to the page, so its
 * connection ends when the page is destroyed.
 */
#include "AboutView.h"

#include "ButtonRow.h"
#include "ServiceLinks.h"
#include "SettingsSection.h"
#include "TextRow.h"
#include "ui/UpdateDialog.h"
#include "viewmodels/AppVersion.h"

AboutView::AboutView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("About Zorvel Mail"), parent)
{
    setObjectName(QStringLiteral("about-page"));
    MailStore *s = &store;
    SettingsSection *section = addSection();
    auto *version = new TextRow(tr("Version"), versionText(), section);
    version->setObjectName(QStringLiteral("about-version"));
    section->addRow(version);
    auto *check = new ButtonRow(tr("Check for Updates…"), false, section);
    check->setObjectName(QStringLiteral("about-check-updates"));
    connect(check, &ButtonRow::activated, this, [] { UpdateDialog::checkForUpdates(); });
    section->addRow(check);
    auto *website = new ButtonRow(tr("Website"), false, section);
    // The address is worked out from the store at each click, not when the page is built, so the
    // store has to outlive the page.
    connect(website, &ButtonRow::activated, this, [s] { ServiceLinks::open(ServiceLinks::website(*s)); });
    section->addRow(website);
    auto *policy = new ButtonRow(tr("Privacy Policy"), false, section);
    connect(policy, &ButtonRow::activated, this, [s] { ServiceLinks::open(ServiceLinks::privacyPolicy(*s)); });
    section->addRow(policy);
}
