#include "FakeRelayServer.h"

#include <QJsonArray>
#include <QJsonDocument>

QList<QJsonObject> FakeRelayServer::bodies(const QString &path) const
{
    QList<QJsonObject> out;
    for (const Request &r : requests("POST", path))
        out.append(QJsonDocument::fromJson(r.body).object());
    return out;
}

QByteArray FakeRelayServer::lastBody(const QString &path) const
{
    const QList<Request> rs = requests("POST", path);
    return rs.isEmpty() ? QByteArray() : rs.last().body;
}

FakeHttpServer::Answer FakeRelayServer::failure(int status, const QString &error)
{
    return Answer::json(status, QJsonObject{{QStringLiteral("error"), error}});
}

FakeHttpServer::Answer FakeRelayServer::html(int status)
{
    return Answer::text(status, QStringLiteral("<html><body><h1>Internal Server Error</h1></body></html>"),
                        "text/html; charset=utf-8");
}

FakeHttpServer::Answer FakeRelayServer::redirect(const QUrl &to, int status)
{
    return Answer::empty(status).withHeader("Location", to.toEncoded());
}

FakeHttpServer::Answer FakeRelayServer::handle(const Request &request)
{
    if (request.method != "POST")
        return failure(405, QStringLiteral("method not allowed"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString idToken = body.value(QStringLiteral("id_token")).toString();
    if (request.path == QLatin1String("/v1/register")) {
        registered.insert(idToken, body.value(QStringLiteral("device_token")).toString());
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (request.path == QLatin1String("/v1/unregister")) {
        registered.remove(idToken);
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (request.path == QLatin1String("/v1/settings"))
        return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    // ---- Snooze schedule: "/v1/snooze" records or ends a snooze, "/v1/snoozes" lists them ----
    if (request.path == QLatin1String("/v1/snooze")) {
        const QString threadId = body.value(QStringLiteral("thread_id")).toString();
        snoozes.removeIf([&](const SnoozeItem &s) { return s.threadId == threadId; });
        const QJsonValue until = body.value(QStringLiteral("until"));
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
    return failure(404, QStringLiteral("no such path"));
}
