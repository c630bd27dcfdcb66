/*
 * Runs an interactive Google sign-in: the authorization code flow with PKCE, a browser and a
 * loopback listener. signIn() creates a GoogleSignInAttempt, starts it and suspends until its
 * finished signal. Inside the attempt, grant() leads to the browser, onCallback() checks the
 * redirect, modifyParameters() adds the PKCE values, and onReplyFinished() turns the token answer
 * into a result. An attempt ends through succeed() or fail(), where m_done lets only the first
 * outcome count. A new sign-in first cancels the one still running.
 */
#include "GoogleSignIn.h"

#include "gmail/NetworkAccessManager.h"
#include "model/Clock.h"
#include "PlatformLog.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// bytes must be a multiple of 4: fillRange() writes whole 32-bit words, and a remainder would stay
// uninitialised. For 32 it writes 8 words, and 256 bits at 6 bits a character give 43 characters
// without padding.
QByteArray randomBase64Url(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toBase64(base64Url);
}

// The body only: the reply handler wraps it in its own document, titled with the application's
// name and sent as UTF-8.
QString callbackPage()
{
    return QStringLiteral("<p>%1</p>").arg(
        QCoreApplication::translate("GoogleSignIn", "You can close this window and return to Zorvel Mail.").toHtmlEscaped());
}

GoogleSignInError tokenError(const QString &log)
{
    return GoogleSignInError(QCoreApplication::translate("GoogleSignIn", "Google didn't complete the sign-in. Try again."), log);
}

} // namespace

// One interactive sign-in: the loopback listener, the flow and its token request.
class GoogleSignInAttempt : public QObject
{
    Q_OBJECT
public:
    GoogleSignInAttempt(const Endpoints &endpoints, QStringList scopes, const Clock *clock, QObject *parent)
        : QObject(parent), m_endpoints(endpoints), m_scopes(std::move(scopes)), m_clock(clock)
    {
    }

    // Sets everything up in the order the flow needs it and ends with grant(). A failure in here
    // is reported through the same queued finished signal, so the caller can start waiting after
    // this returns.
    void start(const GoogleSignIn::BrowserOpener &opener, std::chrono::milliseconds redirectTimeout)
    {
        m_verifier = randomBase64Url(32); // 43 characters, within RFC 7636's 43..128
        // The challenge goes out with the authorization request and the verifier only with the
        // token request, which lets the server tie the two together.
        m_challenge = QCryptographicHash::hash(m_verifier, QCryptographicHash::Sha256).toBase64(base64Url);

        m_nam = new NetworkAccessManager(this); // the code exchange is never sent twice
        // A redirect is not followed, so a 3xx from the token endpoint reaches onReplyFinished()
        // and fails there as a status other than 200.
        m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_nam->setTransferTimeout(60000);
        connect(m_nam, &QNetworkAccessManager::finished, this, &GoogleSignInAttempt::onReplyFinished);

        // The address overload: the port-only constructor listens on every interface.
        m_handler = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, this);
        // Port 0 lets the system choose a free port; whether that worked is known only by asking.
        if (!m_handler->isListening()) {
            fail(std::make_exception_ptr(GoogleSignInError(QCoreApplication::translate("GoogleSignIn", "The sign-in couldn't start. Try again."),
                                                           QStringLiteral("loopback listener could not start"))));
            return;
        }
        m_handler->setCallbackText(callbackPage());
        // Connected before the flow is given the handler, so onCallback() runs ahead of the flow's
        // own slot.
        connect(m_handler, &QAbstractOAuthReplyHandler::callbackReceived, this, &GoogleSignInAttempt::onCallback);

        m_flow = new QOAuth2AuthorizationCodeFlow(m_nam, this);
        m_flow->setAuthorizationUrl(m_endpoints.authorizeUrl);
        m_flow->setAccessTokenUrl(m_endpoints.tokenUrl);
        m_flow->setClientIdentifier(m_endpoints.clientId);
        if (!m_endpoints.clientSecret.isEmpty())
            m_flow->setClientIdentifierSharedKey(m_endpoints.clientSecret);
        m_flow->setScope(m_scopes.join(u' '));
        m_flow->setReplyHandler(m_handler);
        m_flow->setModifyParametersFunction(
            [this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) { modifyParameters(stage, parameters); });
        connect(m_flow, &QAbstractOAuth::authorizeWithBrowser, this, [this, opener](const QUrl &url) {
            // The flow puts the state into the address; it is picked out here, before the browser
            // opens, so that onCallback() has it for comparison.
            m_state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            qCDebug(lcPlatform) << "opening the browser for the Google sign-in";
            if (!opener(url)) {
                // The loopback keeps listening: the page opened by hand still completes the sign-in.
                qCWarning(lcPlatform) << "sign-in: no browser could be opened; the address is shown to open by hand";
                emit browserUnavailable(url);
            }
        });

        // Covers the wait for the browser only: onCallback() stops it once a code has arrived.
        m_redirectTimer.setSingleShot(true);
        m_redirectTimer.setInterval(redirectTimeout);
        connect(&m_redirectTimer, &QTimer::timeout, this, [this] {
            fail(std::make_exception_ptr(GoogleSignInCancelled(GoogleSignInCancelled::Reason::TimedOut)));
        });
        m_redirectTimer.start();
        m_flow->grant();
    }

    // Does nothing once the attempt is done, so late events and a cancel() after completion cannot
    // replace the outcome.
    void fail(std::exception_ptr error)
    {
        if (m_done)
            return;
        m_error = std::move(error);
        finish();
    }

    bool isDone() const { return m_done; }
    // Set by succeed() only. When finished arrives, either this or error() holds a value, not
    // both.
    std::optional<GoogleSignInResult> result;
    std::exception_ptr error() const { return m_error; }

signals:
    void finished();
    void browserUnavailable(const QUrl &url);

private:
    void succeed(GoogleSignInResult value)
    {
        if (m_done)
            return;
        result = std::move(value);
        finish();
    }

    void finish()
    {
        m_done = true;
        m_redirectTimer.stop();
        if (m_handler)
            m_handler->close();
        // Queued: the waiting coroutine must not resume inside the flow's or the handler's slots.
        QMetaObject::invokeMethod(this, &GoogleSignInAttempt::finished, Qt::QueuedConnection);
    }

    void modifyParameters(QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters)
    {
        switch (stage) {
        case QAbstractOAuth::Stage::RequestingAuthorization:
            parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(m_challenge));
            parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            // A refresh token comes back only with offline access, and reliably only with consent.
            parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
            parameters->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
            break;
        case QAbstractOAuth::Stage::RequestingAccessToken: {
            // Qt 6.4 percent-encodes the received code once more; the form encoding adds its
            // own, so hand it over as received.
            const QString code = parameters->value(QStringLiteral("code")).toString();
            // replace() overwrites the flow's own code, where insert() would add a second one to
            // the multimap. A held "4%2F0A" becomes "4/0A".
            parameters->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toLatin1()));
            parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier));
            // From here on a reply from the token address belongs to this exchange, and
            // onReplyFinished() starts to look at it.
            m_tokenRequested = true;
            break;
        }
        default:
            break;
        }
    }

    // The state is compared before anything else in the redirect is used; then come a reported
    // error and a missing code. With a code present the attempt stays open: the flow goes on to
    // the token request, and onReplyFinished() ends it.
    void onCallback(const QVariantMap &values)
    {
        if (m_done)
            return;
        const QString state = QUrl::fromPercentEncoding(values.value(QStringLiteral("state")).toByteArray());
        // An empty m_state means that no browser address was produced yet, so no redirect can
        // belong to this attempt.
        if (m_state.isEmpty() || state != m_state) {
            fail(std::make_exception_ptr(GoogleSignInError(
                QCoreApplication::translate("GoogleSignIn", "The sign-in answer didn't match this sign-in. Try again."),
                QStringLiteral("sign-in redirect with a wrong or missing state"))));
            return;
        }
        const QString error = QUrl::fromPercentEncoding(values.value(QStringLiteral("error")).toByteArray());
        // access_denied means that consent was refused, so it counts as a cancellation instead of
        // an error.
        if (error == QLatin1String("access_denied")) {
            fail(std::make_exception_ptr(GoogleSignInCancelled(GoogleSignInCancelled::Reason::AccessDenied)));
            return;
        }
        if (!error.isEmpty()) {
            fail(std::make_exception_ptr(GoogleSignInError(QCoreApplication::translate("GoogleSignIn", "Google couldn't complete the sign-in. Try again."),
                                                           QStringLiteral("authorization error: %1").arg(error))));
            return;
        }
        if (values.value(QStringLiteral("code")).toString().isEmpty()) {
            fail(std::make_exception_ptr(tokenError(QStringLiteral("sign-in redirect without a code"))));
            return;
        }
        // The browser came back; the token request has its own transfer time-out.
        m_redirectTimer.stop();
    }

    void onReplyFinished(QNetworkReply *reply)
    {
        if (m_done || !m_tokenRequested || reply->request().url() != m_endpoints.tokenUrl)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // peek: the flow's reply handler reads the same body after this slot.
        const QByteArray body = reply->peek(reply->bytesAvailable());
        // Without an HTTP answer the attribute is missing and converts to 0, such as when the
        // connection fails.
        if (status == 0) {
            fail(std::make_exception_ptr(GoogleSignInError(
                QCoreApplication::translate("GoogleSignIn", "The sign-in couldn't reach Google. Check your connection and try again."),
                QStringLiteral("token request failed: %1").arg(reply->errorString()))));
            return;
        }
        // A body that isn't a JSON object gives an empty one: with status 200 that fails in
        // resultFromTokenAnswer() for want of an access token, otherwise the log just lacks the
        // error code.
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        if (status != 200) {
            fail(std::make_exception_ptr(tokenError(QStringLiteral("token endpoint answered %1 %2")
                                                        .arg(status)
                                                        .arg(json.value(QStringLiteral("error")).toString()))));
            return;
        }
        // An exception must not leave a slot, so it is stored by fail() and rethrown from
        // signIn().
        try {
            succeed(resultFromTokenAnswer(json));
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Both tokens are required and their absence throws; expiry, scopes and profile are filled in
    // only when the answer has them.
    GoogleSignInResult resultFromTokenAnswer(const QJsonObject &json) const
    {
        GoogleSignInResult r;
        r.accessToken = json.value(QStringLiteral("access_token")).toString();
        r.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
        if (r.accessToken.isEmpty())
            throw tokenError(QStringLiteral("token answer without access_token"));
        if (r.refreshToken.isEmpty())
            throw tokenError(QStringLiteral("token answer without refresh_token"));
        const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
        // An expires_in of 3599 sets the expiry 3599 seconds after the clock's present time; if it
        // is missing or not a number, the field keeps its default.
        if (expiresIn.isDouble())
            r.accessTokenExpiry = m_clock->now().addingSeconds(expiresIn.toDouble());
        const QJsonValue scope = json.value(QStringLiteral("scope"));
        if (scope.isString())
            r.grantedScopes = scope.toString().split(u' ', Qt::SkipEmptyParts);
        const QString idToken = json.value(QStringLiteral("id_token")).toString();
        if (!idToken.isEmpty()) {
            r.idToken = idToken;
            // An ID token that can't be read, or that has no email claim, costs only the profile;
            // the sign-in still succeeds.
            if (const auto claims = GoogleSignIn::jwtClaims(idToken)) {
                const QString email = claims->value(QStringLiteral("email")).toString();
                if (!email.isEmpty()) {
                    GoogleSignInResult::Profile p;
                    p.email = email;
                    // Without the "name" claim the address is the only name there is.
                    p.name = claims->value(QStringLiteral("name")).toString(email);
                    const QUrl picture(claims->value(QStringLiteral("picture")).toString(), QUrl::StrictMode);
                    if (picture.isValid() && !picture.isEmpty())
                        p.photoUrl = GoogleSignIn::photoUrlForSize(picture, 96);
                    r.profile = p;
                }
            } else {
                qCWarning(lcPlatform) << "sign-in: the ID token is not a readable JWT";
            }
        }
        return r;
    }

    Endpoints m_endpoints;
    QStringList m_scopes;
    const Clock *m_clock;
    NetworkAccessManager *m_nam = nullptr;
    QOAuthHttpServerReplyHandler *m_handler = nullptr;
    QOAuth2AuthorizationCodeFlow *m_flow = nullptr;
    QTimer m_redirectTimer;
    QByteArray m_verifier;
    QByteArray m_challenge;
    QString m_state;
    bool m_tokenRequested = false;
    bool m_done = false;
    std::exception_ptr m_error;
};

GoogleSignIn::GoogleSignIn(Endpoints endpoints, QObject *parent)
    : QObject(parent),
      m_endpoints(std::move(endpoints)),
      m_opener([](QUrl url) { return QDesktopServices::openUrl(url); }),
      m_redirectTimeout(10min),
      m_clock(&Clock::system())
{
}

GoogleSignIn::~GoogleSignIn() = default;

// A set m_windowCheck decides alone. Otherwise a focused window is enough and, failing that, any
// visible top-level window, so an application in the background still counts.
bool GoogleSignIn::hasPresentingWindow() const
{
    if (m_windowCheck)
        return m_windowCheck();
    if (QGuiApplication::focusWindow())
        return true;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](QWindow *w) { return w->isVisible(); });
}

void GoogleSignIn::signOut()
{
    m_signedIn = false;
    cancel();
}

// Makes the waiting signIn() throw GoogleSignInCancelled once the queued signal arrives; on an
// attempt that is already done it has no effect.
void GoogleSignIn::cancel()
{
    if (m_attempt)
        m_attempt->fail(std::make_exception_ptr(GoogleSignInCancelled(GoogleSignInCancelled::Reason::UserCancelled)));
}

// An empty address means there is nothing to show. Repeats are dropped, so listeners hear only of
// changes.
void GoogleSignIn::setSignInAddress(const QUrl &address)
{
    if (address == m_address)
        return;
    m_address = address;
    emit signInAddressChanged(address);
}

QString GoogleSignIn::noClientIdText()
{
    return QCoreApplication::translate("GoogleSignIn",
        "This copy of Zorvel Mail was built without a Google client ID, so it can't sign in to Google. "
        "Set ZORVEL_GOOGLE_CLIENT_ID when building or starting it.");
}

QCoro::Task<GoogleSignInResult> GoogleSignIn::signIn(QStringList additionalScopes)
{
    // Comes before the client id check, so a running sign-in ends even when this one cannot start.
    cancel();
    // Google would only answer with an error page: say what is wrong here, send nothing.
    if (m_endpoints.clientId.trimmed().isEmpty())
        throw GoogleSignInError(noClientIdText(), QStringLiteral("no OAuth client id in this build or environment"));
    // The three identity scopes come first and repeats are dropped: adding "email" and "x" gives
    // openid, email, profile, x.
    QStringList scopes{QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
    for (const QString &s : additionalScopes)
        if (!scopes.contains(s))
            scopes.append(s);

    setSignInAddress({}); // an address shown for an earlier sign-in is no longer any use
    QPointer<GoogleSignInAttempt> attempt = new GoogleSignInAttempt(m_endpoints, scopes, m_clock, this);
    m_attempt = attempt;
    connect(attempt, &GoogleSignInAttempt::browserUnavailable, this, &GoogleSignIn::setSignInAddress);
    attempt->start(m_opener, m_redirectTimeout);
    // The attempt is a child of this object, which outlives every sign-in it starts.
    co_await qCoro(attempt.data(), &GoogleSignInAttempt::finished);
    // When a later signIn() has replaced m_attempt, the address shown belongs to that one and must
    // stay.
    if (m_attempt == attempt || !m_attempt)
        setSignInAddress({});

    std::optional<GoogleSignInResult> result = std::move(attempt->result);
    const std::exception_ptr error = attempt->error();
    attempt->deleteLater();
    if (error)
        std::rethrow_exception(error);
    // No error means that succeed() ran, so result holds a value.
    m_signedIn = true;
    co_return std::move(*result);
}

// Puts the size into the last path segment. With size 96, "/a/AB=s400" and "/a/AB" both become
// "/a/AB=s96-c", while "/a/AB.jpg" comes back unchanged.
QUrl GoogleSignIn::photoUrlForSize(const QUrl &picture, int size)
{
    // The leading dot asks for a real subdomain, so a host that merely ends in the same letters is
    // left alone.
    if (!picture.host().endsWith(QLatin1String(".googleusercontent.com")))
        return picture;
    QString path = picture.path(QUrl::FullyEncoded);
    const qsizetype segmentStart = path.lastIndexOf(u'/') + 1;
    const QStringView segment = QStringView(path).mid(segmentStart);
    if (segment.isEmpty())
        return picture;
    const QString suffix = QStringLiteral("s%1-c").arg(size);
    const qsizetype eq = segment.lastIndexOf(u'=');
    // For "/a/AB=s400", segmentStart is 3 and eq is 2, so left(6) keeps "/a/AB=".
    if (eq >= 0)
        path = path.left(segmentStart + eq + 1) + suffix; // replace the sizing options
    else if (!segment.contains(u'.'))
        path += u'=' + suffix; // a bare image id
    else
        return picture; // an older file-style URL that takes no suffix
    QUrl url = picture;
    // The path was read fully encoded; TolerantMode takes it as such, where the default mode would
    // encode its percent signs again.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// Decodes the middle of the three dot-separated parts, which holds the claims; the header and the
// signature are not examined.
std::optional<QJsonObject> GoogleSignIn::jwtClaims(const QString &token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    // By default the decoder skips invalid characters; the abort flag turns them into a failure,
    // reported here as no claims.
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

#include "GoogleSignIn.moc"
