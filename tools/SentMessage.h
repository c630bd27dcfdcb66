#pragma once

#include <QByteArray>
#include <QString>

class FakeMailbox;

// Files a message the client sent (its raw RFC 5322 bytes) in a mailbox, labelled SENT, in the
// conversation Gmail answered with or a new one: the demo then shows replies in Sent and in their
// conversation. Reads what the client writes: multipart bodies, base64 or quoted-printable parts.
namespace SentMessage {

void file(FakeMailbox &box, const QByteArray &raw, const QString &threadId);

} // namespace SentMessage
