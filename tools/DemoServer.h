#pragma once

#include "support/FakeGmailHost.h"
#include "support/FakeHttpServer.h"
#include "support/FakeOAuthServer.h"
#include "support/FakeRelayServer.h"
#include "support/FakeTokenServer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

class FakeMailbox;

// A fake whose routing the front calls directly.
template<class Fake>
class Routed : public Fake
{
public:
    using Fake::Fake;
    FakeHttpServer::Answer answerFor(const FakeHttpServer::Request &request) { return this->handle(request); }
};

// The demo's stand-in for Google and the Zorvel service, on one port of 127.0.0.1: the test fakes
// behind one front. Gmail serves three sample mailboxes; the authorization page consents at once,
// each time for the next sample account; the token endpoint exchanges codes and refreshes; the
// relay keeps registrations and snoozes (and moves a snoozed conversation out of the inbox and
// back, as the real service does); the own-account service "e-mails" its code by saying it;
// "/images/<name>" serves the newsletters' pictures; "/v1/avatar/<domain>.png" a few logos.
class DemoServer : public FakeHttpServer
{
    Q_OBJECT
public:
    // The OAuth client the stand-in expects; a client gets it through its settings.
    static inline const QString clientId = QStringLiteral("zorvel-demo.apps.example.com");

    explicit DemoServer(QObject *parent = nullptr);
    ~DemoServer() override;

    // ZORVEL_* variables pointing a client here, in a fixed order.
    QList<QPair<QString, QString>> clientSettings() const;
    QStringList accountEmails() const;
    FakeMailbox &mailbox(const QString &email);

    // The fakes behind the front, for tests to look at.
    FakeGmailHost &gmail() { return m_gmail; }
    FakeRelayServer &relay() { return m_relay; }

signals:
    // A line for the person running the demo, such as the own-account sign-in code.
    void said(const QString &line);

protected:
    Answer handle(const Request &request) override;

private:
    Answer authorize(const Request &request);
    Answer token(const Request &request);
    Answer relayCall(const Request &request);
    void snooze(const QString &email, const QString &threadId, const QJsonValue &until);
    void wake(const QString &email, const QString &threadId);

    Routed<FakeGmailHost> m_gmail;
    Routed<FakeOAuthServer> m_oauth;
    Routed<FakeTokenServer> m_tokens;
    Routed<FakeRelayServer> m_relay;
    QList<std::shared_ptr<FakeMailbox>> m_boxes;
    int m_signIns = 0;
    int m_signingIn = 0;            // the account the pending authorization consented for
    QHash<QString, int> m_byToken; // access, refresh and ID tokens to the account they belong to
};
