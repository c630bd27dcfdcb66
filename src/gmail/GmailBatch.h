#pragma once

#include "GmailClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The pieces of the batch runner (GmailClient::batchGet): building one multipart/mixed request
// of embedded GETs, sending it, and reading the multipart answer back into one slot per item.
namespace GmailBatch {

constexpr qsizetype maxItemsPerRequest = 50;
constexpr qsizetype singleFetchLimit = 8;

// The embedded answer of one item: its HTTP status (0 when unreadable) and its body.
struct PartResult
{
    int status = 0;
    std::optional<QByteArray> body;
};

// "zorvelbatch_" + a new UUID in upper case with its dashes.
QString newBoundary();
// The URL's encoded path and, when it has one, "?" and its encoded query, exactly as held.
QByteArray requestTarget(const QUrl &url);
// One part per item ("Content-ID: <iK>", K from 0 within the chunk), then the closing delimiter.
QByteArray buildRequestBody(const GmailClient &client, const QList<GmailClient::BatchItem> &chunk,
                            const QString &boundary);
// The boundary parameter of a Content-Type value, quotes and spaces stripped; absent when the
// value names none or an empty one.
std::optional<QString> boundaryOf(const QByteArray &contentType);
// `count` slots; a part lands in the slot named by "response-i<k>" in its head, else by its place.
// Never fails: malformed parts are skipped.
QList<PartResult> parseBatchResponse(const QByteArray &body, const QString &boundary, qsizetype count);

// Sends one chunk (1 to 50 items) as a batch request. Throws what perform throws, and a
// TransportError when the answer names no boundary.
QCoro::Task<QList<PartResult>> executeBatch(GmailClient client, QList<GmailClient::BatchItem> chunk);

// Single fetches of the fallback currently running and the most seen at once, so tests can see
// the bound that QNetworkAccessManager's six connections per host hide at the server.
struct FallbackGauge
{
    int inFlight = 0;
    int peak = 0;
};
FallbackGauge &fallbackGauge();

} // namespace GmailBatch
