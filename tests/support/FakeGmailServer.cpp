#include "FakeGmailServer.h"

#include <QDebug>

namespace {
const QString restPrefix = QStringLiteral("/gmail/v1/users/me/");
}

FakeGmailServer::FakeGmailServer(QObject *parent) : FakeHttpServer(parent)
{
    m_discovery = GmailDiscovery::load(&m_discoveryProblem);
    if (!m_discovery)
        qWarning().noquote() << "FakeGmailServer:" << m_discoveryProblem;
    // Every request is audited, scripted ones included.
    connect(this, &FakeHttpServer::requestReceived, this, [this](const Request &r) { audit(r); });
}

QString FakeGmailServer::restPath(const QString &relative)
{
    return restPrefix + relative;
}

QString FakeGmailServer::rawPath(const Request &request)
{
    const qsizetype q = request.target.indexOf('?');
    return QString::fromLatin1(q < 0 ? request.target : request.target.left(q));
}

void FakeGmailServer::audit(const Request &request)
{
    if (!m_discovery || request.path == QLatin1String("/batch/gmail/v1"))
        return;
    QStringList names;
    for (const auto &item : request.query)
        names.append(item.first);
    const QString problem = m_discovery->check(request.method, rawPath(request), names);
    if (!problem.isEmpty()) {
        const QString text = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(request.method), QString::fromLatin1(request.target), problem);
        qWarning().noquote() << "FakeGmailServer refused a request the Gmail API does not declare:" << text;
        m_violations.append(text);
    }
}

FakeHttpServer::Answer FakeGmailServer::error(int status, const QString &message, const QString &reason)
{
    return Answer::json(status, QJsonObject {{"error", QJsonObject {{"code", status}, {"message", message},
                                                                    {"errors", QJsonArray {QJsonObject {{"reason", reason}, {"message", message}}}}}}});
}

void FakeGmailServer::fillSample()
{
    const auto message = [](const QString &id, const QString &thread, const QString &subject) {
        return QJsonObject {{"id", id}, {"threadId", thread}, {"labelIds", QJsonArray {"INBOX", "UNREAD"}},
                            {"snippet", subject}, {"historyId", "1000"}, {"internalDate", "1767225600000"},
                            {"payload", QJsonObject {{"mimeType", "text/plain"},
                                                     {"headers", QJsonArray {QJsonObject {{"name", "Subject"}, {"value", subject}}}},
                                                     {"body", QJsonObject {{"size", 5}, {"data", "aGVsbG8"}}}}}};
    };
    messages.insert("m1", message("m1", "t1", "First"));
    messages.insert("m2", message("m2", "t2", "Second"));
    threads.insert("t1", QJsonObject {{"id", "t1"}, {"historyId", "1000"}, {"messages", QJsonArray {messages["m1"]}}});
    threads.insert("t2", QJsonObject {{"id", "t2"}, {"historyId", "1001"}, {"messages", QJsonArray {messages["m2"]}}});
    labels = QJsonArray {QJsonObject {{"id", "INBOX"}, {"name", "INBOX"}, {"type", "system"}},
                         QJsonObject {{"id", "Label_1"}, {"name", "Projects"}, {"type", "user"}}};
    sendAs = QJsonArray {QJsonObject {{"sendAsEmail", "ada@example.com"}, {"displayName", "Ada"}, {"isPrimary", true}}};
}

FakeHttpServer::Answer FakeGmailServer::handle(const Request &request)
{
    if (m_discovery && request.path != QLatin1String("/batch/gmail/v1")) {
        QStringList names;
        for (const auto &item : request.query)
            names.append(item.first);
        const QString problem = m_discovery->check(request.method, rawPath(request), names);
        if (!problem.isEmpty())
            return error(400, QStringLiteral("Undeclared request: ") + problem, QStringLiteral("badRequest"));
    }

    const QByteArray auth = request.header("Authorization");
    const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
    if (token.isEmpty() || (!acceptedTokens.isEmpty() && !acceptedTokens.contains(token)))
        return error(401, QStringLiteral("Request had invalid authentication credentials."), QStringLiteral("authError"));

    if (!request.path.startsWith(restPrefix))
        return error(404, QStringLiteral("Not Found"), QStringLiteral("notFound"));
    const QStringList parts = request.path.mid(restPrefix.size()).split(u'/');
    const bool get = request.method == "GET";

    if (get && parts == QStringList {"labels"})
        return Answer::json(200, QJsonObject {{"labels", labels}});
    if (get && parts == QStringList {"settings", "sendAs"})
        return Answer::json(200, QJsonObject {{"sendAs", sendAs}});
    if (get && parts.size() == 1 && (parts[0] == u"threads" || parts[0] == u"messages")) {
        const bool isThreads = parts[0] == u"threads";
        QJsonArray list;
        if (isThreads) {
            for (const QJsonObject &t : threads)
                list.append(QJsonObject {{"id", t["id"]}, {"historyId", t["historyId"]}, {"snippet", ""}});
        } else {
            for (const QJsonObject &m : messages)
                list.append(QJsonObject {{"id", m["id"]}, {"threadId", m["threadId"]}});
        }
        QJsonObject page {{"resultSizeEstimate", list.size()}};
        if (!list.isEmpty())
            page.insert(parts[0], list);
        return Answer::json(200, page);
    }
    if (get && parts.size() == 2 && parts[0] == u"threads" && threads.contains(parts[1]))
        return Answer::json(200, threads.value(parts[1]));
    if (get && parts.size() == 2 && parts[0] == u"messages" && messages.contains(parts[1]))
        return Answer::json(200, messages.value(parts[1]));
    return error(404, QStringLiteral("Requested entity was not found."), QStringLiteral("notFound"));
}
