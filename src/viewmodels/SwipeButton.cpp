/*
 * Decides which button a swipe offers on a conversation row, from the configured action and the
 * labels the row carries. Title, icon, tint and thread action are chosen together, so what the
 * button says matches what it triggers. The result is a snapshot: after the row's labels change,
 * it has to be asked for again.
 */
#include "SwipeButton.h"

#include "model/UIStrings.h"

std::optional<SwipeButton> swipeButton(AppSettings::SwipeAction action, const ThreadSummary &thread)
{
    using A = AppSettings::SwipeAction;
    switch (action) {
    case A::archive:
        // Without the INBOX label there is nothing to archive, so the row gets no button rather
        // than one without effect.
        if (!thread.labelIDs.contains(QStringLiteral("INBOX")))
            return std::nullopt;
        return SwipeButton{UIStrings::archive(), QStringLiteral("archivebox"), SwipeTint::Green, false,
                           ThreadAction::Archive};
    case A::trash:
        // The one button marked destructive; its tint stays None because the list colours such
        // buttons itself.
        return SwipeButton{UIStrings::deleteAction(), QStringLiteral("trash"), SwipeTint::None, true,
                           ThreadAction::Trash};
    case A::toggleRead:
        // The button offers the opposite of the present state: a row with UNREAD gets MarkRead,
        // one without it gets MarkUnread.
        if (thread.labelIDs.contains(QStringLiteral("UNREAD")))
            return SwipeButton{UIStrings::read(), QStringLiteral("envelope.open"), SwipeTint::Blue, false,
                               ThreadAction::MarkRead};
        return SwipeButton{UIStrings::unreadAction(), QStringLiteral("envelope.badge"), SwipeTint::Blue, false,
                           ThreadAction::MarkUnread};
    case A::moveTo:
        return SwipeButton{UIStrings::moveTo(), QStringLiteral("folder"), SwipeTint::Orange, false,
                           ThreadAction::MoveTo};
    case A::snooze:
        return SwipeButton{UIStrings::snooze(), QStringLiteral("clock"), SwipeTint::Indigo, false,
                           ThreadAction::Snooze};
    case A::none:
        return std::nullopt;
    }
    // Covers a value outside the enumerators, which yields no button, like none.
    return std::nullopt;
}
