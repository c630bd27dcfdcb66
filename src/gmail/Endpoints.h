#pragma once

#include <QString>
#include <QUrl>

// Where the client talks to: Google's hosts, the relay service and the OAuth client.
// Defaults come from the build; the ZORVEL_* environment variables override them
// (tests and the demo run point them at local fakes).
struct Endpoints
{
    QUrl gmailHost;    // scheme + host (+ port) of the Gmail API host
    QUrl authorizeUrl; // Google's authorization endpoint
    QUrl tokenUrl;     // Google's token endpoint
    QUrl serviceUrl;   // relay and own-account service base URL
    QString clientId;
    QString clientSecret; // empty: none is sent

    static Endpoints defaults();
    static Endpoints fromEnvironment();

    // https, or plain http on a loopback host only.
    static bool isAcceptableBase(const QUrl &url);
    // Every URL above is acceptable.
    bool isValid() const;

    QUrl gmailRestBase() const;   // <host>/gmail/v1/users/me/
    QUrl gmailBatchUrl() const;   // <host>/batch/gmail/v1
    QUrl gmailUploadBase() const; // <host>/upload/gmail/v1/users/me/
};
