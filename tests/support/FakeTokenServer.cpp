/*
 * Validates a refresh-token grant and issues numbered tokens. Requests other than a POST to the
 * token path go to the base class. A malformed form is noted in problems, while a well-formed one
 * with wrong credentials only gets its OAuth error. The count rises after every check has passed,
 * so a rejected request uses up no number.
 */
#include "FakeTokenServer.h"

#include <QJsonObject>
#include <QUrlQuery>

FakeHttpServer::Answer FakeTokenServer::oauthError(int status, const QString &code)
{
    return Answer::json(status, QJsonObject {{"error", code}, {"error_description", "Fake token endpoint: " + code}});
}

FakeHttpServer::Answer FakeTokenServer::handle(const Request &request)
{
    if (request.method != "POST" || request.path != path)
        return FakeHttpServer::handle(request);

    // Logging the text in problems lets a test notice a malformed request even when the client
    // swallows the 400.
    const auto problem = [this](const QString &text) {
        problems.append(text);
        qWarning().noquote() << "FakeTokenServer:" << text;
        return oauthError(400, QStringLiteral("invalid_request"));
    };
    // A prefix test, so a charset parameter after the type is accepted.
    if (!request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return problem(QStringLiteral("content type is not a form"));

    // Form decoding: "+" is a space, then percent escapes.
    QByteArray body = request.body;
    // Has to come before the percent decoding: "a+b%2Bc" becomes "a b+c", whereas the reverse
    // order would turn the escaped plus into a space too.
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromLatin1(body));
    const auto field = [&](const QString &name) { return form.queryItemValue(name, QUrl::FullyDecoded); };
    QStringList names;
    for (const auto &item : form.queryItems())
        names.append(item.first);
    QStringList expected {"client_id", "grant_type", "refresh_token"};
    if (!expectedClientSecret.isEmpty())
        expected.append("client_secret");
    // Sorting makes field order irrelevant, while comparing lists rather than sets still catches a
    // repeated field: client_id sent twice gives four names against three.
    names.sort();
    expected.sort();
    if (names != expected)
        return problem(QStringLiteral("form fields are %1, expected %2").arg(names.join(','), expected.join(',')));
    if (field("grant_type") != QLatin1String("refresh_token"))
        return problem(QStringLiteral("grant_type is not refresh_token"));
    if (field("client_id") != expectedClientId)
        return oauthError(401, QStringLiteral("invalid_client"));
    if (!expectedClientSecret.isEmpty() && field("client_secret") != expectedClientSecret)
        return oauthError(401, QStringLiteral("invalid_client"));
    if (!validRefreshTokens.contains(field("refresh_token")))
        return oauthError(400, QStringLiteral("invalid_grant"));

    // Raised before the answer is built because lastAccessToken() reads it: the first refresh
    // yields "access-1" and "id-1".
    ++refreshCount;
    QJsonObject answer {{"access_token", lastAccessToken()}, {"expires_in", expiresIn}, {"token_type", "Bearer"},
                        {"scope", "https://www.googleapis.com/auth/gmail.modify"}};
    if (issueIdToken)
        answer.insert("id_token", QStringLiteral("id-%1").arg(refreshCount));
    Answer a = Answer::json(200, answer);
    if (delayMs > 0)
        a.delayed(delayMs);
    return a;
}
