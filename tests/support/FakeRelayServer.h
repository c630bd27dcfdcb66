#pragma once

#include "FakeHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

// A fake relay and own-account service on 127.0.0.1. Every request is logged with its headers and
// its parsed JSON body. Without a scripted answer the relay paths answer 200 and keep a small
// registry (register / unregister); "/v1/snooze" records a snooze in `snoozes` (a null "until"
// ends it) and "/v1/snoozes" answers the list held there.
// "GET /v1/avatar/<domain>.png" answers 200 with the bytes in `logos`, else 404; a 500, a slow or
// a non-image answer is scripted with enqueue("GET", avatarPath(domain), ...).
// Own-account paths: "/v1/master/login" hands out provisional sessions "provisional-<n>";
// "/v1/master/verify" takes `ownAccountCode` with the latest one (else 401) and answers
// `ownAccountEmail`; link, unlink, logout and delete answer 200.
// Scripted answers (statuses, redirects, raw bodies) go through enqueue() as with any fake.
class FakeRelayServer : public FakeHttpServer
{
    Q_OBJECT
public:
    struct SnoozeItem
    {
        QString threadId;
        QString until; // sent exactly as given, e.g. with or without fractional seconds
    };

    explicit FakeRelayServer(QObject *parent = nullptr) : FakeHttpServer(parent) {}

    // The base URL the client is given: http://127.0.0.1:<port>.
    QUrl baseUrl() const { return url(); }

    // JSON bodies received on `path`, in order (non-JSON bodies give an empty object).
    QList<QJsonObject> bodies(const QString &path) const;
    // Raw bytes of the last body received on `path`.
    QByteArray lastBody(const QString &path) const;

    // Answers with the relay's failure shapes.
    static Answer failure(int status, const QString &error); // {"error": error}
    static Answer html(int status);                          // an HTML error page
    static Answer redirect(const QUrl &to, int status = 307);

    // Sender logos: the request path of a domain, how many requests it got, a small valid PNG
    // (16 x 16, one colour) and the 200 answer carrying bytes as image/png.
    static QString avatarPath(const QString &domain) { return QStringLiteral("/v1/avatar/") + domain + QStringLiteral(".png"); }
    int avatarRequests(const QString &domain) const { return int(requests("GET", avatarPath(domain)).size()); }
    static QByteArray samplePng();
    static Answer png(const QByteArray &bytes = samplePng());

    // Device tokens registered per ID token by "/v1/register", dropped by "/v1/unregister".
    QHash<QString, QString> registered;
    QList<SnoozeItem> snoozes;
    // Domain to the logo bytes its avatar path answers with.
    QHash<QString, QByteArray> logos;
    QString snoozeLabelId = QStringLiteral("Label_99");
    QString ownAccountCode = QStringLiteral("123456");
    QString ownAccountEmail = QStringLiteral("me@zorvel.app");
    int provisionalSessions = 0;

protected:
    Answer handle(const Request &request) override;
};
