/*
 * Fetches many Gmail resources through multipart batch requests and fills the gaps with single
 * requests. batchGetWith() cuts the items into chunks, executeBatch() sends one chunk and
 * parseBatchResponse() sorts the answer's parts back to their positions. What is still missing
 * goes through concurrentMap() with a bounded number of single fetches. Results keep the order of
 * the items, and an empty slot means that the item could not be fetched. Errors are gathered on
 * the way and reach the caller only when every slot is empty, except for cancellation, which is
 * thrown at once.
 */
#include "GmailBatch.h"

#include "AuthService.h"
#include "Cancellation.h"
#include "ConcurrentMap.h"
#include "model/Json.h"
#include "GmailLog.h"
#include "TransportError.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace GmailBatch {

// The random UUID keeps the delimiter from occurring inside a request by chance.
QString newBoundary()
{
    return QStringLiteral("zorvelbatch_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Path and query only, as the request line inside a part needs them; the host is that of the batch
// request. A query of "q=a b" goes out as "q=a%20b".
QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

QByteArray buildRequestBody(const GmailClient &client, const QList<GmailClient::BatchItem> &chunk, const QString &boundary)
{
    const QByteArray delimiter = "--" + boundary.toUtf8();
    QByteArray body;
    // An estimate that saves reallocations; longer requests still fit.
    body.reserve(chunk.size() * 320);
    for (qsizetype k = 0; k < chunk.size(); ++k) {
        const GmailClient::BatchItem &item = chunk.at(k);
        body += delimiter;
        body += "\r\nContent-Type: application/http\r\nContent-ID: <i";
        // Counts within the chunk, not the whole list. The answer echoes it as "response-i3" for
        // item 3, which positionIn() reads back.
        body += QByteArray::number(k);
        body += ">\r\n\r\nGET ";
        body += requestTarget(client.makeURL(item.path, item.query));
        body += "\r\n\r\n";
    }
    // The two extra dashes close the multipart body.
    body += delimiter + "--\r\n";
    return body;
}

std::optional<QString> boundaryOf(const QByteArray &contentType)
{
    const QString value = QString::fromUtf8(contentType);
    const qsizetype at = value.indexOf(QLatin1String("boundary="));
    if (at < 0)
        return std::nullopt;
    // Skips the nine characters of "boundary=". From boundary="abc"; x=1 this leaves "abc"; x=1,
    // then the semicolon cut and the stripping give abc.
    QStringView rest = QStringView(value).mid(at + 9);
    const qsizetype semicolon = rest.indexOf(u';');
    if (semicolon >= 0)
        rest = rest.left(semicolon);
    const auto strip = [](QChar c) { return c == u'"' || c == u' '; };
    while (!rest.isEmpty() && strip(rest.front()))
        rest = rest.mid(1);
    while (!rest.isEmpty() && strip(rest.back()))
        rest.chop(1);
    if (rest.isEmpty()) // splitting at a bare "--" would read garbage
        return std::nullopt;
    return rest.toString();
}

namespace {

// Head and rest at the first blank line ("\r\n\r\n", else "\n\n"); absent when there is none.
std::optional<std::pair<QStringView, QStringView>> splitAtBlankLine(QStringView text)
{
    // The CRLF form is searched through the whole text first, so a bare "\n\n" counts only when
    // there is no CRLF blank line at all.
    qsizetype at = text.indexOf(u"\r\n\r\n");
    qsizetype width = 4;
    if (at < 0) {
        at = text.indexOf(u"\n\n");
        width = 2;
    }
    if (at < 0)
        return std::nullopt;
    return std::make_pair(text.left(at), text.mid(at + width));
}

// Reads the item number from the part's headers: "response-i12>" gives 12. No marker, no digits or
// an overflowing number gives nothing, and the caller falls back to the order of the parts.
std::optional<qsizetype> positionIn(QStringView head)
{
    const qsizetype at = head.indexOf(u"response-i");
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + 10;
    // isDigit() also accepts digits of other scripts, so the second test keeps to ASCII.
    while (end < head.size() && head.at(end).isDigit() && head.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    const qsizetype value = head.mid(at + 10, end - at - 10).toLongLong(&ok);
    return ok ? std::optional<qsizetype>(value) : std::nullopt;
}

// Takes the code from the first line that is not empty: "HTTP/1.1 404 Not Found" gives 404. An
// unreadable line gives 0, which later fails the 2xx test like any error status.
int statusIn(QStringView head)
{
    for (QStringView line : head.tokenize(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QStringView> words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2)
            return 0;
        bool ok = false;
        const int status = words.at(1).toInt(&ok);
        return ok ? status : 0;
    }
    return 0;
}

} // namespace

// The result has exactly count slots, and a part that is missing or unreadable leaves its slot at
// the default. One bad part therefore costs one item and not the chunk.
QList<PartResult> parseBatchResponse(const QByteArray &body, const QString &boundary, qsizetype count)
{
    QList<PartResult> filled(std::max<qsizetype>(count, 0));
    if (boundary.isEmpty())
        return filled;
    const QString text = QString::fromUtf8(body); // invalid sequences become U+FFFD
    const QString delimiter = QStringLiteral("--") + boundary;
    const QList<QStringView> pieces = QStringView(text).split(delimiter);
    if (pieces.size() < 2)
        return filled;
    // Piece 0 is the text before the first delimiter. With two parts the split gives preamble,
    // part 0, part 1 and the closing "--", which is skipped below.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView piece = pieces.at(i);
        const qsizetype defaultPosition = i - 1;
        if (piece.startsWith(u"--"))
            continue;
        const auto part = splitAtBlankLine(piece);
        if (!part)
            continue;
        // A part nests two heads: first the part's own headers, then the status line and headers
        // of the embedded answer. What follows the second blank line is the resource.
        const auto embedded = splitAtBlankLine(part->second);
        if (!embedded)
            continue;
        // The echoed number wins over the order, since a server may answer the parts in another
        // sequence.
        const qsizetype position = positionIn(part->first).value_or(defaultPosition);
        if (position < 0 || position >= filled.size())
            continue;
        // If two parts name the same position, the later one stays. Trimming removes the line
        // break that belongs to the next delimiter.
        filled[position] = PartResult{statusIn(embedded->first), embedded->second.trimmed().toUtf8()};
    }
    return filled;
}

QCoro::Task<QList<PartResult>> executeBatch(GmailClient client, QList<GmailClient::BatchItem> chunk)
{
    const QString boundary = newBoundary(); // new for every call, the repeated one included
    GmailClient::Prepared prepared;
    prepared.request = QNetworkRequest(client.auth().endpoints().gmailBatchUrl());
    prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/mixed; boundary=" + boundary.toUtf8()));
    prepared.method = "POST";
    prepared.timeout = client.options().timeout;
    // Copied now, because prepared is moved away in the next statement and the error below needs
    // the URL.
    const QUrl url = prepared.request.url();
    const GmailClient::Answer answer = co_await client.perform(std::move(prepared), buildRequestBody(client, chunk, boundary));
    const std::optional<QString> answerBoundary = boundaryOf(answer.header("Content-Type"));
    // Raised as a transport error, so batchGetWith() treats two such answers like an unreachable
    // host and does not fetch the chunk's items singly.
    if (!answerBoundary)
        throw TransportError(TransportError::Kind::Other, QNetworkReply::ProtocolFailure, url,
                             QStringLiteral("batch answer names no multipart boundary"));
    co_return parseBatchResponse(answer.body, *answerBoundary, chunk.size());
}

// One gauge for the process, shared by the fallback fetches of all batches.
FallbackGauge &fallbackGauge()
{
    static FallbackGauge gauge;
    return gauge;
}

} // namespace GmailBatch

namespace {

// Turns every failure except cancellation into an empty result, as concurrentMap() needs a
// transform that does not throw for ordinary errors. When failure is given, the exception is kept
// there and overwrites an earlier one.
template<class T>
QCoro::Task<std::optional<T>> fetchSingleWith(GmailClient client, GmailClient::BatchItem item,
                                              GmailClient::BatchFailure failure = nullptr)
{
    try {
        GmailClient::Prepared prepared = client.prepare("GET", item.path, item.query);
        const GmailClient::Answer answer = co_await client.perform(std::move(prepared));
        // An empty body is parsed as an empty object. Parsing happens inside the try, so malformed
        // JSON counts as a failed fetch too.
        co_return T::fromJson(Json::parse(answer.body.isEmpty() ? QByteArrayLiteral("{}") : answer.body));
    } catch (const CancellationError &) {
        throw; // the network or the caller went away: nothing further may be sent
    } catch (const std::exception &e) {
        qCDebug(lcGmail) << "single fetch failed:" << e.what();
        if (failure)
            *failure = std::current_exception();
    } catch (...) {
        if (failure)
            *failure = std::current_exception();
    }
    co_return std::nullopt;
}

template<class T>
QCoro::Task<std::optional<T>> gaugedFetch(GmailClient client, GmailClient::BatchItem item, GmailClient::BatchFailure failure)
{
    auto &gauge = GmailBatch::fallbackGauge();
    // The count goes up before the comparison: a third fetch beside two running ones raises the
    // peak from 2 to 3.
    gauge.peak = std::max(gauge.peak, ++gauge.inFlight);
    std::optional<T> value = co_await fetchSingleWith<T>(std::move(client), std::move(item), std::move(failure));
    --gauge.inFlight;
    co_return value;
}

// Rethrows to find the type, since an exception_ptr can't be inspected directly. The pointer must
// not be null.
bool isTransportError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &) {
        return true;
    } catch (...) {
    }
    return false;
}

template<class T>
QCoro::Task<QList<std::optional<T>>> batchGetWith(GmailClient client, QList<GmailClient::BatchItem> items,
                                                  GmailClient::BatchFailure failure)
{
    // Every error lands here; the caller sees it only when no item came back.
    const GmailClient::BatchFailure last = std::make_shared<std::exception_ptr>();
    const auto finish = [&](QList<std::optional<T>> results) {
        // Also true for an empty list, in which case the caller's failure is set to a null
        // pointer.
        const bool none = std::none_of(results.cbegin(), results.cend(), [](const std::optional<T> &r) { return r.has_value(); });
        if (failure && none)
            *failure = *last;
        return results;
    };
    const qsizetype n = items.size();
    QList<std::optional<T>> results(n);
    QSet<qsizetype> failed; // positions never to be fetched singly

    // A lone item skips the batch and goes straight to the single fetch below.
    if (n >= 2) {
        for (qsizetype start = 0; start < n; start += GmailBatch::maxItemsPerRequest) {
            // mid() stops at the end of the list: five items with a limit of two would give chunks
            // at 0, 2 and 4, the last with one item.
            const QList<GmailClient::BatchItem> chunk = items.mid(start, GmailBatch::maxItemsPerRequest);
            std::optional<QList<GmailBatch::PartResult>> parts;
            std::exception_ptr error;
            // The second call happens only when the first one threw. A batch that was answered is
            // not repeated, even if some of its parts failed.
            for (int call = 0; call < 2 && !parts; ++call) {
                try {
                    parts = co_await GmailBatch::executeBatch(client, chunk);
                } catch (const CancellationError &) {
                    // Ends the whole call, and results from earlier chunks are dropped with it.
                    throw;
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (!parts) {
                *last = error;
                // A transport failure twice means the host is unreachable: don't fan out to it.
                if (isTransportError(error)) {
                    // k counts within the chunk, so start is added to get the position in the full
                    // list.
                    for (qsizetype k = 0; k < chunk.size(); ++k)
                        failed.insert(start + k);
                }
                // After any other error the chunk's positions stay empty but not marked as failed,
                // so the single fetches below try them.
                continue;
            }
            for (qsizetype k = 0; k < parts->size(); ++k) {
                const GmailBatch::PartResult &part = parts->at(k);
                // Leaves the slot empty, which sends the item to the single fetch whatever the
                // part's status was, a 404 included.
                if (part.status < 200 || part.status > 299 || !part.body)
                    continue;
                // A body that does not parse is treated in the same way: the slot stays empty and
                // the single fetch decides.
                try {
                    results[start + k] = T::fromJson(Json::parse(*part.body));
                } catch (...) {
                }
            }
        }
    }

    // Positions without a result, apart from those of chunks lost to transport errors.
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < n; ++i) {
        if (!results.at(i) && !failed.contains(i))
            missing.append(i);
    }
    if (missing.isEmpty())
        co_return finish(std::move(results));
    // Passing last on lets the error of a single fetch replace that of the batch, so the caller
    // sees the most recent one.
    auto fetch = [client, items, last](qsizetype position) { return gaugedFetch<T>(client, items.at(position), last); };
    const auto fetched = co_await concurrentMap(missing, GmailBatch::singleFetchLimit, fetch);
    // Slot j of fetched belongs to position missing[j]: with missing holding 1 and 4, the second
    // result goes to results[4].
    for (qsizetype j = 0; j < missing.size(); ++j) {
        if (fetched.at(j))
            results[missing.at(j)] = *fetched.at(j);
    }
    co_return finish(std::move(results));
}

} // namespace

// Passes a copy of the client, so the running task does not depend on this object staying alive.
template<class T>
QCoro::Task<QList<std::optional<T>>> GmailClient::batchGet(QList<BatchItem> items, BatchFailure failure) const
{
    return batchGetWith<T>(*this, std::move(items), std::move(failure));
}

// Gives no place for the error, so a failure shows only as an empty result and a debug line.
template<class T>
QCoro::Task<std::optional<T>> GmailClient::fetchSingle(BatchItem item) const
{
    return fetchSingleWith<T>(*this, std::move(item));
}

// The template bodies exist only in this translation unit, so each resource type used elsewhere
// must be instantiated here. A type left out compiles at the call and then fails to link.
template QCoro::Task<QList<std::optional<APIMessage>>> GmailClient::batchGet<APIMessage>(QList<BatchItem>, BatchFailure) const;
template QCoro::Task<QList<std::optional<APIThread>>> GmailClient::batchGet<APIThread>(QList<BatchItem>, BatchFailure) const;
template QCoro::Task<QList<std::optional<APILabel>>> GmailClient::batchGet<APILabel>(QList<BatchItem>, BatchFailure) const;
template QCoro::Task<std::optional<APIMessage>> GmailClient::fetchSingle<APIMessage>(BatchItem) const;
template QCoro::Task<std::optional<APIThread>> GmailClient::fetchSingle<APIThread>(BatchItem) const;
template QCoro::Task<std::optional<APILabel>> GmailClient::fetchSingle<APILabel>(BatchItem) const;
