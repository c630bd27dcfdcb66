#pragma once

#include "ThreadAction.h"
#include "model/AppSettings.h"
#include "model/ThreadSummary.h"

#include <QString>

#include <optional>

// The tint a swipe button is drawn in; the list maps it to a colour. None for the destructive
// trash button, which the list draws in its own destructive colour.
enum class SwipeTint { None, Green, Blue, Orange, Indigo };

// One swipe button of a conversation row, as plain data for the list's swipe controller.
struct SwipeButton
{
    QString title;
    QString icon; // symbol name ("archivebox"); the ui layer maps it to a themed icon
    SwipeTint tint = SwipeTint::None;
    bool destructive = false;
    ThreadAction action = ThreadAction::Trash;

    friend bool operator==(const SwipeButton &, const SwipeButton &) = default;
};

// The button for the configured action on this row, or none: archive only for a row in the
// inbox, nothing for the action none. Read and unread follow the row's labels now.
std::optional<SwipeButton> swipeButton(AppSettings::SwipeAction action, const ThreadSummary &thread);
