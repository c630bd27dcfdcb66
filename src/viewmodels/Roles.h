#pragma once

#include <Qt>

// Every list model's roles, in one place so delegates and tests name them alike.
namespace Roles {
enum : int {
    Id = Qt::UserRole + 1, // the row's stable key (QString)
    ObjectName,            // the row's accessibility identifier (QString)
    Thread,                // a conversation row's ThreadSummary
    AccountColor,          // QColor of the row's account; invalid when the store knows no such account
    DateText,              // the row's short date label (QString)
    SnoozeText,            // when the row is snoozed, its end as weekday and time (QString); else empty
    SectionTitle,          // the title of a section header row (QString); empty on other rows
    Detail,                // a row's second line (QString); empty when it has none
    NeedsSignIn,           // an account row whose Google grant must be renewed (bool)
    Initial,               // the letter of an account's placeholder photo (QString); may be empty
    RowShape,              // what a conversation list row's height depends on (int, RowShape flags)
};

// The flags of the RowShape role: a header row, or a conversation row that is unread and has a
// snippet. Cheap to read, so the list can lay out many rows without copying them.
namespace Shape {
enum : int { Header = 1, Unread = 2, Snippet = 4 };
}
} // namespace Roles
