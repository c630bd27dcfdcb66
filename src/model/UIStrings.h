#pragma once

#include <QString>

// Short texts shared by the lists, rows, bulk bar, swipe actions, thread menu and reading pane.
// Each is looked up once in the "UIStrings" translation context (entry = English text + key as
// disambiguation) and kept for the rest of the process.
namespace UIStrings {

QString searchPlaceholder(); // "inbox.search.placeholder"
QString searchClear(); // "inbox.search.clear"
QString compose(); // "inbox.compose"
QString sectionToday(); // "inbox.section.today"
QString sectionYesterday(); // "inbox.section.yesterday"
QString loadOlder(); // "inbox.loadOlder"
QString emptyAddAccount(); // "inbox.empty.addAccount"
QString empty(); // "inbox.empty"
QString select(); // "inbox.select"
QString selectDone(); // "inbox.select.done"
QString selectAll(); // "inbox.select.all"
QString selectNone(); // "inbox.select.none"
QString unknownSender(); // "thread.unknownSender"
QString noSubject(); // "thread.noSubject"
QString unread(); // "thread.unread"
QString archive(); // "action.archive"
QString deleteAction(); // "action.delete"
QString trash(); // "action.trash"
QString read(); // "action.read"
QString unreadAction(); // "action.unread"
QString markRead(); // "action.markRead"
QString markUnread(); // "action.markUnread"
QString star(); // "action.star"
QString removeStar(); // "action.removeStar"
QString moveTo(); // "action.moveTo"
QString snooze(); // "action.snooze"
QString unsnooze(); // "action.unsnooze"

// Any of the texts above by its dotted key; an unknown key gives an empty text.
QString text(const char *key);

// "<n> Selected"; looked up on every call (not kept), "%lld" in the format stands for the count.
QString selectedCount(qint64 count);

} // namespace UIStrings
