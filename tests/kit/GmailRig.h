#pragma once

// Header-only (the support library does not link the Gmail layer): a signed-in account
// "ada@example.com" whose GmailClient talks to a FakeGmailHost and a fake token endpoint,
// with an injected clock so back-offs never wait.
#include "gmail/AuthService.h"
#include "support/FakeClock.h"
#include "support/FakeGmailHost.h"
#include "support/FakeTokenServer.h"
#include "gmail/GmailClient.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/NetworkAccessManager.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

struct GmailRig
{
    static inline const QString email = QStringLiteral("ada@example.com");

    FakeClock clock;
    std::unique_ptr<FakeGmailHost> gmail = std::make_unique<FakeGmailHost>();
    std::unique_ptr<FakeTokenServer> token = std::make_unique<FakeTokenServer>();
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::unique_ptr<NetworkAccessManager> network = std::make_unique<NetworkAccessManager>();
    std::unique_ptr<AuthService> auth;

    GmailRig()
    {
        gmail->fillSample();
        token->expectedClientId = QStringLiteral("client");
        token->validRefreshTokens = {QStringLiteral("1//refresh")};
        keychain->set(Keychain::googleService(), email, QStringLiteral("1//refresh"));
        Endpoints e = Endpoints::defaults();
        e.gmailHost = gmail->host();
        e.tokenUrl = token->tokenUrl();
        e.clientId = QStringLiteral("client");
        auth = std::make_unique<AuthService>(e, clock, keychain, network.get());
    }

    ~GmailRig()
    {
        auth.reset(); // before the network it uses
    }

    GmailClient client() const
    {
        GmailClient c(email, auth.get());
        c.options().jitterMs = [] { return 0; };
        return c;
    }

    // Everything the fakes found wrong with what the client sent; empty when all was well.
    QStringList problems() const
    {
        return gmail->violations() + gmail->problems() + token->problems;
    }
};
