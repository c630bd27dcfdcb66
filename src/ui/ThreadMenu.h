#pragma once

#include "model/ThreadSummary.h"

class MailStore;
class QMenu;

// The actions on one conversation row, shown behind the reading pane's More button and in the
// list's context menu: read and star toggles, Archive, Snooze or Unsnooze, Move to (a submenu of
// the movable labels) and Trash. Entries are computed when the menu is filled.
class ThreadMenu
{
public:
    // Appends the entries for `thread` to `menu`. Each choice starts its store operation and
    // returns; Snooze sets the store's snoozing thread, which opens the snooze sheet.
    static void fill(QMenu *menu, MailStore &store, const ThreadSummary &thread);
};
