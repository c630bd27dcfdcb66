/*
 * Hashes a message over the same fields that its defaulted == compares, so equal messages hash
 * alike.
 */
#include "MessageDetail.h"

#include "ValueHash.h"

size_t qHash(const MessageDetail &m, size_t seed) noexcept
{
    size_t h = ValueHash::combine(seed, m.id, m.threadID, m.fromName, m.fromEmail, m.replyTo, m.to, m.cc, m.deliveredTo,
        m.subject, m.date, m.body, m.isHTML, m.attachments);
    // The first result is the seed here, chaining both halves.
    return ValueHash::combine(h, m.messageIDHeader, m.references, m.inReplyTo, m.labelIDs, m.snippet, m.bcc, m.mailedBy,
        m.signedBy, m.unsubscribe, m.unsubscribeOneClick, m.tls, m.cidBody, m.inlineParts);
}
