/*
 * Acts as the server side of an OAuth authorization code flow with PKCE. handle() passes a GET for
 * the authorize path to authorize(), which records the query and, unless `outcome` is Never,
 * redirects back with a code or an error. A POST for the token path goes to token(), which checks
 * the form against the latest recorded authorization, so it can only succeed after an authorize
 * request. Tests steer the answers through members such as `outcome` and `code`, and read what the
 * client sent from `authorizations` and `tokenRequests`.
 */
#include "FakeOAuthServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

// PKCE challenges and JWT parts carry no '=' padding: the 32 bytes of a SHA-256 hash become 43
// characters, and a padded 44 would not equal the client's challenge.
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// application/x-www-form-urlencoded as a real server reads it: '+' is a space.
QList<QPair<QString, QString>> formItems(const QByteArray &body)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // This has to happen before percent-decoding, or an encoded plus would be lost: `a+b%2Bc`
        // gives `a b+c`, the other order `a b c`.
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

// The first of several equal keys wins. `present` tells a key sent with an empty value from one
// not sent, as both return an empty string.
QString formValue(const QList<QPair<QString, QString>> &items, const QString &key, bool *present = nullptr)
{
    for (const auto &item : items)
        if (item.first == key) {
            if (present)
                *present = true;
            return item.second;
        }
    if (present)
        *present = false;
    return {};
}

} // namespace

FakeOAuthServer::FakeOAuthServer(QObject *parent) : FakeHttpServer(parent) {}

QString FakeOAuthServer::unsignedJwt(const QJsonObject &claims)
{
    const QByteArray header = QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(base64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    // The final dot leaves the signature part empty, as the JWT format requires for alg none.
    return QString::fromLatin1(header + '.' + payload + '.');
}

QString FakeOAuthServer::s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(base64Url));
}

FakeHttpServer::Answer FakeOAuthServer::handle(const Request &request)
{
    if (request.method == "GET" && request.path == authorizeUrl().path())
        return authorize(request);
    if (request.method == "POST" && request.path == tokenUrl().path())
        return token(request);
    return FakeHttpServer::handle(request);
}

FakeHttpServer::Answer FakeOAuthServer::authorize(const Request &request)
{
    Authorization a;
    a.responseType = request.queryItem(QStringLiteral("response_type"));
    a.clientId = request.queryItem(QStringLiteral("client_id"));
    a.redirectUri = request.queryItem(QStringLiteral("redirect_uri"));
    a.scope = request.queryItem(QStringLiteral("scope"));
    a.state = request.queryItem(QStringLiteral("state"));
    a.codeChallenge = request.queryItem(QStringLiteral("code_challenge"));
    a.challengeMethod = request.queryItem(QStringLiteral("code_challenge_method"));
    a.accessType = request.queryItem(QStringLiteral("access_type"));
    a.prompt = request.queryItem(QStringLiteral("prompt"));
    authorizations.append(a);

    if (outcome == Outcome::Never)
        return Answer::text(200, QStringLiteral("Choose an account"));
    QUrl redirect(a.redirectUri);
    QUrlQuery query;
    // QUrlQuery expects values already percent-encoded, so encoding the code first makes `4/a`
    // travel as `4%2Fa`. token() compares with the plain code, so the client has to decode it
    // once.
    if (outcome == Outcome::Error)
        query.addQueryItem(QStringLiteral("error"), error);
    else
        query.addQueryItem(QStringLiteral("code"), percentEncodeCode ? QString::fromLatin1(QUrl::toPercentEncoding(code)) : code);
    query.addQueryItem(QStringLiteral("state"),
                       outcome == Outcome::WrongState ? QStringLiteral("not-the-state") : a.state);
    // Replaces any query the redirect URI already had.
    redirect.setQuery(query);
    return Answer::empty(302).withHeader("Location", redirect.toEncoded());
}

FakeHttpServer::Answer FakeOAuthServer::token(const Request &request)
{
    const auto items = formItems(request.body);
    TokenRequest t;
    t.grantType = formValue(items, QStringLiteral("grant_type"));
    t.code = formValue(items, QStringLiteral("code"));
    t.redirectUri = formValue(items, QStringLiteral("redirect_uri"));
    t.clientId = formValue(items, QStringLiteral("client_id"));
    t.codeVerifier = formValue(items, QStringLiteral("code_verifier"));
    t.clientSecret = formValue(items, QStringLiteral("client_secret"), &t.hasClientSecret);
    // Only the newest authorization counts: after a second authorize request, the first one's
    // challenge is no longer accepted. The pointer stays valid because `authorizations` does not
    // change below.
    const Authorization *auth = authorizations.isEmpty() ? nullptr : &authorizations.last();
    t.verifierMatched = auth && !t.codeVerifier.isEmpty() && s256(t.codeVerifier) == auth->codeChallenge;
    // Stored ahead of the checks, so refused requests can be inspected too.
    tokenRequests.append(t);

    const auto invalidGrant = [](const QString &why) {
        return Answer::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                             {QStringLiteral("error_description"), why}});
    };
    if (t.grantType != QLatin1String("authorization_code"))
        return Answer::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("unsupported_grant_type")}});
    if (!auth || t.code != code)
        return invalidGrant(QStringLiteral("Malformed auth code."));
    if (t.redirectUri != auth->redirectUri)
        return invalidGrant(QStringLiteral("redirect_uri mismatch"));
    if (!t.verifierMatched)
        return invalidGrant(QStringLiteral("Invalid code verifier."));

    QJsonObject answer{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
    if (!refreshToken.isEmpty())
        answer.insert(QStringLiteral("refresh_token"), refreshToken);
    // Tests whether an expiry is set, not its value, so 0 is still sent.
    if (expiresIn)
        answer.insert(QStringLiteral("expires_in"), *expiresIn);
    if (grantedScope)
        answer.insert(QStringLiteral("scope"), *grantedScope);
    if (includeIdToken)
        answer.insert(QStringLiteral("id_token"), unsignedJwt(claims));
    return Answer::json(200, answer);
}
