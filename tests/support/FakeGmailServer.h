#pragma once

#include "FakeHttpServer.h"
#include "FakeMailbox.h"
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
// FakeHttpServer::enqueue with restPath()), it checks the bearer token and serves the REST calls
// from a FakeMailbox: lists with search and paging, get in every format, labels with counts,
// send-as, modify, batchModify, trash and untrash, attachments; "fields" cuts every answer.
// Search syntax the mailbox cannot evaluate is recorded in violations() too.
class FakeGmailServer : public FakeHttpServer
{
    Q_OBJECT
    // Declared first: `labels` and `sendAs` refer into it.
    std::shared_ptr<FakeMailbox> m_mailbox = std::make_shared<FakeMailbox>();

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

    // Gmail tells accounts apart only by the bearer token: requests bearing `token` are served
    // from `mailbox`, every other token from the default mailbox().
    void addAccount(const QString &token, std::shared_ptr<FakeMailbox> mailbox);
    FakeMailbox &mailbox() { return *m_mailbox; }
    FakeMailbox &mailboxFor(const QString &token);

    // Raw records that threads.get / messages.get answer verbatim ahead of the mailbox (for an
    // exact or malformed record); never listed, modified or cut by "fields".
    QMap<QString, QJsonObject> threads;
    QMap<QString, QJsonObject> messages;
    // The default mailbox's label and send-as records.
    QJsonArray &labels;
    QJsonArray &sendAs;

    // A canned default mailbox: threads "t1", "t2" with messages "m1", "m2" (INBOX, UNREAD);
    // INBOX and the user label Label_1 "Projects"; one alias.
    void fillSample();

    // Google's error body.
    static Answer error(int status, const QString &message, const QString &reason = QStringLiteral("failed"));

protected:
    Answer handle(const Request &request) override;

private:
    // The REST table served from a mailbox; called once per request, batch inner requests included.
    Answer serveMailbox(FakeMailbox &box, const Request &request, const QStringList &parts);
    void audit(const Request &request);
    static QString rawPath(const Request &request);

    std::shared_ptr<const GmailDiscovery> m_discovery;
    QString m_discoveryProblem;
    QStringList m_violations;
    QHash<QString, std::shared_ptr<FakeMailbox>> m_accounts;
};
