/*
 * Shows one row per account with its sync period, and the size of the cached data with a button to
 * clear it. rebuild() brings the account rows in line with the store, while refreshSize() measures
 * the disk; the constructor runs both once the rows they write to exist. The size is measured
 * again in shown() and after clearing, not in rebuild().
 */
#include "DataUsageView.h"

#include "ButtonRow.h"
#include "NavigationRow.h"
#include "SettingsSection.h"
#include "SyncSettingsView.h"
#include "TextRow.h"
#include "model/CacheFolder.h"
#include "store/MailStore.h"
#include "viewmodels/ByteCount.h"
#include "viewmodels/SettingTitles.h"

#include <QVBoxLayout>

DataUsageView::DataUsageView(MailStore &store, QWidget *parent)
    : SettingsPage(store, tr("Data usage"), parent)
    , m_accounts(addSection(tr("Days of mail to sync"),
                            tr("Only mail from this period is loaded and refreshed automatically. Older mail loads when "
                               "you click Load older mail or search.")))
{
    setObjectName(QStringLiteral("data-usage-page"));
    SettingsSection *cache
        = addSection({}, tr("Removes cached conversation lists and downloaded attachments. Accounts and settings are kept."));
    m_sizeRow = new TextRow(tr("Cached data"), QString(), cache);
    m_sizeRow->setObjectName(QStringLiteral("cached-data"));
    cache->addRow(m_sizeRow);
    auto *clear = new ButtonRow(tr("Clear Cache"), true, cache);
    clear->setObjectName(QStringLiteral("clear-cache"));
    connect(clear, &ButtonRow::activated, this, &DataUsageView::clearCache);
    cache->addRow(clear);
    rebuild();
    refreshSize();
}

void DataUsageView::refreshSize()
{
    // The size covers both the store's cache path and the attachments directory.
    m_size = diskUsage(store().cache().path(), attachmentsDirectory());
    m_sizeRow->setValue(ByteCount::text(m_size));
}

void DataUsageView::clearCache()
{
    store().clearListCache();
    refreshSize();
}

void DataUsageView::shown()
{
    refreshSize();
}

void DataUsageView::rebuild()
{
    QStringList emails;
    for (const MailAccount &a : store().accounts())
        emails.append(a.email);
    // Rows are recreated only when the addresses or their order differ from the last build;
    // otherwise the existing rows stay and just their values are updated below.
    if (emails != m_shownAccounts) {
        m_shownAccounts = emails;
        m_accounts->clearRows();
        for (const QString &email : std::as_const(emails)) {
            auto *row = new NavigationRow(email, m_accounts);
            row->setObjectName(QStringLiteral("settings-sync"));
            MailStore *s = &store();
            // Each activation pushes a new page; the lambda holds its own copy of the address, so
            // it does not depend on the loop's list.
            connect(row, &NavigationRow::activated, this, [this, s, email] { push(new SyncSettingsView(*s, email)); });
            m_accounts->addRow(row);
        }
    }
    for (int i = 0; i < m_accounts->rows()->count(); ++i) {
        auto *row = qobject_cast<NavigationRow *>(m_accounts->rows()->itemAt(i)->widget());
        // Row i is paired with address i, so the section's layout must hold the account rows first
        // and in the same order. isVisibleTo() also accepts rows of a page not yet on screen, as
        // when the constructor calls this, where isVisible() would be false. The size check guards
        // emails.at(i).
        if (row && row->isVisibleTo(m_accounts) && i < emails.size())
            row->setValue(syncDaysTitle(store().accountSettings(emails.at(i)).syncDays));
    }
}
