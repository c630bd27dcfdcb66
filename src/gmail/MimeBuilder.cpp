/*
 * Builds a complete outgoing message as bytes: the headers, then a nested multipart body. Header
 * values that come from outside pass through sanitizeHeader before they are encoded or quoted, so
 * a line break in a subject or file name cannot begin a new header; finished headers are then
 * folded to length. The body nests mixed around alternative around related, where mixed occurs
 * only with attachments and related only with inline images. Texts and data are written as base64,
 * whose alphabet has no dash, so no content line can look like a boundary.
 */
#include "MimeBuilder.h"

#include "AddressList.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QUuid>

namespace MIME {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// Characters that make a display name need quotes.
bool forcesQuoting(QChar c)
{
    static constexpr QStringView specials = u",;:<>@\".()[]\\";
    return specials.contains(c);
}

QString trimSpacesAndTabs(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s.at(b) == u' ' || s.at(b) == u'\t'))
        ++b;
    while (e > b && (s.at(e - 1) == u' ' || s.at(e - 1) == u'\t'))
        --e;
    return s.mid(b, e - b);
}

QString withoutWhitespaceAnd(const QString &s, QStringView extra)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (!c.isSpace() && !extra.contains(c))
            out.append(c);
    }
    return out;
}

QString messageIdDomain(const QString &address)
{
    const QStringList pieces = address.split(u'@', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString(messageIDFallbackDomain) : pieces.last();
}

void appendBase64Lines(QByteArray &out, const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    out.reserve(out.size() + b64.size() + (b64.size() / 76 + 1) * 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        // The break goes between lines, not after the last, so callers add the closing one
        // themselves. 100 bytes become 136 characters: a line of 76 and one of 60. Empty data
        // writes nothing.
        if (i > 0)
            out.append(crlf);
        out.append(b64.constData() + i, qMin<qsizetype>(76, b64.size() - i));
    }
}

QByteArray boundaryLine(const QString &boundary, bool last = false)
{
    QByteArray line = "--" + boundary.toLatin1();
    if (last)
        line.append("--");
    return line + crlf;
}

// One physical line: splits it before spaces outside <...> until it fits, when it can.
// `firstFold` keeps the space after "Name:" from being a fold point.
void foldSegment(QByteArray segment, qsizetype firstFold, QByteArray &out)
{
    while (segment.size() > maxHeaderLineOctets) {
        qsizetype lastText = segment.size() - 1;
        while (lastText >= 0 && (segment.at(lastText) == ' ' || segment.at(lastText) == '\t'))
            --lastText;
        // The last usable space inside the limit wins. Failing that, the first one after it is
        // taken, so a word that is too long at least ends its line there.
        qsizetype within = -1, beyond = -1;
        // Spaces between angle brackets are passed over, which keeps an address or message id in
        // one piece.
        bool inAngle = false;
        bool seenText = false;
        for (qsizetype i = 0; i < lastText && beyond < 0; ++i) {
            const char c = segment.at(i);
            // The line before and the line after must both carry more than whitespace.
            if (c == ' ' && i >= firstFold && !inAngle && seenText) {
                if (i <= maxHeaderLineOctets)
                    within = i;
                else
                    beyond = i;
            }
            if (c == '<')
                inAngle = true;
            else if (c == '>')
                inAngle = false;
            else if (c != ' ' && c != '\t')
                seenText = true;
        }
        const qsizetype at = within > 0 ? within : beyond;
        // No usable space: the rest goes out as one over-long line rather than being broken inside
        // a word.
        if (at <= 0)
            break;
        out.append(segment.constData(), at);
        out.append(crlf);
        // The space stays as the first character of the rest and marks it as a continuation line,
        // so unfolding gives the original text back. The new firstFold keeps that same space from
        // being chosen again.
        segment.remove(0, at);
        firstFold = 1;
    }
    out.append(segment);
}

} // namespace

QString sanitizeHeader(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        char32_t c = out.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < out.size() && out.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(out.at(i), out.at(i + 1));
        // CR and LF are both control characters, so "a\r\nb" becomes "a" and "b" with two spaces
        // between them. Tabs become spaces as well.
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            // One space per scalar, a surrogate pair included.
            out.replace(i, pair ? 2 : 1, QStringLiteral(" "));
            break;
        default:
            // Steps over the low surrogate, which belongs to the character just checked.
            if (pair)
                ++i;
        }
    }
    return out;
}

bool containsNonASCII(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 127)
            return true;
    }
    return false;
}

QString encodedWord(const QString &text, bool fold)
{
    if (!containsNonASCII(text))
        return text;
    auto word = [](const QByteArray &utf8) {
        return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(utf8.toBase64()) + QStringLiteral("?=");
    };
    // The single-word form has no line break in it, whatever its length, as a quoted parameter
    // value needs.
    if (!fold)
        return word(text.toUtf8());

    QStringList words;
    QByteArray chunk;
    // Each encoded word must decode on its own, so text is cut only between graphemes: neither a
    // UTF-8 sequence nor a letter with its combining marks is divided.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QByteArray cluster = QStringView(text).mid(start, end - start).toUtf8();
        start = end;
        // 45 bytes give 60 base64 characters, and with the 12 around them a word has 72, under the
        // limit of 75 for an encoded word. A single grapheme above 45 bytes still goes whole into
        // a word of its own.
        if (!chunk.isEmpty() && chunk.size() + cluster.size() > 45) {
            words.append(word(chunk));
            chunk.clear();
        }
        chunk.append(cluster);
    }
    if (!chunk.isEmpty())
        words.append(word(chunk));
    // Decoders drop the white space between neighbouring encoded words, so these breaks add no
    // gaps to the text.
    return words.join(QStringLiteral("\r\n "));
}

QString formatAddress(const QString &name, const QString &email, bool encode)
{
    if (name.isEmpty() || name == email)
        return email;
    const QString angle = QStringLiteral(" <") + email + u'>';
    // Comes before the quoting, because an encoded word inside quotes would not be decoded.
    if (encode && containsNonASCII(name))
        return encodedWord(name, true) + angle;
    if (std::any_of(name.begin(), name.end(), forcesQuoting)) {
        QString quoted = name;
        // With double quotes turned into single ones, only backslashes are left to escape: Doe,
        // "Al" comes out as "Doe, 'Al'" before the address.
        quoted.replace(u'"', u'\'');
        quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        return u'"' + quoted + u'"' + angle;
    }
    return name + angle;
}

QString formatAddressList(const QString &typed)
{
    QStringList mailboxes;
    // Cleaned before parsing, so a line break pasted between addresses reaches the parser as
    // spaces.
    for (const Address &a : parseAddressList(sanitizeHeader(typed)))
        mailboxes.append(formatAddress(a.name, a.email, true));
    const QString joined = mailboxes.join(QStringLiteral(", "));
    // A long list gets one mailbox per line; foldHeaderLine later measures each of these lines
    // separately.
    if (joined.size() > 900)
        return mailboxes.join(QStringLiteral(",\r\n "));
    return joined;
}

QString rfc5322Date(const QDateTime &at)
{
    const int offset = at.offsetFromUtc();
    // The sign is written apart, so the division works on the absolute value: -12600 seconds are
    // 210 minutes and give -0330.
    const int minutes = std::abs(offset) / 60;
    // The C locale keeps day and month names in English whatever language the user has set.
    return QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
        + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString rfc5322Date()
{
    return rfc5322Date(QDateTime::currentDateTime());
}

QByteArray base64Lines(const QByteArray &data)
{
    QByteArray out;
    appendBase64Lines(out, data);
    return out;
}

QByteArray textPart(const QString &type, const QString &text)
{
    QByteArray out = "Content-Type: " + type.toUtf8() + "; charset=UTF-8\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\n";
    appendBase64Lines(out, text.toUtf8());
    out.append(crlf);
    return out;
}

QByteArray partHeader(const QString &filename, const QString &mimeType, const QString &disposition)
{
    // The order matters. Quotes are replaced while the name is still plain, and backslashes are
    // doubled after encoding, where they can only come from a name that stayed ASCII.
    QString name = sanitizeHeader(filename);
    name.replace(u'"', u'\'');
    name = encodedWord(name, false);
    // A trailing backslash would otherwise escape the closing quote.
    name.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    // Without semicolons and white space the given type cannot bring parameters of its own; one
    // that ends up empty falls back to the generic binary type.
    QString type = withoutWhitespaceAnd(sanitizeHeader(mimeType), u";");
    if (type.isEmpty())
        type = QStringLiteral("application/octet-stream");

    QByteArray out;
    const QString typeLine = QStringLiteral("Content-Type: ") + type + QStringLiteral("; name=\"") + name + u'"';
    out.append(foldHeaderLine(typeLine.toUtf8()));
    out.append(crlf);
    // The disposition may itself hold two header lines, as it does for inline images; the file
    // name joins the last one.
    const QString dispositionLines = disposition + QStringLiteral("; filename=\"") + name + u'"';
    out.append(foldHeaderLine(dispositionLines.toUtf8()));
    out.append(crlf);
    out.append("Content-Transfer-Encoding: base64\r\n\r\n");
    return out;
}

QByteArray foldHeaderLine(const QByteArray &line)
{
    if (line.size() <= maxHeaderLineOctets)
        return line;
    QByteArray out;
    out.reserve(line.size() + 16);
    qsizetype start = 0;
    const qsizetype colon = line.indexOf(':');
    // Breaks already in the header are kept and each line between them is folded for itself, so
    // encoded words and long address lists are not measured as one line.
    while (true) {
        const qsizetype end = line.indexOf(crlf, start);
        // In "To: x" the colon is at 2, so folding may start at 4, past the space after it. On
        // later lines only the leading space is excluded.
        const qsizetype firstFold = start == 0 && colon >= 0 ? colon + 2 : 1;
        foldSegment(line.mid(start, end < 0 ? -1 : end - start), firstFold, out);
        if (end < 0)
            break;
        out.append(crlf);
        start = end + 2;
    }
    return out;
}

QString newBoundary()
{
    return QStringLiteral("zorvel_") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QByteArray build(const Outgoing &m)
{
    // Each level needs its own boundary, or the end of an inner part would also end the outer one.
    const QString alt = newBoundary();
    const QString mixed = newBoundary();
    const QString related = newBoundary();
    const QString address = trimSpacesAndTabs(sanitizeHeader(m.fromEmail));

    QStringList headers;
    headers << QStringLiteral("From: ") + formatAddress(sanitizeHeader(m.fromName), address, true);
    auto addressHeader = [&headers](const char *name, const QString &typed) {
        // A blank field gives no header at all.
        if (trimSpacesAndTabs(typed).isEmpty())
            return;
        const QString list = formatAddressList(typed);
        // Never an empty address header, e.g. from a field holding only separators.
        if (!list.trimmed().isEmpty())
            headers << QLatin1StringView(name) + QStringLiteral(": ") + list;
    };
    addressHeader("To", m.to);
    addressHeader("Cc", m.cc);
    addressHeader("Bcc", m.bcc);
    headers << QStringLiteral("Subject: ") + encodedWord(sanitizeHeader(m.subject), true);
    headers << QStringLiteral("Date: ") + rfc5322Date();
    // A new id is made on each call, so building the same message twice gives two messages with
    // different ids.
    headers << QStringLiteral("Message-ID: <") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'@'
                   + messageIdDomain(address) + u'>';
    if (m.inReplyTo) {
        if (const QString v = sanitizeHeader(*m.inReplyTo); !v.isEmpty())
            headers << QStringLiteral("In-Reply-To: ") + v;
    }
    if (m.references) {
        if (const QString v = sanitizeHeader(*m.references); !v.isEmpty())
            headers << QStringLiteral("References: ") + v;
    }
    headers << QStringLiteral("MIME-Version: 1.0");
    const bool withAttachments = !m.attachments.isEmpty();
    headers << QStringLiteral("Content-Type: multipart/%1; boundary=\"%2\"")
                   .arg(withAttachments ? QStringLiteral("mixed") : QStringLiteral("alternative"),
                        withAttachments ? mixed : alt);

    // A UTF-16 unit takes at most 3 bytes in UTF-8, and base64 makes 4 bytes of every 3. The sum
    // only sizes the buffer: a low guess costs a reallocation, not output.
    qsizetype estimate = 4096 + (m.text.size() + m.html.size()) * 3 * 4 / 3;
    for (const Inline &i : m.inlineImages)
        estimate += i.data.size() * 4 / 3 + i.data.size() / 38 + 512;
    for (const Attachment &a : m.attachments)
        estimate += a.data.size() * 4 / 3 + a.data.size() / 38 + 512;
    QByteArray out;
    out.reserve(estimate);
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (i > 0)
            out.append(crlf);
        out.append(foldHeaderLine(headers.at(i).toUtf8()));
    }
    // The first break ends the last header, the second is the empty line that separates headers
    // from body.
    out.append("\r\n\r\n");

    if (withAttachments) {
        // The alternative part is now the first child of mixed and needs a Content-Type here;
        // otherwise the message header has already announced it.
        out.append(boundaryLine(mixed));
        out.append("Content-Type: multipart/alternative; boundary=\"" + alt.toLatin1() + "\"\r\n\r\n");
    }
    out.append(boundaryLine(alt));
    // Plain text goes before HTML because readers of multipart/alternative prefer the last form
    // they can show.
    out.append(textPart(QStringLiteral("text/plain"), m.text));
    out.append(boundaryLine(alt));
    if (m.inlineImages.isEmpty()) {
        out.append(textPart(QStringLiteral("text/html"), m.html));
    } else {
        out.append("Content-Type: multipart/related; boundary=\"" + related.toLatin1() + "\"\r\n\r\n");
        out.append(boundaryLine(related));
        // The HTML comes first in related, since the first part is the root that refers to the
        // images after it.
        out.append(textPart(QStringLiteral("text/html"), m.html));
        for (const Inline &image : m.inlineImages) {
            out.append(boundaryLine(related));
            // Brackets that came with the id are removed because a pair is added below; doubled
            // ones would keep the HTML's cid: links from matching.
            const QString cid = withoutWhitespaceAnd(sanitizeHeader(image.cid), u"<>");
            out.append(partHeader(image.filename, image.mimeType,
                                  QStringLiteral("Content-ID: <") + cid + QStringLiteral(">\r\nContent-Disposition: inline")));
            appendBase64Lines(out, image.data);
            out.append(crlf);
        }
        out.append(boundaryLine(related, true));
    }
    // Closed from the inside out: related has ended above, then alternative, and mixed only after
    // the last attachment.
    out.append(boundaryLine(alt, true));

    if (withAttachments) {
        for (const Attachment &a : m.attachments) {
            out.append(boundaryLine(mixed));
            out.append(partHeader(a.filename, a.mimeType, QStringLiteral("Content-Disposition: attachment")));
            appendBase64Lines(out, a.data);
            out.append(crlf);
        }
        out.append(boundaryLine(mixed, true));
    }
    return out;
}

} // namespace MIME
