/*
 * Turns one Gmail API message into a Parsed value. parse lets walk visit the payload tree depth
 * first, collecting bodies, attachments and images in one WalkState, then fills the detail from
 * the payload's own headers and that state. Text that came with the message is decoded during the
 * walk. Text left on the server is passed on as an attachment id and a Content-Type, the two
 * things needed to fetch the bytes and give them to decodeText. listUnreferencedInline comes last,
 * because it needs the content ids that the final HTML refers to.
 */
#include "MimeReader.h"

#include "AddressList.h"
#include "Charsets.h"
#include "TrustHeaders.h"

#include <QStringDecoder>

namespace MIME {

namespace {

// What walk has found so far, shared by all levels of the recursion. messageID must be set before
// the walk, since each AttachmentInfo takes a copy of it.
struct WalkState
{
    QString messageID;
    QMap<QString, InlineImage> inlineImages;
    QList<UnlistedPart> unlisted;
    QList<AttachmentInfo> attachments;
    // Being set, even to an empty string, means a part of that type was found with inline data;
    // later parts of the type are then ignored.
    std::optional<QString> html;
    std::optional<QString> plain;
    std::optional<QString> bodyAttachmentID;
    std::optional<QString> bodyContentType;
    bool htmlOnServer = false;
};

// Content-ID values come as "<logo>" while HTML refers to "cid:logo", so both ends lose brackets
// and spaces. Characters inside stay.
QString trimCid(const QString &s)
{
    qsizetype b = 0, e = s.size();
    auto strip = [](QChar c) { return c == u'<' || c == u'>' || c == u' '; };
    while (b < e && strip(s.at(b)))
        ++b;
    while (e > b && strip(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Undecodable base64 gives an empty string rather than nothing, so the part still counts as the
// found body.
QString decodeInlineData(const QString &data, const std::optional<QString> &contentType)
{
    const std::optional<QByteArray> decoded = decodeGmailBase64(data);
    if (!decoded)
        return {};
    return decodeText(*decoded, contentType);
}

void walk(const APIPart &part, WalkState &s)
{
    const QString mime = part.mimeType.value_or(QString()).toLower();
    // A part with children is only a container; its own body, name and headers are not looked at.
    if (!part.parts.isEmpty()) {
        for (const APIPart &child : part.parts)
            walk(child, s);
        return;
    }

    const QString filename = part.filename.value_or(QString());
    std::optional<QString> cid;
    if (const auto raw = part.headerValue(u"Content-ID"))
        cid = trimCid(*raw);
    const std::optional<QString> attachmentId = part.body ? part.body->attachmentId : std::nullopt;

    // This comes before the name test, so a named image is recorded here and also listed below.
    // When two images share a content id, the later one replaces the earlier.
    if (cid && attachmentId && mime.startsWith(u"image/"))
        s.inlineImages.insert(*cid, {*attachmentId, mime});

    if (!filename.isEmpty() && attachmentId) {
        // part.body can be dereferenced here because attachmentId is only set when there is a
        // body.
        const AttachmentInfo info{s.messageID, *attachmentId, filename, mime, part.body->size.value_or(0)};
        const QString disposition = part.headerValue(u"Content-Disposition").value_or(QString()).toLower();
        // A named inline part with a content id is held back, since only the final HTML tells
        // whether it is shown in the text. Without a content id nothing can refer to it, so it is
        // listed at once.
        if (disposition.startsWith(u"inline") && cid)
            s.unlisted.append({*cid, info});
        else
            s.attachments.append(info);
        // Stops a named file such as an attached text/html document from being taken for the
        // message body.
        return;
    }

    if (!part.body)
        return;
    const APIBody &body = *part.body;
    if (mime == u"text/html") {
        if (s.html)
            return;
        if (body.data) {
            s.html = decodeInlineData(*body.data, part.headerValue(u"Content-Type"));
        } else if (body.attachmentId) {
            // Overwrites an id left by a plain text part, so HTML on the server is preferred
            // whichever part comes first.
            s.bodyAttachmentID = body.attachmentId;
            s.bodyContentType = part.headerValue(u"Content-Type");
            s.htmlOnServer = true;
        }
    } else if (mime == u"text/plain") {
        if (s.plain)
            return;
        if (body.data) {
            s.plain = decodeInlineData(*body.data, part.headerValue(u"Content-Type"));
        } else if (body.attachmentId && !s.bodyAttachmentID) {
            // Reached only while no id is recorded, so plain text never displaces HTML or an
            // earlier plain part.
            s.bodyAttachmentID = body.attachmentId;
            s.bodyContentType = part.headerValue(u"Content-Type");
        }
    }
}

// Strict decoding: nothing when the name is unknown or the bytes are not valid in it.
std::optional<QString> decodeStrict(const QByteArray &bytes, const char *name)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of being kept
    // for a next call.
    QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    // The conversion to QString does the actual decoding, so hasError means something only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Sender-supplied names: only printable ASCII up to 64 characters is looked up.
bool isPlausibleCharsetName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (QChar c : name) {
        if (c.unicode() <= 32 || c.unicode() >= 127)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> charsetName(const QString &contentType)
{
    const QString lower = contentType.toLower();
    const qsizetype at = lower.indexOf(u"charset=");
    if (at < 0)
        return std::nullopt;
    // 8 is the length of "charset=". For text/html; charset="UTF-8"; format=flowed the rest is cut
    // at the semicolon and stripped of quotes, giving utf-8.
    QString name = lower.mid(at + 8);
    if (const qsizetype semi = name.indexOf(u';'); semi >= 0)
        name.truncate(semi);
    qsizetype b = 0, e = name.size();
    auto strip = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
    while (b < e && strip(name.at(b)))
        ++b;
    while (e > b && strip(name.at(e - 1)))
        --e;
    name = name.mid(b, e - b);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString decodeText(const QByteArray &bytes, const std::optional<QString> &contentType)
{
    const std::optional<QString> charset = contentType ? charsetName(*contentType) : std::nullopt;
    // Under these labels UTF-8 is tried first, as mail often carries UTF-8 with the wrong one of
    // them. Bytes C3 A9 labelled iso-8859-1 become one "é"; a lone E9 is not valid UTF-8 and goes
    // on to the named charset.
    static const QStringList utf8Family = {u"utf-8"_qs, u"utf8"_qs, u"us-ascii"_qs, u"ascii"_qs,
                                           u"iso-8859-1"_qs, u"latin1"_qs, u"windows-1252"_qs, u"cp1252"_qs};
    if (!charset || utf8Family.contains(*charset)) {
        if (auto t = decodeUtf8Strict(bytes))
            return *t;
    }
    // Other charsets, such as shift_jis, come here without a UTF-8 attempt, because their bytes
    // could happen to be valid UTF-8 and yield wrong text.
    if (charset && *charset != u"utf-8" && *charset != u"utf8" && isPlausibleCharsetName(*charset)) {
        if (auto t = decodeCharset(bytes, *charset))
            return *t;
    }
    if (auto t = decodeUtf8Strict(bytes))
        return *t;
    if (auto t = decodeStrict(bytes, "windows-1252"))
        return *t;
    return QString::fromUtf8(bytes);
}

Parsed parse(const APIMessage &message)
{
    WalkState s;
    s.messageID = message.id;
    if (message.payload)
        walk(*message.payload, s);

    auto header = [&message](QStringView name) {
        return message.payload ? message.payload->headerValue(name).value_or(QString()) : QString();
    };

    Parsed p;
    MessageDetail &d = p.detail;
    d.id = message.id;
    d.threadID = message.threadId;
    const Address from = parseAddress(header(u"From"));
    d.fromName = from.name;
    d.fromEmail = from.email;
    d.replyTo = header(u"Reply-To");
    d.to = header(u"To");
    d.cc = header(u"Cc");
    d.deliveredTo = header(u"Delivered-To");
    d.subject = header(u"Subject");
    d.messageIDHeader = header(u"Message-ID");
    d.references = header(u"References");
    d.inReplyTo = header(u"In-Reply-To");
    d.bcc = header(u"Bcc");
    d.labelIDs = message.labelIds.value_or(QStringList());
    d.snippet = message.snippet.value_or(QString());
    d.date = message.date();

    // Inline text beats text on the server: with plain text inline and HTML on the server, the
    // plain text is used and the id is not passed on.
    if (s.html) {
        d.body = *s.html;
        d.isHTML = true;
    } else if (s.plain) {
        d.body = *s.plain;
        d.isHTML = false;
    } else {
        // The body is still empty here; isHTML already tells how the fetched text must be treated.
        d.isHTML = s.htmlOnServer;
        p.bodyAttachmentID = s.bodyAttachmentID;
        p.bodyContentType = s.bodyContentType;
    }
    d.attachments = s.attachments;
    // Must follow the assignment of fromEmail, which is compared with the signing domains.
    applyTrustHeaders(message.payload ? message.payload->headers : QList<APIHeader>(), d);

    p.inlineImages = std::move(s.inlineImages);
    p.unlisted = std::move(s.unlisted);
    return p;
}

QList<AttachmentInfo> listUnreferencedInline(const Parsed &parsed, const QSet<QString> &referenced)
{
    QList<AttachmentInfo> out = parsed.detail.attachments;
    for (const UnlistedPart &u : parsed.unlisted) {
        if (!referenced.contains(u.cid))
            out.append(u.part);
    }
    return out;
}

} // namespace MIME
