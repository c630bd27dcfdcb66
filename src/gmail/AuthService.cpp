/*
 * Hands out Google tokens per account from a memory cache, and renews them through the keychain
 * and the token endpoint when they are stale or a caller forces it. A call to tokens() that misses
 * the cache joins the account's entry in m_inflight or creates one, and runRefresh() then
 * publishes the outcome of requestTokens() to the waiters through the shared Refresh. store() and
 * forget() bump a per-account generation, by which a refresh that finishes later sees that its
 * result must not reach the cache. Code that resumes after a wait checks a QPointer before it
 * touches the service again.
 */
#include "AuthService.h"

#include "AuthError.h"
#include "model/Clock.h"
#include "HttpExchange.h"
#include "Keychain.h"
#include "GmailLog.h"
#include "NetworkAccessManager.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

constexpr double freshnessMargin = 90;      // seconds before expiry that count as expired
// In seconds, like the margin: tokens with this lifetime are served from the cache for 2910 s.
constexpr double defaultLifetime = 3000;    // when the answer names none

// The token endpoint's answer, read leniently: any key of the wrong type voids the whole answer.
struct TokenAnswer
{
    std::optional<QString> accessToken;
    std::optional<double> expiresIn;
    std::optional<QString> idToken;
    std::optional<QString> error;

    // A body that is not a JSON object, such as an HTML error page, gives an answer with every
    // field absent. The caller then has only the HTTP status to go by.
    static TokenAnswer read(const QByteArray &body)
    {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (!doc.isObject())
            return {};
        const QJsonObject o = doc.object();
        TokenAnswer a;
        const auto text = [&](const char *key, std::optional<QString> &into) {
            const QJsonValue v = o.value(QLatin1String(key));
            // Missing and null both leave the field absent without voiding the answer.
            if (v.isUndefined() || v.isNull())
                return true;
            if (!v.isString())
                return false;
            into = v.toString();
            return true;
        };
        // Must be a JSON number: the string "3600" voids the answer, access token included, and
        // the refresh then fails even with status 200.
        const QJsonValue exp = o.value(QLatin1String("expires_in"));
        bool ok = text("access_token", a.accessToken) && text("id_token", a.idToken) && text("error", a.error);
        if (exp.isDouble())
            a.expiresIn = exp.toDouble();
        else if (!exp.isUndefined() && !exp.isNull())
            ok = false;
        return ok ? a : TokenAnswer{};
    }
};

// Only the value is escaped, so the name must be plain form text. The value "a+b/c" is sent as
// "a%2Bb%2Fc"; unescaped, the "+" would be read as a space.
QByteArray formField(const char *name, const QString &value)
{
    // Everything but the unreserved characters is escaped, so "+" and "/" read back unchanged.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

AuthService::AuthService(Endpoints endpoints, Clock &clock, std::shared_ptr<KeychainBackend> keychain,
                         NetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_clock(clock), m_keychain(std::move(keychain)), m_network(network)
{
}

AuthService::~AuthService() = default;

NetworkAccessManager *AuthService::sharedNetwork()
{
    // Created on first use and never deleted, so it outlives every service that holds a pointer to
    // it.
    static NetworkAccessManager *network = [] {
        auto *nam = new NetworkAccessManager();
        nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        return nam;
    }();
    return network;
}

AuthService &AuthService::shared()
{
    // The null keychain is resolved anew in each requestTokens() call, not here.
    static AuthService *instance = new AuthService(Endpoints::fromEnvironment(), Clock::system(), nullptr, sharedNetwork());
    return *instance;
}

// Returns what is stored without looking at the expiry, so the tokens may be stale.
std::optional<AuthService::Tokens> AuthService::cached(const QString &email) const
{
    const auto it = m_cache.constFind(email);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void AuthService::store(Tokens tokens, QString email)
{
    // Bumped before the insert. A refresh that started at generation 4 finds 5 when it ends and
    // leaves these tokens in place.
    ++m_generation[email];
    m_cache.insert(email, std::move(tokens));
}

void AuthService::forget(QString email)
{
    // The bump matters even when nothing is cached, since a running refresh would otherwise bring
    // the account's tokens back.
    ++m_generation[email];
    m_cache.remove(email);
}

QCoro::Task<AuthService::Tokens> AuthService::tokens(QString email, bool force)
{
    if (!force) {
        const auto it = m_cache.constFind(email);
        // Strictly more than the margin must remain: with 91 s left the cached tokens are
        // returned, with 90 s left they are refreshed.
        if (it != m_cache.constEnd() && it->expiry > m_clock.now().addingSeconds(freshnessMargin))
            co_return *it;
    }

    // A forced call also joins a refresh that is already running instead of starting a second one.
    std::shared_ptr<Refresh> refresh = m_inflight.value(email);
    if (!refresh) {
        refresh = std::make_shared<Refresh>();
        refresh->email = email;
        // An account never stored or forgotten has generation 0, here and in the later comparison.
        refresh->generation = m_generation.value(email);
        // Inserted before the start, because runRefresh() runs at once up to its first real
        // suspension and may even finish there. Its removal of the entry must come after this
        // insert.
        m_inflight.insert(email, refresh);
        // Runs to its end whoever waits: a refresh once started always completes.
        runRefresh(refresh);
    }
    // A refresh that has already finished has emitted its signal, and waiting for it now would
    // never end.
    if (!refresh->done)
        co_await qCoro(refresh.get(), &Refresh::finished);
    // The waiters share one exception, so each of them sees the same failure.
    if (refresh->error)
        std::rethrow_exception(refresh->error);
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty
    // the shared result for the joiners still to resume.
    co_return Tokens(*refresh->tokens);
}

QCoro::Task<QString> AuthService::idToken(QString email)
{
    // The service may be destroyed during the first wait, and the second request needs it alive.
    QPointer<AuthService> self(this);
    Tokens t = co_await tokens(email, false);
    if (t.id)
        co_return *t.id;
    if (!self)
        throw CancellationError();
    // Forced, because the cached tokens may be fresh by expiry and still lack an ID token.
    t = co_await self->tokens(email, true);
    if (t.id)
        co_return *t.id;
    throw AuthError::noToken(email);
}

// Every failure ends up in refresh->error, so nothing is thrown into the discarded task and the
// waiters are always woken.
QCoro::Task<void> AuthService::runRefresh(std::shared_ptr<Refresh> refresh)
{
    QPointer<AuthService> self(this);
    try {
        Tokens t = co_await requestTokens(refresh->email);
        // When the generation has moved on, only the cache is skipped; those waiting still receive
        // these tokens.
        if (self && self->m_generation.value(refresh->email) == refresh->generation)
            self->m_cache.insert(refresh->email, t);
        refresh->tokens = std::move(t);
    } catch (...) {
        refresh->error = std::current_exception();
    }
    // Removed before the waiters wake, so one that asks again with force starts a new refresh
    // instead of joining this finished one. The comparison keeps the entry of any other refresh.
    if (self && self->m_inflight.value(refresh->email) == refresh)
        self->m_inflight.remove(refresh->email);
    // Set before the signal, so that code resumed by it already sees the final state.
    refresh->done = true;
    emit refresh->finished();
}

QCoro::Task<AuthService::Tokens> AuthService::requestTokens(QString email)
{
    // Copies, so nothing of `this` is touched after a suspension.
    const std::shared_ptr<KeychainBackend> keychain = m_keychain ? m_keychain : Keychain::sharedBackend();
    const Endpoints endpoints = m_endpoints;
    NetworkAccessManager *network = m_network;
    const std::chrono::milliseconds timeout = m_timeout;
    Clock &clock = m_clock;

    std::optional<QString> refreshToken;
    try {
        // An unavailable keychain and an absent token are different outcomes: the first is
        // reported as a passing state, the second asks for a new sign-in.
        refreshToken = co_await keychain->read(Keychain::googleService(), email);
    } catch (const Keychain::Unavailable &e) {
        qCInfo(lcAuth) << "refresh token unreadable for" << email << ":" << e.logText();
        throw AuthError::keychainUnavailable(email);
    }
    if (!refreshToken) {
        qCInfo(lcAuth) << "no refresh token stored for" << email;
        throw AuthError::noToken(email);
    }
    if (!network)
        throw CancellationError();

    QNetworkRequest request(endpoints.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QByteArray form = formField("client_id", endpoints.clientId);
    // Desktop clients of Google need their secret; none is sent unless one is configured.
    if (!endpoints.clientSecret.isEmpty())
        form += '&' + formField("client_secret", endpoints.clientSecret);
    form += '&' + formField("grant_type", QStringLiteral("refresh_token"));
    form += '&' + formField("refresh_token", *refreshToken);

    qCDebug(lcAuth) << "refreshing tokens for" << email;
    const HttpExchange::Answer answer =
        co_await HttpExchange::send(network, request, QByteArrayLiteral("POST"), form, timeout, nullptr);
    // Read whatever the status, since OAuth errors arrive in the body of a 4xx answer.
    const TokenAnswer r = TokenAnswer::read(answer.body);
    const QString error = r.error.value_or(QString());
    // Checked before the status, because these refusals would otherwise count as a failed refresh
    // that is worth retrying. They mean that the stored grant no longer works.
    if (error == QLatin1String("invalid_grant") || error == QLatin1String("invalid_client")
        || error == QLatin1String("unauthorized_client")) {
        qCInfo(lcAuth) << "Google refused the grant for" << email << ":" << error;
        throw AuthError::signInAgain(email);
    }
    if (answer.status != 200 || !r.accessToken) {
        qCInfo(lcAuth) << "token refresh for" << email << "failed with status" << answer.status;
        throw AuthError::refreshFailed(email, answer.status);
    }
    qCDebug(lcAuth) << "tokens refreshed for" << email;
    // The lifetime counts from the arrival of the answer. With expires_in 3600 the cache serves
    // these tokens for 3510 s.
    co_return Tokens{*r.accessToken, r.idToken, clock.now().addingSeconds(r.expiresIn.value_or(defaultLifetime))};
}
