// Sending and opening a large message: a 1 MB HTML body with 5 MB of attachments.
#include "BenchUtil.h"

#include "gmail/ApiTypes.h"
#include "model/Json.h"
#include "gmail/MimeBuilder.h"
#include "gmail/MimeReader.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

constexpr double MB = 1024.0 * 1024.0;

// Returns at least `bytes` bytes of HTML counted as UTF-8, not as characters: a paragraph has 111
// characters but 114 bytes because of the "ö" and the dash. It grows by 256 paragraphs, or 29,184
// bytes, at a time, so a request for 1,048,576 takes 36 steps and ends at 1,050,650 with the
// closing tags.
QString htmlOfSize(qsizetype bytes)
{
    const QString paragraph = QStringLiteral("<p>Quarterly numbers for the Köln office – see the table below, "
                                             "and the attached spreadsheets for details.</p>\n");
    QString html = QStringLiteral("<html><body>");
    while (html.toUtf8().size() < bytes)
        html += paragraph.repeated(256);
    return html + QStringLiteral("</body></html>");
}

// The same seed gives the same bytes, so runs are comparable. `size` must be a multiple of 4:
// whole 32-bit words are filled, and the buffer starts uninitialised, so a remainder would hold
// arbitrary values.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), size / 4);
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    MIME::Outgoing o;
    o.fromName = QStringLiteral("Ann Example");
    o.fromEmail = QStringLiteral("ann@example.com");
    // The quoted name contains a comma, so splitting at every comma would give three pieces for
    // these two recipients.
    o.to = QStringLiteral("Bob <bob@example.org>, \"Doe, J\" <j@example.net>");
    o.subject = QStringLiteral("Quarterly report – März");
    o.html = htmlOfSize(1024 * 1024);
    o.text = QStringLiteral("Quarterly numbers, see the attachments.");
    for (int i = 0; i < 5; ++i)
        o.attachments.append({QStringLiteral("part-%1.bin").arg(i), QStringLiteral("application/octet-stream"),
                              randomBytes(1024 * 1024, quint32(i + 1))});

    // These figures repeat one large message; the mix of realistic answers is in bench_scale.
    qsizetype builtSize = 0;
    // The rate counts the bytes of the finished message, not of the input: 8 MB built in 40 ms
    // would be reported as 200 MB/s.
    const double buildMs = bench::medianMs(9, [&] { builtSize = MIME::build(o).size(); });
    bench::report("mime_build_6mb_one_message", builtSize / MB / (buildMs / 1000.0), "MB/s");

    // The same message as Gmail's "full" answer: body inline, attachments by id.
    const QByteArray htmlBytes = o.html.toUtf8();
    QJsonArray parts;
    parts.append(QJsonObject{{"mimeType", "text/plain"},
                             {"headers", QJsonArray{QJsonObject{{"name", "Content-Type"}, {"value", "text/plain; charset=UTF-8"}}}},
                             {"body", QJsonObject{{"data", QString::fromLatin1(o.text.toUtf8().toBase64(QByteArray::Base64UrlEncoding))}}}});
    // Base64 turns 3 bytes into 4 characters, so this body adds about 1.4 million characters to
    // the JSON and makes up nearly all of it.
    parts.append(QJsonObject{{"mimeType", "text/html"},
                             {"headers", QJsonArray{QJsonObject{{"name", "Content-Type"}, {"value", "text/html; charset=UTF-8"}}}},
                             {"body", QJsonObject{{"size", htmlBytes.size()},
                                                  {"data", QString::fromLatin1(htmlBytes.toBase64(QByteArray::Base64UrlEncoding))}}}});
    // Only an id and a size stand for each attachment, so their 5 MB take no part in the decode
    // and parse figures.
    for (int i = 0; i < 5; ++i)
        parts.append(QJsonObject{{"mimeType", "application/octet-stream"}, {"filename", QStringLiteral("part-%1.bin").arg(i)},
                                 {"body", QJsonObject{{"size", 1024 * 1024}, {"attachmentId", QStringLiteral("ANGjdJ%1").arg(i)}}}});
    const QJsonObject answer{{"id", "18c0a"}, {"threadId", "18c0a"}, {"internalDate", "1700000000000"},
                             {"payload", QJsonObject{{"mimeType", "multipart/mixed"},
                                                     {"headers", QJsonArray{QJsonObject{{"name", "From"}, {"value", "Ann <ann@example.com>"}},
                                                                            QJsonObject{{"name", "Subject"}, {"value", o.subject}}}},
                                                     {"parts", parts}}}};
    const QByteArray json = Json::compact(answer);

    std::optional<APIMessage> decoded;
    // Keeps the result of the last run, which the parse step below dereferences; decoding must
    // therefore come first and succeed.
    const double decodeMs = bench::medianMs(9, [&] { decoded = Json::decode<APIMessage>(json); });
    bench::report("mime_decode_json_answer_one_message", json.size() / MB / (decodeMs / 1000.0), "MB/s");

    qsizetype bodySize = 0;
    // Parses the already decoded answer, so JSON decoding is not counted again. The rate below is
    // based on the HTML size before base64.
    const double parseMs = bench::medianMs(9, [&] { bodySize = MIME::parse(*decoded).detail.body.size(); });
    bench::report("mime_parse_1mb_html_one_message", htmlBytes.size() / MB / (parseMs / 1000.0), "MB/s");
    // An empty body from the last parse makes the program fail, so a broken parser does not pass
    // as a fast one.
    return bodySize > 0 ? 0 : 1;
}
