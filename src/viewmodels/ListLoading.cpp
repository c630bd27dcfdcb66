/*
 * Runs list loads as background coroutines. The entry points hand their keys and a mode to
 * loadKeys(), which awaits one load before it looks at the next key; the mode decides which test
 * precedes a load and which flags loadList() gets.
 */
#include "ListLoading.h"

#include "model/Clock.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"

#include <QPointer>

namespace {

const QString snoozedLabelName = QStringLiteral("Zorvelmail Snoozed");

enum class Mode { Refresh, Reload, More, Older };

// Parameters are taken by value because the coroutine outlives the call that started it:
// references to the caller's keys would dangle after the first suspension.
QCoro::Task<void> loadKeys(
    QPointer<MailStore> store, std::optional<QString> snoozeAccount, QList<ListKey> keys, Mode mode)
{
    if (store && snoozeAccount)
        co_await store->refreshSnoozes(*snoozeAccount);
    for (const ListKey &key : keys) {
        // The store can be destroyed during a co_await, which turns the QPointer null, so it is
        // tested again before each key.
        if (!store)
            co_return;
        // Each key is judged when the task reaches it: earlier keys may have changed the pages.
        switch (mode) {
        case Mode::Refresh:
            if (ListLoading::needsRefresh(*store, key))
                co_await store->loadList(key, false, false);
            break;
        case Mode::Reload:
            co_await store->loadList(key, false, false);
            break;
        case Mode::More:
            co_await store->loadList(key, true, false);
            break;
        case Mode::Older:
            if (store->canLoadOlder(key))
                co_await store->loadList(key, false, true);
            break;
        }
    }
}

} // namespace

bool ListLoading::needsRefresh(const MailStore &store, const ListKey &key)
{
    const auto page = store.pages().constFind(key);
    // Tested before the inbox and search exception, so those pages are still loaded when they have
    // never been refreshed.
    if (page == store.pages().constEnd() || !page->refreshed)
        return true;
    if (key.label == QLatin1String("INBOX") || key.isSearch())
        return false;
    // The limit is exclusive: a page refreshed exactly 60 seconds ago is kept, one of 61 seconds
    // is reloaded.
    return store.clock().now().secondsSince(*page->refreshed) > 60.0;
}

void ListLoading::refreshMailbox(MailStore &store, const Mailbox &mailbox, QList<ListKey> keys)
{
    // Stays empty unless the mailbox's label carries the snoozed name, and loadKeys() then skips
    // the snooze refresh.
    std::optional<QString> snoozeAccount;
    if (mailbox.kind() == Mailbox::Kind::label) {
        for (const MailLabel &l : store.labels().value(mailbox.account())) {
            if (l.id == mailbox.labelID() && l.name == snoozedLabelName)
                snoozeAccount = mailbox.account();
        }
    }
    startInBackground(loadKeys(&store, snoozeAccount, std::move(keys), Mode::Refresh), QStringLiteral("list refresh"));
}

void ListLoading::reload(MailStore &store, QList<ListKey> keys)
{
    startInBackground(loadKeys(&store, std::nullopt, std::move(keys), Mode::Reload), QStringLiteral("search"));
}

void ListLoading::loadMore(MailStore &store, QList<ListKey> keys)
{
    startInBackground(loadKeys(&store, std::nullopt, std::move(keys), Mode::More), QStringLiteral("load more"));
}

void ListLoading::loadOlder(MailStore &store, QList<ListKey> keys)
{
    startInBackground(loadKeys(&store, std::nullopt, std::move(keys), Mode::Older), QStringLiteral("load older"));
}
