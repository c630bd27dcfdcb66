#pragma once

#include "model/ThreadSummary.h"

#include <QString>

class MailStore;

// One thing a person can do to a conversation row from a swipe or the thread menu.
enum class ThreadAction {
    MarkRead,
    MarkUnread,
    Star,
    RemoveStar,
    Archive,
    Trash,
    Snooze,   // opens the snooze sheet (the store's snoozing state)
    Unsnooze,
    MoveTo,   // opens the list's move-to sheet: the caller's own state
    MoveToLabel,
};

// Starts the store operation of `action` and returns at once; nobody waits for it, and its
// failure is the store's to report. Snooze sets the store's snoozing thread synchronously.
// MoveTo does nothing here (the caller opens its sheet); MoveToLabel moves to `labelID`.
void performThreadAction(MailStore &store, ThreadAction action, const ThreadSummary &thread,
                         const QString &labelID = {});
