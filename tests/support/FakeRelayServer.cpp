/*
 * Serves logos over GET and the relay and account paths over POST, from maps and lists that a test
 * can preset or inspect. handle() tries the logo path first, refuses other requests that are not
 * POST, then parses the body once and picks a branch by exact path. State carries over between
 * requests: a registration or snooze stays until a later request changes it, and each login
 * advances the number that verify expects. The static helpers build answers, and bodies() and
 * lastBody() read the base class's request log.
 */
#include "FakeRelayServer.h"

#include <QJsonArray>
#include <QJsonDocument>

// Gives one entry per logged POST, so indexes line up with requests("POST", path).
QList<QJsonObject> FakeRelayServer::bodies(const QString &path) const
{
    QList<QJsonObject> out;
    for (const Request &r : requests("POST", path))
        out.append(QJsonDocument::fromJson(r.body).object());
    return out;
}

// An empty result means either no POST on the path or a last POST without a body; the size of
// bodies() tells them apart.
QByteArray FakeRelayServer::lastBody(const QString &path) const
{
    const QList<Request> rs = requests("POST", path);
    return rs.isEmpty() ? QByteArray() : rs.last().body;
}

FakeHttpServer::Answer FakeRelayServer::failure(int status, const QString &error)
{
    return Answer::json(status, QJsonObject{{QStringLiteral("error"), error}});
}

// The page text stays the same whatever the status; its use is a body that does not parse as JSON.
FakeHttpServer::Answer FakeRelayServer::html(int status)
{
    return Answer::text(status, QStringLiteral("<html><body><h1>Internal Server Error</h1></body></html>"),
                        "text/html; charset=utf-8");
}

FakeHttpServer::Answer FakeRelayServer::redirect(const QUrl &to, int status)
{
    // The encoded form keeps the header value plain ASCII. With the default 307 a client has to
    // repeat the same method and body at the new address.
    return Answer::empty(status).withHeader("Location", to.toEncoded());
}

QByteArray FakeRelayServer::samplePng()
{
    static const char bytes[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10"
        "\x08\x02\x00\x00\x00\x90\x91\x68\x36\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\x78\x50\x25"
        "\x47\x12\x62\x18\xd5\x30\xaa\x61\xf8\x6a\x00\x00\xa6\xd0\x78\x10\x22\xd8\x52\x85\x00\x00\x00\x00"
        "\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The data holds zero bytes, so the length must be given: without it QByteArray would stop at
    // the first zero, after 8 bytes. The 1 taken off is the terminator of the literal.
    return QByteArray(bytes, sizeof(bytes) - 1);
}

FakeHttpServer::Answer FakeRelayServer::png(const QByteArray &bytes)
{
    return Answer::bytes(200, bytes, "image/png");
}

FakeHttpServer::Answer FakeRelayServer::handle(const Request &request)
{
    static const QString avatarPrefix = QStringLiteral("/v1/avatar/");
    if (request.method == "GET" && request.path.startsWith(avatarPrefix) && request.path.endsWith(QLatin1String(".png"))) {
        // "/v1/avatar/example.com.png" loses the 11 characters of the prefix and then the 4 of
        // ".png", leaving "example.com". The lookup in logos is exact, including case.
        const QString domain = request.path.mid(avatarPrefix.size()).chopped(4);
        const auto it = logos.constFind(domain);
        if (it == logos.constEnd())
            return Answer::empty(404);
        return png(*it);
    }
    // Must follow the logo branch, the one place where a GET is served.
    if (request.method != "POST")
        return failure(405, QStringLiteral("method not allowed"));
    // A body that is not a JSON object gives an empty one, and missing fields then read as empty
    // strings rather than causing an error.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString idToken = body.value(QStringLiteral("id_token")).toString();
    if (request.path == QLatin1String("/v1/register")) {
        // Registering the same ID token again replaces its device token, so there is one entry per
        // ID token.
        registered.insert(idToken, body.value(QStringLiteral("device_token")).toString());
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (request.path == QLatin1String("/v1/unregister")) {
        // Removing an unknown ID token changes nothing and still answers 200.
        registered.remove(idToken);
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (request.path == QLatin1String("/v1/settings"))
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    // ---- Snooze schedule: "/v1/snooze" records or ends a snooze, "/v1/snoozes" lists them ----
    if (request.path == QLatin1String("/v1/snooze")) {
        const QString threadId = body.value(QStringLiteral("thread_id")).toString();
        // Dropping the old entry first keeps at most one per thread; a repeated snooze replaces
        // the time and moves to the end of the list.
        snoozes.removeIf([&](const SnoozeItem &s) { return s.threadId == threadId; });
        const QJsonValue until = body.value(QStringLiteral("until"));
        // A missing or non-string "until" ends the snooze just as null does.
        if (until.isString())
            snoozes.append(SnoozeItem{threadId, until.toString()});
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (request.path == QLatin1String("/v1/snoozes")) {
        QJsonArray items;
        for (const SnoozeItem &s : snoozes)
            items.append(QJsonObject{{QStringLiteral("thread_id"), s.threadId}, {QStringLiteral("until"), s.until}});
        return Answer::json(200, QJsonObject{{QStringLiteral("snoozes"), items}, {QStringLiteral("label_id"), snoozeLabelId}});
    }
    // ---- Own-account service ----
    if (request.path == QLatin1String("/v1/master/login"))
        return Answer::json(200, QJsonObject{{QStringLiteral("session"), QStringLiteral("provisional-%1").arg(++provisionalSessions)}});
    if (request.path == QLatin1String("/v1/master/verify")) {
        // The number is the current login count: after two logins "provisional-2" is accepted and
        // "provisional-1" gets 401. Verifying does not use the session up.
        const QByteArray expected = QByteArray("Bearer provisional-") + QByteArray::number(provisionalSessions);
        if (body.value(QStringLiteral("code")).toString() != ownAccountCode || request.header("Authorization") != expected)
            return failure(401, QStringLiteral("wrong code"));
        return Answer::json(200, QJsonObject{{QStringLiteral("master"), ownAccountEmail}});
    }
    if (request.path == QLatin1String("/v1/master/link"))
        return Answer::json(200, QJsonObject{{QStringLiteral("master"), ownAccountEmail}});
    if (request.path == QLatin1String("/v1/master/unlink") || request.path == QLatin1String("/v1/master/logout")
        || request.path == QLatin1String("/v1/master/delete"))
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    return failure(404, QStringLiteral("no such path"));
}
