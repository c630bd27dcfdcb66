/*
 * Flattens decoded Gmail threads and messages into list rows, and picks which messages of a
 * conversation to expand. Both row builders read headers through headerOf and turn absent optional
 * fields into empty values, so an incomplete answer still gives a row. No state is kept; where
 * first or last matters, it is the position in the given list, not the date.
 */
#include "ListRows.h"

#include "gmail/AddressList.h"
#include "gmail/ApiTypes.h"
#include "model/PlainText.h"
#include "model/LabelIDs.h"

namespace {

std::optional<QString> headerOf(const APIMessage &message, QStringView name)
{
    if (!message.payload)
        return std::nullopt;
    return message.payload->headerValue(name);
}

} // namespace

std::optional<ThreadSummary> summaryFromThread(const APIThread &thread, const QString &account)
{
    if (thread.messages.isEmpty())
        return std::nullopt;
    const APIMessage &first = thread.messages.first();
    const APIMessage &last = thread.messages.last();
    ThreadSummary row;
    row.account = account;
    row.threadID = thread.id;
    row.historyID = thread.historyId.value_or(QString());
    row.subject = headerOf(first, u"Subject").value_or(QString());
    row.snippet = applyHtmlEntities(last.snippet.value_or(QString()));
    QStringList senders;
    QSet<QString> seenLabels;
    // The set only answers whether a label was seen; the list keeps first-seen order. Messages
    // labelled INBOX, UNREAD and then INBOX, SENT give INBOX, UNREAD, SENT.
    for (const APIMessage &m : thread.messages) {
        if (const auto from = headerOf(m, u"From"))
            senders.append(*from);
        for (const QString &id : m.labelIds.value_or(QStringList())) {
            if (!seenLabels.contains(id)) {
                seenLabels.insert(id);
                row.labelIDs.append(id);
            }
        }
    }
    row.participants = MIME::participantsSummary(senders);
    row.date = last.date();
    row.messageCount = thread.messages.size();
    // Taken from the last message, unlike the subject; without a From header there, the field
    // keeps its default even when participants is filled.
    if (const auto from = headerOf(last, u"From"))
        row.sender = MIME::parseAddress(*from).email;
    return row;
}

ThreadSummary summaryFromMessage(const APIMessage &message, const QString &account)
{
    ThreadSummary row;
    row.account = account;
    row.threadID = message.threadId;
    row.subject = headerOf(message, u"Subject").value_or(QString());
    row.snippet = applyHtmlEntities(message.snippet.value_or(QString()));
    if (const auto from = headerOf(message, u"From")) {
        const MIME::Address address = MIME::parseAddress(*from);
        row.participants = address.name;
        row.sender = address.email;
    }
    row.date = message.date();
    row.labelIDs = message.labelIds.value_or(QStringList());
    row.messageCount = 1;
    // Set only on message rows, which in turn leave historyID unset.
    row.messageID = message.id;
    return row;
}

QSet<QString> expandedMessageIDs(const QList<MessageDetail> &messages)
{
    QSet<QString> ids;
    for (const MessageDetail &m : messages) {
        if (m.labelIDs.contains(LabelID::unread) || m.labelIDs.contains(LabelID::draft))
            ids.insert(m.id);
    }
    // last() needs a non-empty list; an id already in the set is not added twice.
    if (!messages.isEmpty())
        ids.insert(messages.last().id);
    return ids;
}
