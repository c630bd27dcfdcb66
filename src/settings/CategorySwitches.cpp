/*
 * Builds the category switches and binds each to one shared list setting of the account. Each
 * category row also gives the page a refresh callback, while the first row has a fixed value and
 * needs none.
 */
#include "CategorySwitches.h"

#include "SettingsPage.h"
#include "SettingsSection.h"
#include "ToggleRow.h"
#include "ToggleSwitch.h"
#include "model/SystemLabels.h"
#include "viewmodels/SettingBinding.h"

#include <QCoreApplication>

void addCategorySwitches(SettingsPage *page, SettingsSection *section, MailStore &store, const QString &email,
                         QStringList AccountSettings::*list)
{
    auto *primary = new ToggleRow(QCoreApplication::translate("CategorySwitches", "Primary"), section);
    primary->toggle()->setObjectName(QStringLiteral("primary"));
    // A constant binding: it reads as on and ignores writes, so no setting stands behind this
    // switch.
    primary->bind({[] { return true; }, [](const bool &) { }});
    primary->toggle()->setEnabled(false);
    section->addRow(primary);
    const SettingBinding<QStringList> ids = accountSettingBinding(store, email, list);
    for (const QString &category : inboxCategories()) {
        // A category without a display name shows its id instead.
        auto *row = new ToggleRow(systemLabelNames().value(category, category), section);
        row->toggle()->setObjectName(category);
        row->bind(categoryToggleBinding(category, ids));
        section->addRow(row);
        page->track([row] { row->refresh(); });
    }
}
