#pragma once

// A store wired to a fake relay, a recording sign-in client, a scripted own-account link and a
// push channel whose state the test sets: what the account, push and settings tests share.

#include "StoreFixture.h"

#include "gmail/AuthService.h"
#include "support/FakeRelayServer.h"
#include "store/GoogleSignInClient.h"
#include "gmail/Keychain.h"
#include "store/OwnAccountLink.h"
#include "store/PushChannel.h"
#include "kit/TaskHelpers.h"

#include <QJsonArray>

struct RecordingSignIn : GoogleSignInClient
{
    bool window = true;
    int signOuts = 0;
    QList<QStringList> requests;
    GoogleSignInResult result;
    std::exception_ptr error;

    bool hasPresentingWindow() const override { return window; }
    void signOut() override { ++signOuts; }
    QCoro::Task<GoogleSignInResult> signIn(QStringList scopes) override
    {
        requests.append(scopes);
        if (error)
            std::rethrow_exception(error);
        GoogleSignInResult copy = result;
        co_return copy;
    }
};

struct ScriptedOwnAccount : OwnAccountLink
{
    bool linkAnswer = true;
    std::exception_ptr linkError;
    bool unlinkAnswer = true;
    QList<std::optional<QString>> linkedCodes;
    QStringList linkedTokens;
    QStringList unlinked;

    QCoro::Task<bool> linkAccount(QString idToken, std::optional<QString> serverAuthCode) override
    {
        linkedTokens.append(idToken);
        linkedCodes.append(serverAuthCode);
        if (linkError)
            std::rethrow_exception(linkError);
        co_return linkAnswer;
    }
    QCoro::Task<bool> unlinkAccount(QString email) override
    {
        unlinked.append(email);
        co_return unlinkAnswer;
    }
};

class SetPushChannel : public PushChannel
{
public:
    State current = State::Registering;
    QString name;

    void start() override {}
    State state() const override { return current; }
    QString deviceToken() const override { return {}; }
    QString deviceName() const override { return name; }
    void setMessageHandler(MessageHandler) override {}
};

inline MailAccount makeAccount(const QString &email, qint64 color = 0)
{
    MailAccount a;
    a.email = email;
    a.name = email.section(QLatin1Char('@'), 0, 0);
    a.colorIndex = color;
    return a;
}

inline GoogleSignInResult signInResult(const QString &email, const QStringList &scopes = {GoogleSignInClient::gmailModifyScope, GoogleSignInClient::gmailSendScope})
{
    GoogleSignInResult r;
    r.profile = GoogleSignInResult::Profile{email, QStringLiteral("Ann Example"), QUrl(QStringLiteral("https://example.com/p=s96-c"))};
    r.idToken = QStringLiteral("id-") + email;
    r.accessToken = QStringLiteral("access-") + email;
    r.refreshToken = QStringLiteral("refresh-") + email;
    r.grantedScopes = scopes;
    return r;
}

struct AccountRig : StoreFixture
{
    FakeRelayServer relay;
    RecordingSignIn signIn;
    ScriptedOwnAccount own;
    SetPushChannel push;
    std::unique_ptr<MailStore> store;

    // Accounts are written to the cache first, so the store starts with them.
    void start(const QList<MailAccount> &accounts = {})
    {
        if (!accounts.isEmpty())
            cache.writeCacheFile(accounts, QStringLiteral("accounts"));
        store = std::make_unique<MailStore>(services(relay.baseUrl()));
        store->setSignInClient(&signIn);
        store->setOwnAccountLink(&own);
        store->setPushChannel(&push);
    }

    // The account can get an ID token without a network request, and has a refresh token.
    void signedIn(const QString &email)
    {
        AuthService::Tokens t;
        t.access = QStringLiteral("access-") + email;
        t.id = QStringLiteral("id-") + email;
        t.expiry = clock.now().addingSeconds(3600);
        store->auth().store(t, email);
        keychain->set(Keychain::googleService(), email, QStringLiteral("refresh-") + email);
    }

    std::optional<QString> refreshToken(const QString &email) const { return keychain->value(Keychain::googleService(), email); }

    bool fileExists(const QString &key) const { return QFile::exists(cache.cacheFileURL(key)); }

    // The saved e-mails whose refresh token is still to be deleted; no file reads as none.
    QStringList tokenDeletesFile() const
    {
        const auto list = cache.readCacheFile<QList<QString>>(QStringLiteral("pending-token-delete"));
        QStringList out = list ? QStringList(*list) : QStringList{};
        out.sort();
        return out;
    }

    // The saved pending unregistrations; no file reads as none.
    QStringList pendingFile() const
    {
        const auto list = cache.readCacheFile<QList<QString>>(QStringLiteral("pending-unregister"));
        QStringList out = list ? QStringList(*list) : QStringList{};
        out.sort();
        return out;
    }
};
