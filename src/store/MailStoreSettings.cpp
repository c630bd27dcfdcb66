// Applying app and account settings: save, then bring lists, appearance, badge and relay in line.
#include "MailStore.h"

#include "AppearanceSink.h"
#include "BackgroundTask.h"
#include "ListFileWriter.h"
#include "StoreLog.h"
#include "model/LabelIDs.h"

#include <QTimer>

namespace {

// Search keys whose label starts with this text count as sections of the inbox, not as searches of
// their own.
const QString sectionPrefix = QStringLiteral("?in:inbox");

// Starts `start` once the current operation has finished, as a task of its own.
template<class F>
void later(MailStore *store, F start)
{
    // The store is the timer's context object, so the callback is dropped if the store is
    // destroyed before the event loop gets to it.
    QTimer::singleShot(0, store, std::move(start));
}

QHash<ListKey, Page> keepPages(const QHash<ListKey, Page> &pages, const std::function<bool(const ListKey &)> &keep)
{
    QHash<ListKey, Page> kept;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        if (keep(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// True for searches that do not belong to the inbox sections. Their pages survive a change of the
// inbox layout.
bool isOtherSearch(const ListKey &key)
{
    return key.isSearch() && !key.label.startsWith(sectionPrefix);
}

// Loads the sections one after another. The pointer is checked after each wait because the store
// can be destroyed meanwhile; the key list is a copy and stays valid.
QCoro::Task<void> loadSections(QPointer<MailStore> store, QString email)
{
    if (!store)
        co_return;
    const QList<ListKey> keys = store->sectionKeys(email);
    for (const ListKey &key : keys) {
        co_await store->loadList(key);
        if (!store)
            co_return;
    }
}

// The inbox comes first, then its sections. No check is needed between the two, as loadSections()
// starts with one.
QCoro::Task<void> reloadAccountLists(QPointer<MailStore> store, QString email)
{
    if (!store)
        co_return;
    // A named key: g++ 12 destroys an aggregate temporary in an awaited call twice.
    const ListKey inbox{email, LabelID::inbox};
    co_await store->loadList(inbox);
    co_await loadSections(store, email);
}

// Finishes one account before the next: its lists, then its relay settings. The relay needs them
// because relayPrefs() picks the categories by the inbox tabs setting.
QCoro::Task<void> reloadAllListsThenPrefs(QPointer<MailStore> store)
{
    if (!store)
        co_return;
    const QList<MailAccount> accounts = store->accounts();
    for (const MailAccount &account : accounts) {
        co_await reloadAccountLists(store, account.email);
        if (!store)
            co_return;
        co_await store->pushRelaySettings(account.email);
        if (!store)
            co_return;
    }
}

// Lists are left alone here; this serves changes that concern only the relay, such as the badge.
QCoro::Task<void> pushAllRelaySettings(QPointer<MailStore> store)
{
    if (!store)
        co_return;
    const QList<MailAccount> accounts = store->accounts();
    for (const MailAccount &account : accounts) {
        co_await store->pushRelaySettings(account.email);
        if (!store)
            co_return;
    }
}

QCoro::Task<void> reloadInboxes(QPointer<MailStore> store)
{
    if (!store)
        co_return;
    const QList<MailAccount> accounts = store->accounts();
    for (const MailAccount &account : accounts) {
        const ListKey inbox{account.email, LabelID::inbox};
        co_await store->loadList(inbox);
        if (!store)
            co_return;
    }
}

QCoro::Task<void> reloadAllSections(QPointer<MailStore> store)
{
    if (!store)
        co_return;
    const QList<MailAccount> accounts = store->accounts();
    for (const MailAccount &account : accounts) {
        co_await loadSections(store, account.email);
        if (!store)
            co_return;
    }
}

// Covers the lists of the selected mailbox, or of the unified one if none is selected.
QCoro::Task<void> loadMissingLists(QPointer<MailStore> store)
{
    if (!store)
        co_return;
    const QList<ListKey> keys = store->loadKeys(store->selectedMailbox().value_or(Mailbox::unified()));
    for (const ListKey &key : keys) {
        // Asked again before each load, so a page that arrived during an earlier wait is not
        // fetched a second time.
        if (store->pages().contains(key))
            continue;
        co_await store->loadList(key);
        if (!store)
            co_return;
    }
}

// Runs from the event loop, when the store may already be gone; then it does nothing.
QCoro::Task<void> pushRelaySettingsOf(QPointer<MailStore> store, QString email)
{
    if (store)
        co_await store->pushRelaySettings(email);
}

AppearanceMode appearanceOf(AppSettings::Theme theme)
{
    switch (theme) {
    case AppSettings::Theme::system: return AppearanceMode::System;
    case AppSettings::Theme::light: return AppearanceMode::Light;
    case AppSettings::Theme::dark: return AppearanceMode::Dark;
    }
    // Reached only for a value outside the enumerators.
    return AppearanceMode::System;
}

} // namespace

void MailStore::purgeListFiles(const QString &email) const
{
    // Cancel before deleting, so that a write still waiting cannot bring a deleted file back.
    m_listFiles->cancel(email + QStringLiteral("/list-"));
    m_cache.purgeCache(email + QStringLiteral("/list-"));
}

// Applies the edit, then compares old and new field by field. Each difference starts its own
// follow-up work, so one edit can set off several. The reloads and relay calls are put off to the
// event loop, while the tables, the settings file and the badge are dealt with before this
// returns.
void MailStore::updateSettings(const std::function<void(AppSettings &)> &edit)
{
    const AppSettings old = m_settings;
    mutateSettings([&](AppSettings &s) { edit(s); });
    // An edit that changes nothing writes no file and starts no reload.
    if (m_settings == old)
        return;
    m_cache.writeCacheFile(m_settings, QStringLiteral("settings"));
    const QPointer<MailStore> self(this);

    // A fetch begun under the old list mode must not store rows into the new one.
    if (m_settings.inboxTabs != old.inboxTabs) {
        setListGeneration(m_lists.listGeneration() + 1);
        // Inbox and section pages go, along with those of other labels; only searches outside the
        // inbox stay.
        setPages(keepPages(m_lists.pages(), isOtherSearch));
        for (const MailAccount &account : std::as_const(m_accounts))
            purgeListFiles(account.email);
        later(this, [self] { startInBackground(reloadAllListsThenPrefs(self), QStringLiteral("reload after inbox tabs")); });
    }
    if (m_settings.theme != old.theme && m_appearance)
        m_appearance->setAppearance(appearanceOf(m_settings.theme));
    if (m_settings.badge != old.badge) {
        // Passing 0 when the badge is switched off clears a number that is still showing. The
        // relay is told as well, because its preferences carry the same choice.
        setDockBadge(m_settings.badge ? totalInboxUnread() : 0);
        later(this, [self] { startInBackground(pushAllRelaySettings(self), QStringLiteral("relay prefs after badge")); });
    }
    if (m_settings.conversationView != old.conversationView) {
        setListGeneration(m_lists.listGeneration() + 1);
        // Here search pages stay, inbox sections included. Pages of all other labels are dropped,
        // while the reload queued below covers just the inboxes.
        setPages(keepPages(m_lists.pages(), [](const ListKey &key) { return key.isSearch(); }));
        for (const MailAccount &account : std::as_const(m_accounts))
            purgeListFiles(account.email);
        later(this, [self] { startInBackground(reloadInboxes(self), QStringLiteral("reload after conversation view")); });
    }
    // No page or file is dropped for this change; only the sections of the new type are loaded.
    if (m_settings.inboxType != old.inboxType)
        later(this, [self] { startInBackground(reloadAllSections(self), QStringLiteral("reload after inbox type")); });
}

void MailStore::updateAccountSettings(const QString &email, const std::function<void(AccountSettings &)> &edit)
{
    // A settings view still bound to a removed account must not bring its entry and files back.
    if (!hasAccount(email))
        return;
    const AccountSettings old = accountSettings(email);
    // The edit works on a copy, so the table and the file stay untouched when nothing has changed.
    AccountSettings now = old;
    edit(now);
    if (now == old)
        return;
    mutateAccountSettings([&](QHash<QString, AccountSettings> &all) { all.insert(email, now); });
    m_cache.writeCacheFile(now, email + QStringLiteral("/settings"));
    const QPointer<MailStore> self(this);

    if (now.syncDays != old.syncDays || now.hiddenInboxCategories != old.hiddenInboxCategories) {
        setListGeneration(m_lists.listGeneration() + 1);
        // Keeps the pages of other accounts and this account's searches outside the inbox. The
        // account's inbox, sections and other labels are dropped, since they were loaded under the
        // old settings.
        setPages(keepPages(m_lists.pages(), [&](const ListKey &key) { return key.account != email || isOtherSearch(key); }));
        purgeListFiles(email);
        later(this, [self, email] { startInBackground(reloadAccountLists(self, email), QStringLiteral("reload after account settings")); });
    }
    // Independent of the block above: an edit that touches both groups queues a reload and a relay
    // update as separate tasks.
    if (now.notify != old.notify || now.sound != old.sound || now.mutedCategories != old.mutedCategories
        || now.notifyLabels != old.notifyLabels)
        later(this, [self, email] { startInBackground(pushRelaySettingsOf(self, email), QStringLiteral("relay prefs of ") + email); });
}

// Deletes the list files of the current accounts and the attachments folder, then reloads what the
// selected mailbox lacks.
void MailStore::clearListCache()
{
    for (const MailAccount &account : std::as_const(m_accounts))
        purgeListFiles(account.email);
    removeFolder(attachmentsDirectory());
    // Inbox pages stay in memory for every account although their files are gone.
    // loadMissingLists() skips pages that are present, so these inboxes are not fetched again by
    // it.
    setPages(keepPages(m_lists.pages(), [](const ListKey &key) { return key.label == LabelID::inbox; }));
    const QPointer<MailStore> self(this);
    later(this, [self] { startInBackground(loadMissingLists(self), QStringLiteral("reload after clearing the cache")); });
}
