#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include "Cancellation.h"

class NetworkAccessManager;

// One HTTP exchange with an inactivity time-out: the timer restarts on every upload or
// download progress, so a slow answer that keeps sending data is never cut off.
namespace HttpExchange {

struct Answer
{
    int status = 0; // 0: no HTTP status line
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray &name) const; // first match, case-insensitive
};

// Sends `request` with `method` and the body when given. An answer with an HTTP status comes
// back whatever the status; a failure without one throws TransportError (time-outs included),
// a cancellation or an abort by anyone else throws CancellationError. Only the project's manager
// is taken: it keeps a request other than GET from reaching the server twice.
QCoro::Task<Answer> send(NetworkAccessManager *network, QNetworkRequest request, QByteArray method,
                         std::optional<QByteArray> body, std::chrono::milliseconds inactivityTimeout,
                         QPointer<Cancellation> cancellation);

} // namespace HttpExchange
