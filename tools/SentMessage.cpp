/*
 * Turns the raw bytes of a sent message into a FakeMailbox message and adds it to a mailbox. The
 * bytes are split into headers and body, then the part tree is walked depth first, with each
 * multipart body cut at its boundary lines and each piece split and walked in turn. Leaf parts are
 * decoded and land in the message's text, HTML or attachments. No state is kept between calls.
 */
#include "SentMessage.h"

#include "support/FakeMailbox.h"

#include <QDateTime>
#include <QRegularExpression>

namespace SentMessage {

namespace {

struct Part
{
    QList<FakeMailbox::Header> headers;
    QByteArray body;

    // Names match in any case and the first match wins; a missing header gives an empty string,
    // which callers treat like an empty value.
    QString header(const QString &name) const
    {
        for (const auto &h : headers) {
            if (h.name.compare(name, Qt::CaseInsensitive) == 0)
                return h.value;
        }
        return {};
    }
    // A parameter of a header such as boundary="x" or filename=y.
    QString parameter(const QString &headerName, const QString &name) const
    {
        const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"?([^\";]*)\"?").arg(name),
                                    QRegularExpression::CaseInsensitiveOption);
        return re.match(header(headerName)).captured(1);
    }
};

// Without a blank line, everything counts as headers and the body stays empty. Folded lines are
// joined before the split into lines, so "Subject: a\r\n b" becomes one header with the value "a
// b"; trimming drops the '\r' left at each line's end.
Part split(const QByteArray &raw)
{
    Part part;
    qsizetype end = raw.indexOf("\r\n\r\n");
    const QByteArray head = end < 0 ? raw : raw.left(end);
    part.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    QByteArray unfolded = head;
    unfolded.replace("\r\n ", " ").replace("\r\n\t", " ");
    for (const QByteArray &line : unfolded.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            part.headers.append({QString::fromUtf8(line.left(colon)).trimmed(), QString::fromUtf8(line.mid(colon + 1)).trimmed()});
    }
    return part;
}

QByteArray decoded(const Part &part)
{
    const QString encoding = part.header(QStringLiteral("Content-Transfer-Encoding")).toLower();
    if (encoding == u"base64")
        return QByteArray::fromBase64(QByteArray(part.body).replace("\r\n", ""));
    // Soft line breaks must go before decoding: "=C3=\r\n=A9" becomes "=C3=A9", then the two bytes
    // of "é".
    if (encoding == u"quoted-printable")
        return QByteArray::fromPercentEncoding(QByteArray(part.body).replace("=\r\n", ""), '=');
    return part.body;
}

void walk(const Part &part, FakeMailbox::Message &m)
{
    const QString type = part.header(QStringLiteral("Content-Type")).section(u';', 0, 0).trimmed().toLower();
    if (type.startsWith(u"multipart/")) {
        const QByteArray delimiter = "--" + part.parameter(QStringLiteral("Content-Type"), QStringLiteral("boundary")).toLatin1();
        // A missing boundary leaves just "--", so the part is dropped.
        if (delimiter.size() <= 2)
            return;
        const QList<QByteArray> pieces = part.body.split('\n');
        QByteArray current;
        bool inside = false;
        for (const QByteArray &line : pieces) {
            const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
            if (bare == delimiter || bare == delimiter + "--") {
                // The line break before a delimiter belongs to the delimiter: "Hi\r\n--b" yields
                // "Hi". Text before the first delimiter or after the closing one is ignored.
                if (inside)
                    walk(split(current.endsWith("\r\n") ? current.chopped(2) : current), m);
                current.clear();
                inside = bare == delimiter;
                continue;
            }
            if (inside)
                current += line + '\n';
        }
        return;
    }
    const QString filename = part.parameter(QStringLiteral("Content-Disposition"), QStringLiteral("filename"));
    QString contentId = part.header(QStringLiteral("Content-ID"));
    contentId.remove(u'<').remove(u'>');
    // A part with no type counts as plain text. A filename or content ID makes even a text part an
    // attachment; a later body of the same type replaces the earlier one.
    if (filename.isEmpty() && contentId.isEmpty() && (type == u"text/plain" || type.isEmpty())) {
        m.text = QString::fromUtf8(decoded(part));
    } else if (filename.isEmpty() && contentId.isEmpty() && type == u"text/html") {
        m.html = QString::fromUtf8(decoded(part));
    } else {
        m.attachments.append(FakeMailbox::Attachment{filename, type, decoded(part), contentId, {}});
    }
}

} // namespace

void file(FakeMailbox &box, const QByteArray &raw, const QString &threadId)
{
    const Part top = split(raw);
    FakeMailbox::Message m;
    m.labelIds = {QStringLiteral("SENT")};
    m.internalDate = QDateTime::currentMSecsSinceEpoch();
    // Only these headers are kept, so Bcc and the MIME headers are not stored.
    for (const auto &h : top.headers) {
        static const QStringList kept{"from", "to", "cc", "subject", "message-id", "in-reply-to", "references", "date"};
        if (kept.contains(h.name.toLower()))
            m.headers.append(h);
    }
    walk(top, m);
    if (box.thread(threadId))
        box.addMessage(threadId, std::move(m));
    else
        box.addThread({std::move(m)});
}

} // namespace SentMessage
