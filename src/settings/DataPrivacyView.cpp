/*
 * Builds the whole page in its constructor: a switch bound to an app setting, which the page
 * refreshes through its tracked callback, and a button that opens the policy.
 */
#include "DataPrivacyView.h"

#include "ButtonRow.h"
#include "ServiceLinks.h"
#include "SettingsSection.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"

DataPrivacyView::DataPrivacyView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Data privacy"), parent)
{
    setObjectName(QStringLiteral("data-privacy-page"));
    SettingsSection *images = addSection(
        {}, tr("Remote images can tell senders when you open a message. When on, click Show images in a message to load them."));
    auto *ask = new ToggleRow(tr("Ask before displaying external images"), images);
    ask->toggle()->setObjectName(QStringLiteral("ask-images"));
    ask->bind(appSettingBinding(store, &AppSettings::askBeforeExternalImages));
    images->addRow(ask);
    track([ask] { ask->refresh(); });

    SettingsSection *links = addSection();
    auto *policy = new ButtonRow(tr("Privacy Policy"), false, links);
    // The lambda keeps the store's address, so the store must outlive the page. The policy is
    // looked up at each click, not when the page is built.
    MailStore *s = &store;
    connect(policy, &ButtonRow::activated, this, [s] { ServiceLinks::open(ServiceLinks::privacyPolicy(*s)); });
    links->addRow(policy);
}
