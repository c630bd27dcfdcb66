/*
 * Parses a built message's bytes into a tree of parts, then reshapes that tree as a message
 * payload. read() splits headers from content at the first blank line and either cuts a multipart
 * at its boundary and recurses, or decodes a leaf. Failures are recorded in a part's ok flag
 * rather than thrown, so a caller checks the flag before using the tree. toGmail() walks the
 * finished tree and numbers the parts whose bytes it withholds, through a counter the caller owns.
 */
#pragma once

// A small reader of the messages the builder writes (CR LF lines, base64 leaves,
// quoted boundaries), turned into the Gmail part tree that MIME::parse reads.
#include "gmail/ApiTypes.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

namespace RawMime {

struct Part
{
    QList<APIHeader> headers; // unfolded
    QByteArray body;          // decoded leaf content
    QList<Part> children;
    QString type;
    bool ok = true;
};

inline QString headerOf(const Part &p, QStringView name)
{
    for (const APIHeader &h : p.headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    return {};
}

inline Part read(const QByteArray &raw, int depth = 0)
{
    Part p;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    // The top message is depth 0, so five nested levels are read and a sixth fails.
    if (split < 0 || depth > 4) {
        p.ok = false;
        return p;
    }
    // Folded lines are joined first: "Subject: a", CR LF, " b" becomes "Subject: a b". Left apart,
    // " b" would count as a malformed header.
    const QByteArray block = QByteArray(raw.left(split)).replace("\r\n ", " ");
    for (const QByteArray &line : block.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = l.indexOf(": ");
        if (colon <= 0) {
            p.ok = false;
            continue;
        }
        p.headers.append({QString::fromUtf8(l.left(colon)), QString::fromUtf8(l.mid(colon + 2))});
    }
    const QByteArray content = raw.mid(split + 4);
    const QString type = headerOf(p, u"Content-Type");
    p.type = type.section(u';', 0, 0).toLower();
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"([^\"]+)\""));
    if (p.type.startsWith(u"multipart/")) {
        const QByteArray b = "--" + boundaryRe.match(type).captured(1).toLatin1();
        // The closing line's own CR LF belongs to the enclosing delimiter, if any.
        const QByteArray body = content.endsWith("\r\n") ? content.chopped(2) : content;
        if (!body.startsWith(b + "\r\n") || !body.endsWith("\r\n" + b + "--")) {
            p.ok = false;
            return p;
        }
        // Around inner lie b and CR LF in front, and CR LF, b and "--" behind: 2 * b.size() + 6
        // bytes in all.
        const QByteArray inner = body.mid(b.size() + 2, body.size() - 2 * b.size() - 6);
        qsizetype at = 0;
        while (true) {
            const qsizetype next = inner.indexOf("\r\n" + b + "\r\n", at);
            const Part child = read(inner.mid(at, next < 0 ? -1 : next - at), depth + 1);
            p.ok = p.ok && child.ok;
            p.children.append(child);
            if (next < 0)
                break;
            at = next + b.size() + 4;
        }
        return p;
    }
    // The line breaks go first, because the strict decoder rejects CR and LF like other characters
    // outside the alphabet.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(content).replace("\r\n", ""),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    p.ok = bool(decoded);
    p.body = decoded.decoded;
    return p;
}

// Gmail keeps named parts on the server; everything else travels inline as base64url.
inline APIPart toGmail(const Part &p, int &attachmentCounter)
{
    APIPart g;
    g.mimeType = p.type;
    g.headers = p.headers;
    for (const Part &c : p.children)
        g.parts.append(toGmail(c, attachmentCounter));
    if (!p.children.isEmpty())
        return g;
    APIBody body;
    body.size = p.body.size();
    // A disposition of either kind, inline or attachment, withholds the bytes. The ids run a0, a1
    // and so on, depth first.
    if (!headerOf(p, u"Content-Disposition").isEmpty()) {
        g.filename = QStringLiteral("f");
        body.attachmentId = QStringLiteral("a%1").arg(attachmentCounter++);
    } else {
        body.data = QString::fromLatin1(p.body.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    g.body = body;
    return g;
}

} // namespace RawMime
