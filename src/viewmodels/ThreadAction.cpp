/*
 * Turns an action into at most one store call. Label actions give modifyLabels the labels to add
 * first and those to remove second. Store calls that produce a task hand it to startInBackground
 * with a short name, so no result comes back to the caller.
 */
#include "ThreadAction.h"

#include "store/BackgroundTask.h"
#include "store/MailStore.h"

void performThreadAction(MailStore &store, ThreadAction action, const ThreadSummary &thread, const QString &labelID)
{
    const QString unread = QStringLiteral("UNREAD");
    const QString starred = QStringLiteral("STARRED");
    switch (action) {
    case ThreadAction::MarkRead:
        startInBackground(store.modifyLabels(thread, {}, {unread}), QStringLiteral("mark read"));
        break;
    case ThreadAction::MarkUnread:
        startInBackground(store.modifyLabels(thread, {unread}, {}), QStringLiteral("mark unread"));
        break;
    case ThreadAction::Star:
        startInBackground(store.modifyLabels(thread, {starred}, {}), QStringLiteral("star"));
        break;
    case ThreadAction::RemoveStar:
        startInBackground(store.modifyLabels(thread, {}, {starred}), QStringLiteral("remove star"));
        break;
    case ThreadAction::Archive:
        startInBackground(store.modifyLabels(thread, {}, {QStringLiteral("INBOX")}), QStringLiteral("archive"));
        break;
    case ThreadAction::Trash:
        startInBackground(store.trashThread(thread), QStringLiteral("trash"));
        break;
    // No task to start here: this only records the thread.
    case ThreadAction::Snooze:
        store.setSnoozing(thread);
        break;
    case ThreadAction::Unsnooze:
        // An empty time in place of a date is what ends the snooze.
        startInBackground(store.snoozeThread(thread, std::nullopt), QStringLiteral("unsnooze"));
        break;
    // Listed although empty: without a default case, a compiler can warn when a new action is not
    // handled.
    case ThreadAction::MoveTo:
        break;
    case ThreadAction::MoveToLabel:
        startInBackground(store.moveThread(thread, labelID), QStringLiteral("move"));
        break;
    }
}
