#pragma once

#include "ApiTypes.h"
#include "model/MessageDetail.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// Reads Gmail's "full" message payloads. Pure functions: nothing fetched, nothing fails.
namespace MIME {

struct InlineImage
{
    QString id;   // Gmail attachment id
    QString mime; // lower case
    friend bool operator==(const InlineImage &, const InlineImage &) = default;
};

struct UnlistedPart
{
    QString cid;
    AttachmentInfo part;
    friend bool operator==(const UnlistedPart &, const UnlistedPart &) = default;
};

struct Parsed
{
    MessageDetail detail;
    // Only when no body was inline and a text part's bytes are on the server.
    std::optional<QString> bodyAttachmentID;
    std::optional<QString> bodyContentType;
    QMap<QString, InlineImage> inlineImages; // by content id
    QList<UnlistedPart> unlisted;            // named inline parts with a content id, tree order
};

Parsed parse(const APIMessage &message);

// Body bytes by the charset of a "Content-Type" value, falling back to UTF-8, then
// Windows-1252, then UTF-8 with replacement characters.
QString decodeText(const QByteArray &bytes, const std::optional<QString> &contentType);

// The charset named in a "Content-Type" value, lower case, or nothing.
std::optional<QString> charsetName(const QString &contentType);

// The listed attachments followed by the unlisted parts the final HTML does not refer to.
QList<AttachmentInfo> listUnreferencedInline(const Parsed &parsed, const QSet<QString> &referenced);

} // namespace MIME
