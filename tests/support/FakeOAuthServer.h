#pragma once

#include "FakeHttpServer.h"

#include <QJsonObject>

// Google's authorization and token endpoints for the interactive sign-in. The test's browser
// GETs the authorization URL; the fake redirects to the client's loopback redirect_uri with a
// code (or an error, or never), then exchanges that code for tokens once the PKCE verifier
// matches the challenge of the authorization request.
class FakeOAuthServer : public FakeHttpServer
{
    Q_OBJECT
public:
    enum class Outcome { Code, Error, WrongState, Never };

    struct Authorization
    {
        QString clientId, redirectUri, scope, state, codeChallenge, challengeMethod, accessType, prompt;
        QString responseType;
    };

    struct TokenRequest
    {
        QString grantType, code, redirectUri, clientId, codeVerifier;
        bool hasClientSecret = false;
        QString clientSecret;
        bool verifierMatched = false;
    };

    explicit FakeOAuthServer(QObject *parent = nullptr);

    QUrl authorizeUrl() const { return url(QStringLiteral("/o/oauth2/v2/auth")); }
    QUrl tokenUrl() const { return url(QStringLiteral("/token")); }

    // What the next authorization answers.
    Outcome outcome = Outcome::Code;
    QString error = QStringLiteral("access_denied");
    QString code = QStringLiteral("4/0AfJohXk-test/code_1");
    // Google sends the code's '/' as "%2F" in the redirect; off sends it literally.
    bool percentEncodeCode = true;

    // What the token answer carries; an absent scope or expiry is left out.
    QJsonObject claims{{QStringLiteral("email"), QStringLiteral("Ann.Example@gmail.com")},
                       {QStringLiteral("name"), QStringLiteral("Ann Example")},
                       {QStringLiteral("picture"), QStringLiteral("https://lh3.googleusercontent.com/a/ACg8ocK=s192-c")}};
    std::optional<QString> grantedScope;
    std::optional<int> expiresIn = 3599;
    QString accessToken = QStringLiteral("ya29.fake-access");
    QString refreshToken = QStringLiteral("1//fake-refresh");
    bool includeIdToken = true;

    QList<Authorization> authorizations;
    QList<TokenRequest> tokenRequests;

    // An unsigned JWT ("alg": "none") carrying `claims`.
    static QString unsignedJwt(const QJsonObject &claims);
    static QString s256(const QString &verifier);

protected:
    Answer handle(const Request &request) override;

private:
    Answer authorize(const Request &request);
    Answer token(const Request &request);
};
