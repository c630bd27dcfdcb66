#pragma once

// Conversation-list rows built from Gmail's answers, and which messages of an opened
// conversation are shown expanded.
#include "model/MessageDetail.h"
#include "model/ThreadSummary.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

struct APIMessage;
struct APIThread;

// One row per conversation: subject of the first message, snippet and date of the last, every
// sender, the union of the messages' labels. Nothing for a conversation without messages.
std::optional<ThreadSummary> summaryFromThread(const APIThread &thread, const QString &account);
// One row per message (the message-mode list).
ThreadSummary summaryFromMessage(const APIMessage &message, const QString &account);
// Unread or draft messages plus the last one: the ones the reading pane shows expanded. Not the
// order in which bodies load.
QSet<QString> expandedMessageIDs(const QList<MessageDetail> &messages);
