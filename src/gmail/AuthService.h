#pragma once

#include "model/Date.h"
#include "Endpoints.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class Clock;
class KeychainBackend;
#include "NetworkAccessManager.h"

// Google access and ID tokens per account, kept in memory only. A refresh reads the account's
// refresh token from the keychain and posts it to the token endpoint; however many callers ask
// at once, one refresh per account is on the way and all of them get its outcome.
// Lives on the GUI thread.
class AuthService : public QObject
{
    Q_OBJECT
public:
    struct Tokens
    {
        QString access;
        std::optional<QString> id;
        Date expiry;

        friend bool operator==(const Tokens &, const Tokens &) = default;
    };

    // `keychain` null: the process keychain (Keychain::backend()). `network` is not owned.
    AuthService(Endpoints endpoints, Clock &clock, std::shared_ptr<KeychainBackend> keychain,
                NetworkAccessManager *network, QObject *parent = nullptr);
    ~AuthService() override;

    // The process instance: endpoints from the environment, the system clock, the process
    // keychain and the shared Gmail network manager.
    static AuthService &shared();
    // The one network manager of all Google traffic: same-origin redirects only, no resending
    // of requests that change something.
    static NetworkAccessManager *sharedNetwork();

    // Cached tokens while they are valid for more than 90 s, unless `force`; otherwise joins the
    // account's running refresh or starts one. Throws AuthError, TransportError, CancellationError.
    QCoro::Task<Tokens> tokens(QString email, bool force = false);
    // The ID token, forcing one refresh when the cached tokens carry none; else AuthError::noToken.
    QCoro::Task<QString> idToken(QString email);
    // Sets the account's tokens (after a sign-in); a refresh already running will not overwrite them.
    void store(Tokens tokens, QString email);
    // Drops the account's tokens; a refresh already running completes but caches nothing.
    void forget(QString email);

    std::optional<Tokens> cached(const QString &email) const;
    bool isRefreshing(const QString &email) const { return m_inflight.contains(email); }

    const Endpoints &endpoints() const { return m_endpoints; }
    Clock &clock() const { return m_clock; }
    NetworkAccessManager *network() const { return m_network; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    struct Refresh; // the shared state of one refresh in flight

private:
    QCoro::Task<void> runRefresh(std::shared_ptr<Refresh> refresh);
    QCoro::Task<Tokens> requestTokens(QString email);

    Endpoints m_endpoints;
    Clock &m_clock;
    std::shared_ptr<KeychainBackend> m_keychain;
    QPointer<NetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout{60000};
    QHash<QString, Tokens> m_cache;
    QHash<QString, std::shared_ptr<Refresh>> m_inflight;
    QHash<QString, quint64> m_generation; // bumped by store and forget
};

// Shared between the starter and every joiner; each copies the outcome, none moves it.
struct AuthService::Refresh : QObject
{
    Q_OBJECT
public:
    QString email;
    quint64 generation = 0;
    bool done = false;
    std::optional<Tokens> tokens;
    std::exception_ptr error;

signals:
    void finished();
};
