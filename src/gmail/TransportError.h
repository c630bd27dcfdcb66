#pragma once

#include "model/ZorvelError.h"

#include <QNetworkReply>
#include <QUrl>

#include <exception>

// A request that ended without an HTTP answer: the network failed, or the client's own
// inactivity timer fired. A user cancellation is a CancellationError instead.
class TransportError : public ZorvelError
{
public:
    enum class Kind {
        TimedOut,
        NetworkConnectionLost,
        NotConnectedToInternet,
        CannotConnectToHost,
        CannotFindHost,
        DnsLookupFailed,
        Other,
    };

    TransportError(Kind kind, QNetworkReply::NetworkError code, QUrl url, QString detail = {});

    // The kind of a reply's failure; `timedOut` when the client's own timer aborted it.
    static Kind kindOf(QNetworkReply::NetworkError code, bool timedOut);

    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError code() const { return m_code; }
    const QUrl &url() const { return m_url; }

    QString userText() const override;
    QString logText() const override;

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
    QUrl m_url;
    QString m_detail;
};

// Time-out, lost connection, not connected, cannot connect, cannot find host, DNS failure.
bool isTransient(const TransportError &error);
// Same test on any error; false for everything that is not a TransportError.
bool isTransient(const std::exception_ptr &error);
