// Push registration of this device at the relay.
#include "MailStore.h"

#include "model/AppId.h"
#include "gmail/AuthService.h"
#include "PushChannel.h"
#include "StoreLog.h"

namespace {

// The computer's name from the push channel; "Linux" when there is none.
QString deviceNameOf(const PushChannel *channel)
{
    // The channel may be null, which ends in the same fallback as an empty name.
    const QString name = channel ? channel->deviceName() : QString();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

} // namespace

// Reads the settings at the moment of the call, so a request built after a wait carries the values
// current then. With inbox tabs off, the account's own choice of categories is passed over for the
// full inboxCategories(). The badge flag is inverted on the way.
RelayClient::Prefs MailStore::relayPrefs(const QString &email) const
{
    const AccountSettings account = accountSettings(email);
    RelayClient::Prefs prefs;
    prefs.notify = rawValue(account.notify);
    prefs.sound = account.sound;
    prefs.categories = m_settings.inboxTabs ? account.notifiedCategories() : inboxCategories();
    prefs.labels = account.notifyLabels;
    prefs.noBadge = !m_settings.badge;
    return prefs;
}

QCoro::Task<void> MailStore::registerPush(QString email)
{
    if (!m_deviceToken)
        co_return;
    QPointer<MailStore> self(this);
    // Token and relay are copied into the coroutine, so the request does not lean on members of a
    // store that may be gone by then.
    const QString deviceToken = *m_deviceToken;
    const RelayClient relay = m_relay;

    std::exception_ptr failure;
    try {
        const QString idToken = co_await m_auth->idToken(email);
        if (!self)
            co_return;
        RelayClient::Register body;
        body.idToken = idToken;
        // The code is only read here and stays pending until the relay has accepted it, so a
        // failed attempt can send it again.
        if (m_pendingAuthCodes.contains(email))
            body.serverAuthCode = m_pendingAuthCodes.value(email);
        body.deviceToken = deviceToken;
        body.topic = appId();
        body.deviceName = deviceNameOf(m_push);
        body.prefs = relayPrefs(email);
        co_await relay.post(RelayClient::registerPath, body.toJson(), std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (!failure) {
        if (m_pendingAuthCodes.contains(email))
            mutatePendingAuthCodes([&](QHash<QString, QString> &codes) { codes.remove(email); });
        co_return;
    }
    // A 409 marks the account for signing in again and shows no message; other failures go through
    // reportError().
    if (RelayClient::Failure::statusOf(failure) == 409) {
        if (!m_needsSignIn.contains(email))
            mutateNeedsSignIn([&](QSet<QString> &s) { s.insert(email); });
        co_return;
    }
    reportError(failure, email, true);
}

// Sends changed preferences for a device the relay should already know. Without a device token
// there is nothing to update.
QCoro::Task<void> MailStore::pushRelaySettings(QString email)
{
    if (!m_deviceToken)
        co_return;
    QPointer<MailStore> self(this);
    const QString deviceToken = *m_deviceToken;
    const RelayClient relay = m_relay;

    std::exception_ptr failure;
    try {
        const QString idToken = co_await m_auth->idToken(email);
        if (!self)
            co_return;
        RelayClient::Settings body;
        body.idToken = idToken;
        body.deviceToken = deviceToken;
        body.prefs = relayPrefs(email);
        co_await relay.post(RelayClient::settingsPath, body.toJson(), std::nullopt);
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a catch block, and the 404 case
        // below has to wait for registerPush().
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    // The relay answers 404, so the device is registered in full; that request carries the same
    // preferences.
    if (RelayClient::Failure::statusOf(failure) == 404) {
        co_await registerPush(email);
        co_return;
    }
    // Not quiet, unlike in registerPush(), so even a passing network failure is shown.
    reportError(failure, email, false);
}

QCoro::Task<void> MailStore::deviceTokenArrived(QString token)
{
    if (m_deviceToken == token)
        co_return;
    // The token has to be set first, since registerPush() reads it and returns at once without
    // one.
    setDeviceToken(token);
    QPointer<MailStore> self(this);
    // A copy, because m_accounts may change while a registration is waiting. A failed registration
    // is handled inside registerPush() and does not stop the loop.
    const QList<MailAccount> snapshot = m_accounts;
    for (const MailAccount &account : snapshot) {
        co_await registerPush(account.email);
        if (!self)
            co_return;
    }
    co_await retryPendingUnregisters();
}
