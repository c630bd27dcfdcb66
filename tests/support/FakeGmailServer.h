#pragma once

#include "FakeHttpServer.h"
#include "GmailDiscovery.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <memory>

// A fake Gmail REST host held to the real API: every request whose verb, path or query
// parameter gmail.v1.json does not declare is answered 400 and recorded in violations(), which
// tests check in cleanup(). The batch path is the one exception. Beyond scripted answers (see
// FakeHttpServer::enqueue with restPath()), it checks the bearer token and serves a small mailbox.
class FakeGmailServer : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeGmailServer(QObject *parent = nullptr);

    // "/gmail/v1/users/me/<relative>", the key for enqueue() and requests().
    static QString restPath(const QString &relative);
    // Scheme, host and port to hand to Endpoints::gmailHost.
    QUrl host() const { return url(); }

    // Whether gmail.v1.json was found; when not, `discoveryProblem` says why.
    bool checksDiscovery() const { return bool(m_discovery); }
    QString discoveryProblem() const { return m_discoveryProblem; }
    const QStringList &violations() const { return m_violations; }

    // Bearer tokens the mailbox accepts; empty accepts any "Bearer <non-empty>".
    QSet<QString> acceptedTokens;

    // The mailbox: threads and messages by id, labels and send-as identities.
    QMap<QString, QJsonObject> threads;
    QMap<QString, QJsonObject> messages;
    QJsonArray labels;
    QJsonArray sendAs;

    // A canned mailbox: threads "t1", "t2" with messages "m1", "m2"; INBOX and a user label; one alias.
    void fillSample();

    // Google's error body.
    static Answer error(int status, const QString &message, const QString &reason = QStringLiteral("failed"));

protected:
    Answer handle(const Request &request) override;

private:
    void audit(const Request &request);
    static QString rawPath(const Request &request);

    std::shared_ptr<const GmailDiscovery> m_discovery;
    QString m_discoveryProblem;
    QStringList m_violations;
};
