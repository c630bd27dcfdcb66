/*
 * Turns one conversation's label ids and the store's current state into an ordered list of menu
 * entries. threadMenuEntries picks the actions, movableLabels filters the account's labels for the
 * submenu, and entry fills in each value. Nothing is kept between calls, so a change in labels or
 * snooze state shows only in a newly built list.
 */
#include "ThreadMenuModel.h"

#include "model/UIStrings.h"
#include "store/MailStore.h"

bool isMovableLabel(const MailLabel &label)
{
    return label.type == QLatin1String("user") && label.name != QLatin1String("Zorvelmail Snoozed") && !label.hidden;
}

QList<MailLabel> movableLabels(const QHash<QString, QList<MailLabel>> &labels, const QString &account)
{
    QList<MailLabel> out;
    // An account missing from the hash yields an empty list, so the result is empty too.
    for (const MailLabel &label : labels.value(account)) {
        if (isMovableLabel(label))
            out.append(label);
    }
    return out;
}

namespace {

ThreadMenuEntry entry(ThreadAction action, const char *key, const QString &icon, bool destructive = false,
                      const QList<MailLabel> &labels = {})
{
    // The one key serves as identifier and text lookup, so changing it affects both.
    return ThreadMenuEntry{action, QString::fromLatin1(key), UIStrings::text(key), icon, destructive, labels};
}

} // namespace

QList<ThreadMenuEntry> threadMenuEntries(const MailStore &store, const ThreadSummary &thread)
{
    const bool unread = thread.labelIDs.contains(QStringLiteral("UNREAD"));
    const bool starred = thread.labelIDs.contains(QStringLiteral("STARRED"));
    const QString envelope = QStringLiteral("envelope.badge");
    const QString star = QStringLiteral("star");
    QList<ThreadMenuEntry> entries;
    entries.append(unread ? entry(ThreadAction::MarkRead, "action.markRead", envelope)
                          : entry(ThreadAction::MarkUnread, "action.markUnread", envelope));
    entries.append(starred ? entry(ThreadAction::RemoveStar, "action.removeStar", star)
                           : entry(ThreadAction::Star, "action.star", star));
    if (thread.labelIDs.contains(QStringLiteral("INBOX")))
        entries.append(entry(ThreadAction::Archive, "action.archive", QStringLiteral("archivebox")));
    // The snooze check comes first, so a snoozed row that has a messageID still gets Unsnooze.
    if (store.snoozedUntil(thread))
        entries.append(entry(ThreadAction::Unsnooze, "action.unsnooze", QStringLiteral("clock.badge.xmark")));
    else if (!thread.messageID)
        entries.append(entry(ThreadAction::Snooze, "action.snooze", QStringLiteral("clock")));
    const QList<MailLabel> labels = movableLabels(store.labels(), thread.account);
    if (!labels.isEmpty())
        entries.append(entry(ThreadAction::MoveTo, "action.moveTo", QStringLiteral("folder"), false, labels));
    // Added unconditionally: a read, unstarred, unsnoozed row with a messageID, outside the inbox
    // and without movable labels, gets three entries.
    entries.append(entry(ThreadAction::Trash, "action.trash", QStringLiteral("trash"), true));
    return entries;
}
