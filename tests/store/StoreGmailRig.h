#pragma once

#include "support/FakeGmailHost.h"
#include "support/FakeTokenServer.h"
#include "gmail/Keychain.h"
#include "StoreFixture.h"
#include "support/MailStoreTesting.h"

#include <memory>

// A store over a temporary cache folder whose one account "ada@example.com" is signed in and
// talks to a fake Gmail host (batch included) and a fake token endpoint. Fill the mailbox and
// write cache files first, then start().
struct StoreGmailRig
{
    static inline const QString email = QStringLiteral("ada@example.com");
    static inline const QString refreshToken = QStringLiteral("1//refresh");

    StoreFixture f;
    FakeGmailHost gmail;
    FakeTokenServer token;
    std::unique_ptr<MailStore> store; // last: gone before the fakes and the network

    StoreGmailRig()
    {
        token.expectedClientId = QStringLiteral("client");
        token.validRefreshTokens = { refreshToken };
        f.keychain->set(Keychain::googleService(), email, refreshToken);
    }

    ~StoreGmailRig()
    {
        if (store)
            MailStoreTesting(*store).contactsWrite().waitForFinished(); // before the folder goes
    }

    FakeMailbox &mailbox() { return gmail.mailbox(); }

    MailStore &start()
    {
        MailStore::Services s = f.services();
        s.endpoints.gmailHost = gmail.host();
        s.endpoints.tokenUrl = token.tokenUrl();
        s.endpoints.clientId = QStringLiteral("client");
        MailAccount account;
        account.email = email;
        f.cache.writeCacheFile(
            QList<MailAccount> { account }, QStringLiteral("accounts")); // so its cache files are read
        store = std::make_unique<MailStore>(s);
        return *store;
    }

    // GETs of one REST path ("labels", "settings/sendAs" …) that reached the host directly.
    int gets(const QString &relative) const
    {
        return int(gmail.requests("GET", FakeGmailServer::restPath(relative)).size());
    }

    // Ids asked for in batch calls and single GETs under "labels/", in order.
    QStringList countedLabelIds() const
    {
        QStringList ids;
        for (const FakeGmailHost::BatchCall &call : gmail.batchCalls) {
            for (const FakeGmailHost::InnerRequest &part : call.parts)
                ids.append(part.id);
        }
        const QString prefix = FakeGmailServer::restPath(QStringLiteral("labels/"));
        for (const FakeHttpServer::Request &r : gmail.requests()) {
            if (r.method == "GET" && r.path.startsWith(prefix))
                ids.append(r.path.mid(prefix.size()));
        }
        return ids;
    }

    QStringList problems() const { return gmail.violations() + gmail.problems() + token.problems; }
};
