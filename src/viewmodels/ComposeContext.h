#pragma once

#include "model/MessageDetail.h"
#include "model/ThreadSummary.h"

#include <QString>
#include <QUuid>

#include <optional>

// How a view asks for a compose window. Every request carries a new id, so a second request for
// the same message opens a fresh window with fresh state.
struct ComposeContext
{
    // `new` is a keyword in C++: the first case is newMessage.
    enum class Kind { newMessage, reply, replyAll, forward, draft };

    Kind kind = Kind::newMessage;
    std::optional<QString> account; // the account the window acts for
    std::optional<ThreadSummary> thread; // the conversation answered, forwarded from or holding the draft
    std::optional<MessageDetail> message; // the message answered or forwarded, or the draft itself
    QUuid id = QUuid::createUuid();

    // Identified by id alone.
    friend bool operator==(const ComposeContext &a, const ComposeContext &b) { return a.id == b.id; }
};
