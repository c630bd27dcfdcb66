/*
 * Builds two switches for one label, each bound to a different list of label ids in the account's
 * settings. They are independent: a label can be hidden from the sidebar and still notify.
 */
#include "LabelSettingsView.h"

#include "SettingsSection.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"

LabelSettingsView::LabelSettingsView(MailStore &store, const QString &email, const MailLabel &label, QWidget *parent)
    : SettingsPage(store, label.name, parent)
{
    setObjectName(QStringLiteral("label-page"));
    SettingsSection *sidebar = addSection();
    auto *show = new ToggleRow(tr("Show in sidebar"), sidebar);
    show->toggle()->setObjectName(QStringLiteral("show-in-sidebar"));
    // hiddenLabels names the labels that are not shown, the opposite of what this switch says,
    // hence true as the last argument here and false for notifyLabels below.
    show->bind(labelToggleBinding(label.id, accountSettingBinding(store, email, &AccountSettings::hiddenLabels), true));
    sidebar->addRow(show);

    SettingsSection *notify = addSection({}, tr("Notify for new unread mail with this label, even if it skips the Inbox."));
    auto *notifies = new ToggleRow(tr("Label notifications"), notify);
    notifies->toggle()->setObjectName(QStringLiteral("label-notifications"));
    notifies->bind(labelToggleBinding(label.id, accountSettingBinding(store, email, &AccountSettings::notifyLabels), false));
    notify->addRow(notifies);
    track([show, notifies] {
        show->refresh();
        notifies->refresh();
    });
}
