#pragma once

#include "model/ListKey.h"
#include "model/Mailbox.h"

#include <QList>
#include <QString>

class MailStore;

// The conversation list's store work. Each call starts one task and returns at once; the task
// holds only the store, so it goes through all its keys even when the list that started it shows
// another mailbox or is gone. Keys are loaded one after another.
namespace ListLoading {

// Whether the refresh of a shown mailbox reloads `key`: never loaded, or a folder or label page
// older than 60 seconds (a stale mark counts as old); inbox and search pages are left to the
// refresh policy and to the search itself.
bool needsRefresh(const MailStore &store, const ListKey &key);

// The refresh of a mailbox just shown: its snoozes first when it is the snoozed label, then each of
// `keys` that needsRefresh() when the task reaches it.
void refreshMailbox(MailStore &store, const Mailbox &mailbox, QList<ListKey> keys);

// Plain reloads of `keys` (a submitted search).
void reload(MailStore &store, QList<ListKey> keys);

// The next page of each key (the last row came into view).
void loadMore(MailStore &store, QList<ListKey> keys);

// Older mail for each key that can still load older mail when the task reaches it.
void loadOlder(MailStore &store, QList<ListKey> keys);

} // namespace ListLoading
