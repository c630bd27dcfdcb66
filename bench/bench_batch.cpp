// Batch runner costs: building one 50-item batch request and reading a 50-part answer.
#include "BenchUtil.h"

#include "gmail/AuthService.h"
#include "model/Clock.h"
#include "gmail/GmailBatch.h"
#include "gmail/GmailClient.h"
#include "gmail/MemoryKeychainBackend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "gmail/NetworkAccessManager.h"

namespace {

// A realistic metadata part: headers, labels, snippet.
QByteArray messageJson(int i)
{
    // The second arg fills both places marked %2, so the number appears in the text and in the
    // address.
    QJsonArray headers;
    for (const char *name : {"From", "Subject", "To", "Cc"})
        headers.append(QJsonObject {{"name", name}, {"value", QStringLiteral("%1 value of message %2 <someone%2@example.com>").arg(name).arg(i)}});
    // Padding to ten digits gives ids of one length: message 7 is "18c0000000007ab" in thread
    // "18c0000000007aa". The request items in main use the same message id pattern.
    const QJsonObject m {{"id", QStringLiteral("18c%1ab").arg(i, 10, 10, QChar(u'0'))},
                         {"threadId", QStringLiteral("18c%1aa").arg(i, 10, 10, QChar(u'0'))},
                         {"labelIds", QJsonArray {"INBOX", "UNREAD", "CATEGORY_UPDATES"}},
                         {"snippet", QString(140, u'x')},
                         {"internalDate", "1767225600000"},
                         {"payload", QJsonObject {{"headers", headers}}}};
    return QJsonDocument(m).toJson(QJsonDocument::Compact);
}

// Writes a multipart body whose parts each wrap a complete HTTP response. The boundary must be the
// one later given to the parser and must not occur inside the JSON. With 50 parts the first one
// written is response-i49; with none, only the closing delimiter remains.
QByteArray batchAnswer(int parts, const QByteArray &boundary)
{
    QByteArray body;
    for (int i = parts - 1; i >= 0; --i) { // reversed, so matching goes by Content-ID
        // The first blank line ends the headers of the part, the second those of the HTTP response
        // inside it.
        body += "--" + boundary + "\r\nContent-Type: application/http\r\nContent-ID: <response-i" + QByteArray::number(i)
                + ">\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nVary: Origin\r\n\r\n"
                + messageJson(i) + "\r\n";
    }
    // The two dashes after the boundary mark the end of the whole multipart body.
    return body + "--" + boundary + "--\r\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    NetworkAccessManager network;
    // The client is built on an auth service, which needs a keychain and a network manager, but
    // the event loop is never run here: only building and parsing are measured.
    AuthService auth(Endpoints::defaults(), Clock::system(), std::make_shared<MemoryKeychainBackend>(), &network);
    const GmailClient client(QStringLiteral("ada@example.com"), &auth);

    const GmailClient::Query query = GmailClient::metadataQuery({"From", "Subject", "To", "Cc"}, "id,threadId,labelIds,snippet,internalDate,payload/headers");
    QList<GmailClient::BatchItem> chunk;
    for (int i = 0; i < 50; ++i)
        chunk.append({QStringLiteral("messages/18c%1ab").arg(i, 10, 10, QChar(u'0')), query});

    qsizetype requestSize = 0;
    // A new boundary is made in each iteration, so its cost is part of the figure. The size is
    // kept outside the lambda to be reported afterwards.
    const bench::Timing build = bench::time(2000, [&] {
        requestSize = GmailBatch::buildRequestBody(client, chunk, GmailBatch::newBoundary()).size();
    });
    bench::report("batch_build_request_50", build.perIterationUs(), "us");
    bench::report("batch_request_size_50", double(requestSize), "bytes");

    const QByteArray answer = batchAnswer(50, "batch_aBcDeFgHiJkLmNoP");
    int filled = 0;
    const bench::Timing parse = bench::time(2000, [&] {
        const auto parts = GmailBatch::parseBatchResponse(answer, QStringLiteral("batch_aBcDeFgHiJkLmNoP"), 50);
        // Overwritten by each iteration; the last count decides the exit status, which is 1 unless
        // all 50 parts came back with status 200.
        filled = int(std::count_if(parts.begin(), parts.end(), [](const GmailBatch::PartResult &p) { return p.status == 200; }));
    });
    bench::report("batch_parse_answer_50", parse.perIterationUs(), "us");
    bench::report("batch_answer_size_50", double(answer.size()), "bytes");

    // Parsing plus decoding every part, as the runner does before the next chunk.
    const bench::Timing decode = bench::time(500, [&] {
        // Parses again in each iteration, so the cost of decoding alone is this figure less
        // batch_parse_answer_50.
        const auto parts = GmailBatch::parseBatchResponse(answer, QStringLiteral("batch_aBcDeFgHiJkLmNoP"), 50);
        // The body is dereferenced unchecked, which relies on batchAnswer giving every part one.
        for (const auto &p : parts)
            (void)APIMessage::fromJson(QJsonDocument::fromJson(*p.body).object());
    });
    bench::report("batch_parse_and_decode_50", decode.perIterationUs(), "us");
    bench::report("peak_rss", double(bench::peakRssKb()), "KiB");
    return filled == 50 ? 0 : 1;
}
