#pragma once

// A store signed in to "ada@example.com" against a fake Gmail host (answers optionally delayed)
// and a fake token endpoint, with an injected clock so back-offs never wait.
#include "gmail/AuthService.h"
#include "support/DelayedGmailHost.h"
#include "support/FakeClock.h"
#include "support/FakeTokenServer.h"
#include "gmail/Keychain.h"
#include "store/MailStore.h"
#include "store/UnsubscribeOptions.h"
#include "gmail/MemoryKeychainBackend.h"
#include "kit/TaskHelpers.h"
#include "support/MailStoreTesting.h"

#include "gmail/NetworkAccessManager.h"
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct ThreadsRig
{
    static inline const QString email = QStringLiteral("ada@example.com");

    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<DelayedGmailHost> gmail = std::make_unique<DelayedGmailHost>();
    std::unique_ptr<FakeTokenServer> token = std::make_unique<FakeTokenServer>();
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::unique_ptr<NetworkAccessManager> network = std::make_unique<NetworkAccessManager>();
    std::unique_ptr<AuthService> auth;
    UnsubscribeOptions unsubscribe;
    std::unique_ptr<MailStore> store;

    ThreadsRig()
    {
        gmail->mailbox().addSystemLabels();
        token->expectedClientId = QStringLiteral("client");
        token->validRefreshTokens = {QStringLiteral("1//refresh")};
        keychain->set(Keychain::googleService(), email, QStringLiteral("1//refresh"));
        Endpoints e = Endpoints::defaults();
        e.gmailHost = gmail->host();
        e.tokenUrl = token->tokenUrl();
        e.clientId = QStringLiteral("client");
        e.serviceUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        auth = std::make_unique<AuthService>(e, clock, keychain, network.get());

        MailStore::Services s;
        s.cacheRoot = dir.path();
        s.clock = &clock;
        s.endpoints = e;
        s.keychain = keychain;
        s.network = network.get();
        s.auth = auth.get();
        s.unsubscribe = &unsubscribe;
        store = std::make_unique<MailStore>(s);
        MailStoreTesting(*store).setAccounts({MailAccount{email, QStringLiteral("Ada"), std::nullopt, 0}});
    }

    ~ThreadsRig()
    {
        store.reset();
        auth.reset(); // before the network it uses
    }

    FakeMailbox &mailbox() { return gmail->mailbox(); }

    // Requests of one method whose path (after the REST base) starts with `prefix`.
    QList<FakeHttpServer::Request> rest(const QByteArray &method, const QString &prefix) const
    {
        QList<FakeHttpServer::Request> out;
        for (const auto &r : gmail->requests()) {
            if (r.method == method && r.path.startsWith(FakeGmailServer::restPath(prefix)))
                out.append(r);
        }
        return out;
    }

    // Everything the fakes found wrong with what the client sent; empty when all was well.
    QStringList problems() const { return gmail->violations() + gmail->problems() + token->problems; }
};
