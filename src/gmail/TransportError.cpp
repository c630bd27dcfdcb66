/*
 * Sorts failed network requests into a few kinds, which then decide the text shown to the user and
 * whether the failure counts as transient. The test on an exception_ptr unwraps the error and
 * hands it to the test on the kind.
 */
#include "TransportError.h"

#include <QCoreApplication>

TransportError::TransportError(Kind kind, QNetworkReply::NetworkError code, QUrl url, QString detail)
    : m_kind(kind), m_code(code), m_url(std::move(url)), m_detail(std::move(detail))
{
}

TransportError::Kind TransportError::kindOf(QNetworkReply::NetworkError code, bool timedOut)
{
    // Checked before the code, because a reply aborted by the client reports a cancellation, which
    // would otherwise end up as Other.
    if (timedOut)
        return Kind::TimedOut;
    switch (code) {
    case QNetworkReply::TimeoutError:
        return Kind::TimedOut;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed after the request went out; not sent again
        return Kind::NetworkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Kind::NotConnectedToInternet;
    case QNetworkReply::ConnectionRefusedError:
        return Kind::CannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return Kind::CannotFindHost;
    // Whatever is not listed becomes Other and is therefore not transient.
    default:
        return Kind::Other;
    }
}

QString TransportError::userText() const
{
    // Without a default label the compiler can warn when a new Kind has no text; Other leaves the
    // switch for the general sentence.
    switch (m_kind) {
    case Kind::TimedOut:
        return QCoreApplication::translate("TransportError", "The request timed out.");
    case Kind::NetworkConnectionLost:
        return QCoreApplication::translate("TransportError", "The network connection was lost.");
    case Kind::NotConnectedToInternet:
        return QCoreApplication::translate("TransportError", "The Internet connection appears to be offline.");
    case Kind::CannotConnectToHost:
        return QCoreApplication::translate("TransportError", "Could not connect to the server.");
    case Kind::CannotFindHost:
        return QCoreApplication::translate("TransportError", "A server with the specified hostname could not be found.");
    case Kind::DnsLookupFailed:
        return QCoreApplication::translate("TransportError", "The DNS lookup failed.");
    case Kind::Other:
        break;
    }
    return QCoreApplication::translate("TransportError", "A network error occurred.");
}

// The first number is the Kind's position in the enum, so reordering the enum changes the meaning
// of log lines: a connection closed by the server logs kind 1. URL and detail go into one arg
// call, which fills both places in a single pass, so a percent sequence such as "%40" in the URL
// is not taken for a place marker.
QString TransportError::logText() const
{
    // Path only: queries may hold search text.
    return QStringLiteral("network error %1 (%2) for %3%4")
        .arg(int(m_kind))
        .arg(int(m_code))
        .arg(m_url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString(),
             m_detail.isEmpty() ? QString() : QStringLiteral(": ") + m_detail);
}

bool isTransient(const TransportError &error)
{
    return error.kind() != TransportError::Kind::Other;
}

bool isTransient(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &e) {
        return isTransient(e);
    } catch (...) {
        // Swallows all other exceptions, so the test itself does not throw them on.
        return false;
    }
}
