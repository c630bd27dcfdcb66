/*
 * Signs the user in to the own account, keeps its session and e-mail in memory, keyring and cache
 * file, and removes them again on sign-out or deletion. A sign-in first gets a Google ID token,
 * trades it through requestCode for a provisional session held as pending, and verifyCode then
 * turns that session into the real one. The sign-in coroutines share the counter m_step: each
 * remembers its number and compares it after a wait, so raising the counter is enough to cancel
 * one. A QPointer check comes first, because the store may be destroyed during the wait.
 */
#include "MasterStore.h"

#include "BackgroundTask.h"
#include "MailStore.h"
#include "StoreLog.h"
#include "gmail/AuthError.h"
#include "gmail/AuthService.h"
#include "gmail/Endpoints.h"
#include "gmail/Keychain.h"
#include "model/Json.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

// Without an auth code the key is left out altogether rather than sent as null.
QJsonObject linkBody(const QString &idToken, const std::optional<QString> &serverAuthCode)
{
    QJsonObject body { { QStringLiteral("id_token"), idToken } };
    if (serverAuthCode)
        body.insert(QStringLiteral("server_auth_code"), *serverAuthCode);
    return body;
}

QJsonObject unlinkBody(const QString &email)
{
    return { { QStringLiteral("account"), email } };
}

// Answers on which the service did nothing: the removal must be tried again later.
bool serviceDidNotAct(int status)
{
    // For example, 503 gives true and the unlink is retried, while 404 gives false and the unlink
    // counts as settled.
    return status >= 500 || status == 408 || status == 429;
}

// Takes the relay and session by value: it runs detached, so its frame must not depend on the
// store or on the coroutine that started it.
QCoro::Task<void> endSession(RelayClient relay, QString session)
{
    co_await relay.post(MasterStore::logoutPath, QJsonObject {}, session);
}

} // namespace

MasterInfo MasterInfo::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return MasterInfo { r.string(u"master") };
}

MasterLoginReply MasterLoginReply::fromJson(const QJsonValue &v, const QString &path)
{
    const JsonObjectReader r(v, path);
    return MasterLoginReply { r.string(u"session") };
}

MasterStore::Services MasterStore::Services::standard()
{
    Services s;
    s.serviceUrl = Endpoints::fromEnvironment().serviceUrl;
    return s;
}

MasterStore::MasterStore(Services services, QObject *parent)
    : QObject(parent)
    , m_cache(services.cacheRoot.isEmpty() ? CacheFolder::standard().path() : services.cacheRoot)
    , m_keychain(services.keychain ? services.keychain : Keychain::sharedBackend())
    , m_relay(services.serviceUrl, services.network ? services.network : AuthService::sharedNetwork())
    , m_deviceName(std::move(services.deviceName))
{ }

QString MasterStore::deviceName() const
{
    const QString name = m_deviceName ? m_deviceName() : QString();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

MasterStore::~MasterStore() = default;

QCoro::Task<void> MasterStore::load()
{
    QPointer<MasterStore> self(this);
    co_await loadStored();
    // The flag is checked so that a second load() restores the state again without repeating the
    // signal.
    if (self && !m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

QCoro::Task<void> MasterStore::loadStored()
{
    QPointer<MasterStore> self(this);
    // This copy keeps the backend alive through the read even if the store, and with it
    // m_keychain, is destroyed meanwhile.
    const std::shared_ptr<KeychainBackend> keychain = m_keychain;
    std::optional<QString> session;
    try {
        session = co_await keychain->read(Keychain::masterService(), sessionAccount);
    } catch (const Keychain::Unavailable &e) {
        qCWarning(storeLog).noquote() << QStringLiteral("own-account session unreadable: ") + e.logText();
        co_return;
    }
    // Without a session the e-mail file is not even read, so a leftover file cannot show an e-mail
    // for a signed-out store.
    if (!self || !session)
        co_return;
    setSession(session);

    std::optional<QString> email;
    // A missing or undecodable file leaves the e-mail empty, but the session restored above stays
    // in force.
    if (const std::optional<QByteArray> bytes = m_cache.readBytes(savedKey)) {
        try {
            email = JsonObjectReader(Json::parse(*bytes), QString()).string(u"email");
        } catch (const DecodingError &) { }
    }
    setEmail(email);
}

void MasterStore::save() const
{
    // An unknown e-mail leaves an existing file as it is; removing the file is the job of clear().
    if (!m_email)
        return;
    const QJsonObject saved { { QStringLiteral("email"), *m_email } };
    m_cache.writeBytes(QJsonDocument(saved).toJson(QJsonDocument::Compact), savedKey);
}

QCoro::Task<bool> MasterStore::linkAccount(QString idToken, std::optional<QString> serverAuthCode)
{
    const std::optional<QString> session = m_session;
    if (!session)
        co_return false;
    QPointer<MasterStore> self(this);
    const RelayClient relay = m_relay;
    // An exception here goes straight to the caller and skips the save. Once the reply has arrived
    // the link exists at the service, so the result is true even when the store has gone.
    co_await relay.post<MasterInfo>(linkPath, linkBody(idToken, serverAuthCode), session);
    if (self)
        save(); // the reply's own-account e-mail does not replace the stored one
    co_return true;
}

QCoro::Task<bool> MasterStore::unlinkAccount(QString email)
{
    const std::optional<QString> session = m_session;
    if (!session)
        co_return true;
    const RelayClient relay = m_relay;
    // Carries the HTTP status out of the handler. The other handler returns by itself, so the last
    // line is reached with a real status from the service.
    int status = -1;
    try {
        co_await relay.post(unlinkPath, unlinkBody(email), session);
        co_return true;
    } catch (const RelayClient::Failure &f) {
        status = f.status();
    } catch (...) {
        qCWarning(storeLog).noquote()
            << QStringLiteral("unlink %1: %2").arg(email, errorText(std::current_exception()));
        co_return false;
    }
    co_return !serviceDidNotAct(status);
}

void MasterStore::clear()
{
    // The state in memory goes first and at once, with its signals; the keyring item is deleted in
    // the background and may still exist when this method returns.
    setSession(std::nullopt);
    setEmail(std::nullopt);
    setPending(std::nullopt);
    const std::shared_ptr<KeychainBackend> keychain = m_keychain;
    startInBackground(
        keychain->remove(Keychain::masterService(), sessionAccount), QStringLiteral("own-account session delete"));
    QFile::remove(m_cache.cacheFileURL(savedKey));
}

// ---- State ------------------------------------------------------------------------------------

void MasterStore::setSession(std::optional<QString> session)
{
    if (session == m_session)
        return;
    m_session = std::move(session);
    emit sessionChanged();
}

void MasterStore::setEmail(std::optional<QString> email)
{
    if (email == m_email)
        return;
    m_email = std::move(email);
    emit emailChanged();
}

void MasterStore::setPending(std::optional<Pending> pending)
{
    // Pending values are not compared: replacing one by another always signals, even with equal
    // contents, and just the change from none to none is silent.
    if (!pending && !m_pending)
        return;
    m_pending = std::move(pending);
    emit pendingChanged();
}

void MasterStore::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void MasterStore::setSignInAgain(std::optional<QString> email)
{
    if (email == m_signInAgain)
        return;
    m_signInAgain = std::move(email);
    emit signInAgainChanged();
}

// Clears what the previous step left on screen, then takes a new number. If m_step was 4, this
// returns 5, and a coroutine still holding 4 finds itself outdated at its next check.
quint64 MasterStore::beginStep()
{
    setBusy(true);
    setMessage(std::nullopt);
    setSignInAgain(std::nullopt);
    return ++m_step;
}

void MasterStore::setMessage(std::optional<QString> message)
{
    if (message == m_message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

void MasterStore::signOutGoogle()
{
    if (m_mail && m_mail->signInClient())
        m_mail->signInClient()->signOut();
}

// ---- Texts ------------------------------------------------------------------------------------

QString MasterStore::tooManySignInsText()
{
    return QCoreApplication::translate("MasterStore", "Too many sign-in attempts. Try again later.");
}
QString MasterStore::signInFailedText()
{
    return QCoreApplication::translate("MasterStore", "Sign-in failed, try again.");
}
QString MasterStore::cannotReachText()
{
    return QCoreApplication::translate("MasterStore", "Can't reach the server. Try again.");
}
QString MasterStore::tooManyAttemptsText()
{
    return QCoreApplication::translate("MasterStore", "Too many attempts. Sign in again.");
}
QString MasterStore::codeExpiredText()
{
    return QCoreApplication::translate("MasterStore", "The code expired. Sign in again.");
}
QString MasterStore::wrongCodeText()
{
    return QCoreApplication::translate("MasterStore", "Wrong code. Check the email and try again.");
}
QString MasterStore::verificationFailedText(int status)
{
    return QCoreApplication::translate("MasterStore", "Verification failed (HTTP %1).").arg(status);
}
QString MasterStore::accountSignedOutText(const QString &email)
{
    return QCoreApplication::translate("MasterStore", "%1 is not signed in on this device. Sign in to it again with Google.")
        .arg(email);
}
QString MasterStore::sessionNotSavedText()
{
    return QCoreApplication::translate("MasterStore",
        "Your Zorvel Mail sign-in could not be saved in the keyring. "
        "You will need to sign in again next time.");
}

// ---- Sign-in by e-mailed code -----------------------------------------------------------------

QString MasterStore::trimmedCode(const QString &code)
{
    // Narrows the range [first, last) from both ends. For a space, 123, a space and a tab, the
    // size is 6, first stops at 1 and last at 4, so mid(1, 3) gives 123. A code of blanks alone
    // moves first up to last and gives an empty string.
    qsizetype first = 0;
    qsizetype last = code.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(code.at(first)))
        ++first;
    while (last > first && blank(code.at(last - 1)))
        --last;
    return code.mid(first, last - first);
}

QCoro::Task<MasterLoginReply> MasterStore::loginRequest(
    QString path, QJsonObject body, std::optional<QString> token) const
{
    // The copy lives in the coroutine frame, so the request does not reach back into the store
    // while it waits.
    const RelayClient relay = m_relay;
    co_return co_await relay.post<MasterLoginReply>(std::move(path), std::move(body), std::move(token));
}

QCoro::Task<void> MasterStore::signInWithGoogle()
{
    if (m_busy)
        co_return;
    const quint64 step = beginStep();
    QPointer<MasterStore> self(this);
    std::optional<GoogleSignInResult> result;
    if (MailStore *mail = m_mail)
        result = co_await mail->signInWithGoogle();
    if (!self || m_step != step)
        co_return;
    // The code request needs both an e-mail and an ID token. If either is missing, or no mail
    // store is set, the step ends here without a message of its own.
    if (result && result->profile && !result->profile->email.isEmpty() && result->idToken) {
        const QString email = result->profile->email.toLower();
        const QString idToken = *result->idToken;
        co_await requestCode(email, idToken, result);
        if (!self || m_step != step)
            co_return;
    }
    setBusy(false);
}

QCoro::Task<void> MasterStore::signInWithAccount(QString email)
{
    if (m_busy)
        co_return;
    const quint64 step = beginStep();
    QPointer<MasterStore> self(this);
    std::optional<QString> idToken;
    // The error is stored rather than handled in the catch block, so that the check for a
    // cancelled step comes first and an abandoned sign-in cannot put up a message.
    std::exception_ptr failure;
    try {
        // Throwing inside the try sends a missing mail store through the same error handling as a
        // failed token request.
        if (!m_mail)
            throw AuthError::noToken(email);
        idToken = co_await m_mail->auth().idToken(email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_step != step)
        co_return;
    if (idToken) {
        // No Google result is passed, as the account is already on this device: verifyCode then
        // adds no account, and cancelPending leaves the Google client signed in.
        co_await requestCode(email, *idToken, std::nullopt);
        if (!self || m_step != step)
            co_return;
    } else if (failure) {
        // Rethrown just to sort the error by type: an AuthError has its own text, anything else is
        // logged and shown as an unreachable server.
        try {
            std::rethrow_exception(failure);
        } catch (const AuthError &e) {
            // Without its Google sign-in the account can only come back through Google; the gate
            // offers that at once rather than pointing at a sheet it keeps closed.
            if (e.kind() == AuthError::Kind::NoToken || e.kind() == AuthError::Kind::SignInAgain) {
                setMessage(accountSignedOutText(email));
                setSignInAgain(email);
            } else {
                setMessage(e.userText());
            }
        } catch (...) {
            qCInfo(storeLog).noquote() << QStringLiteral("own-account sign-in: ") + errorText(failure);
            setMessage(cannotReachText());
        }
    }
    setBusy(false);
}

QCoro::Task<void> MasterStore::requestCode(QString email, QString idToken, std::optional<GoogleSignInResult> google)
{
    QPointer<MasterStore> self(this);
    const QJsonObject body { { QStringLiteral("id_token"), idToken }, { QStringLiteral("platform"), platform },
        { QStringLiteral("device_name"), deviceName() } };
    // Takes the number of the step already running instead of beginning one. Callers call
    // beginStep() first, and a new number here would make their own later checks fail and leave
    // busy set.
    const quint64 step = m_step;
    std::optional<MasterLoginReply> reply;
    std::exception_ptr failure;
    try {
        reply = co_await loginRequest(loginPath, body, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancelled meanwhile: the e-mailed code goes unused.
    if (!self || m_step != step)
        co_return;
    if (reply) {
        // A resend passes here too and replaces the earlier provisional session, so the next
        // verification uses the new one. On failure the old pending sign-in stays untouched.
        setPending(Pending { reply->session, email, idToken, std::move(google) });
        co_return;
    }
    qCInfo(storeLog).noquote() << QStringLiteral("own-account login: ") + errorText(failure);
    // A failure without an HTTP status counts as an unreachable server. With one, 429 asks the
    // user to wait and any other, such as 403, gives the general failure text.
    if (const std::optional<int> status = RelayClient::Failure::statusOf(failure))
        setMessage(*status == 429 ? tooManySignInsText() : signInFailedText());
    else
        setMessage(cannotReachText());
}

QCoro::Task<void> MasterStore::verifyCode(QString code)
{
    if (!m_pending || m_busy)
        co_return;
    // A copy, because m_pending may be reset or replaced during the waits below, while the
    // session, e-mail and Google result of this sign-in are needed to the end.
    const Pending pending = *m_pending;
    const quint64 step = beginStep();
    QPointer<MasterStore> self(this);

    const QJsonObject body { { QStringLiteral("code"), trimmedCode(code) } };
    std::optional<MasterInfo> info;
    std::exception_ptr failure;
    try {
        const RelayClient relay = m_relay;
        // The provisional session authorizes the check; the reply brings no new one, and this same
        // string becomes the lasting session.
        const std::optional<QString> token = pending.session;
        info = co_await relay.post<MasterInfo>(verifyPath, body, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Kept apart from the check above, since an outdated step still has work to do while the store
    // exists.
    if (m_step != step) {
        // Cancelled while the service checked the code: a session it opened all the same is ended.
        if (info)
            startInBackground(endSession(m_relay, pending.session), QStringLiteral("own-account logout after a cancelled verification"));
        co_return;
    }

    if (!info) {
        qCInfo(storeLog).noquote() << QStringLiteral("own-account verify: ") + errorText(failure);
        const std::optional<int> status = RelayClient::Failure::statusOf(failure);
        // The status decides whether the pending sign-in survives. After 429 or 410 it is dropped
        // and the user starts over; after 401, another status such as 500, or no answer it stays,
        // so a code can be entered again.
        if (!status) {
            setMessage(cannotReachText());
        } else if (*status == 429) {
            cancelPending();
            setMessage(tooManyAttemptsText());
        } else if (*status == 410) {
            cancelPending();
            setMessage(codeExpiredText());
        } else if (*status == 401) {
            setMessage(wrongCodeText());
        } else {
            setMessage(verificationFailedText(*status));
        }
        setBusy(false);
        co_return;
    }

    // From here the sign-in is set up to the end; a Cancel only stops the waiting.
    m_settingUp = true;
    // Set before the keyring write, so the session is usable at once and does not depend on that
    // write. From here on a changed m_step no longer ends the coroutine; it just keeps it from
    // touching pending and busy.
    setSession(pending.session);
    setEmail(info->master);
    co_await keepSession(pending.session);
    if (!self)
        co_return;
    // Must follow setEmail(), as it writes m_email.
    save();
    if (pending.google && m_mail) {
        // The mail store can disappear independently of this one, so it gets its own guard for the
        // waits below.
        QPointer<MailStore> mail(m_mail);
        const std::optional<QString> added = co_await mail->addAccount(*pending.google);
        if (!self)
            co_return;
        // Pending is dropped once the account is in place, so push registration and the first
        // refresh run after that, with busy still set. If the step was cancelled, cancelSignIn()
        // has already dropped it, and a value found now could belong to a newer sign-in.
        m_settingUp = false;
        if (m_step == step)
            setPending(std::nullopt);
        // Without an ID from addAccount there is nothing to register or refresh.
        if (added && mail) {
            co_await mail->registerPush(*added);
            if (!self || !mail)
                co_return;
            co_await mail->refreshAccount(*added, false);
            if (!self)
                co_return;
        }
    } else {
        m_settingUp = false;
        if (m_step == step)
            setPending(std::nullopt);
    }
    // After a cancel, busy may already belong to a newer step and must not be cleared here.
    if (m_step == step)
        setBusy(false);
}

// The session works for this run whether or not the keyring took it; a failure is said once.
QCoro::Task<void> MasterStore::keepSession(QString session)
{
    QPointer<MasterStore> self(this);
    const std::shared_ptr<KeychainBackend> keychain = m_keychain;
    // Catches every exception, so a failing keyring cannot break off verifyCode halfway through
    // the setup.
    try {
        co_await keychain->write(session, Keychain::masterService(), sessionAccount);
        co_return;
    } catch (...) {
        qCWarning(storeLog).noquote() << QStringLiteral("own-account session not saved: ")
                + errorText(std::current_exception());
    }
    if (!self || m_saveFailureShown)
        co_return;
    // Never reset, so later failures of the same store are just logged.
    m_saveFailureShown = true;
    if (m_mail)
        m_mail->setErrorMessage(sessionNotSavedText());
}

QCoro::Task<void> MasterStore::resendCode()
{
    if (!m_pending || m_busy)
        co_return;
    const Pending pending = *m_pending;
    const quint64 step = beginStep();
    QPointer<MasterStore> self(this);
    // Reuses the ID token and Google result of the pending sign-in, so the user need not go
    // through Google again.
    co_await requestCode(pending.email, pending.idToken, pending.google);
    if (self && m_step == step)
        setBusy(false);
}

void MasterStore::cancelSignIn()
{
    if (!m_busy)
        return;
    // Makes the running step outdated: if it holds 7, the counter is now 8, and its next check
    // fails. This must come before busy is cleared, or a listener could start a new step that this
    // line would then cancel.
    ++m_step;
    if (m_settingUp)
        setPending(std::nullopt); // the session is in place: show the content
    else if (!m_pending)
        signOutGoogle(); // ends a browser sign-in that still waits
    setBusy(false);
}

void MasterStore::cancelPending()
{
    // Has to run before the reset below, which discards the Google result it tests.
    if (m_pending && m_pending->google)
        signOutGoogle();
    setPending(std::nullopt);
}

// ---- Sign-out and deletion --------------------------------------------------------------------

QCoro::Task<void> MasterStore::logout()
{
    QPointer<MasterStore> self(this);
    if (const std::optional<QString> session = m_session) {
        const RelayClient relay = m_relay;
        // A failed request is logged and goes no further, so the local sign-out below happens even
        // offline. The session stays set until the answer or the error arrives.
        try {
            co_await relay.post(logoutPath, QJsonObject {}, session);
        } catch (...) {
            qCInfo(storeLog).noquote() << QStringLiteral("own-account logout: ") + errorText(std::current_exception());
        }
        if (!self)
            co_return;
    }
    signOutGoogle();
    clear();
}

QCoro::Task<bool> MasterStore::deleteAccount()
{
    const std::optional<QString> session = m_session;
    if (!session)
        co_return false;
    QPointer<MasterStore> self(this);
    const RelayClient relay = m_relay;
    std::exception_ptr failure;
    try {
        co_await relay.post(deletePath, QJsonObject {}, session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        // The status is optional, and an empty one also differs from 401. No answer therefore
        // returns false and keeps all local data, just as a 500 does.
        qCInfo(storeLog).noquote() << QStringLiteral("own-account delete: ") + errorText(failure);
        // 401: the service no longer knows the session; the device is cleaned up all the same.
        if (RelayClient::Failure::statusOf(failure) != 401)
            co_return false;
    }
    if (MailStore *mail = m_mail) {
        // The accounts go while the session is still set; clear() follows once they are removed.
        co_await mail->removeAllAccounts();
        if (!self)
            co_return false;
    }
    clear();
    co_return true;
}
