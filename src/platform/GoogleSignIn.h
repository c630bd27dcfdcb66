#pragma once

#include "gmail/Endpoints.h"
#include "store/GoogleSignInClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <type_traits>

class Clock;
class GoogleSignInAttempt;

// Google sign-in in the system browser: OAuth 2.0 authorization code flow with PKCE (S256)
// and a loopback redirect on 127.0.0.1. Only the authorization and token endpoints are
// contacted; the profile comes from the ID token the token endpoint returns.
class GoogleSignIn : public QObject, public GoogleSignInClient
{
    Q_OBJECT
public:
    // Opens the authorization page; false when no browser could be opened.
    using BrowserOpener = std::function<bool(QUrl)>;

    explicit GoogleSignIn(Endpoints endpoints, QObject *parent = nullptr);
    ~GoogleSignIn() override;

    // Defaults: QDesktopServices, 10 minutes, the system clock, any visible window. An opener
    // that returns nothing counts as one that always succeeds.
    template<class Opener>
    void setBrowserOpener(Opener opener)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Opener &, QUrl>>)
            m_opener = [opener = std::move(opener)](QUrl url) mutable {
                opener(std::move(url));
                return true;
            };
        else
            m_opener = std::move(opener);
    }
    void setRedirectTimeout(std::chrono::milliseconds timeout) { m_redirectTimeout = timeout; }
    void setClock(const Clock *clock) { m_clock = clock; }
    void setPresentingWindowCheck(std::function<bool()> check) { m_windowCheck = std::move(check); }

    bool hasPresentingWindow() const override;
    void signOut() override;
    QCoro::Task<GoogleSignInResult> signIn(QStringList additionalScopes) override;

    // Ends a sign-in in progress as cancelled (the "Cancel" of a waiting dialog).
    void cancel();

    // The failure of a sign-in that cannot start because the build names no OAuth client.
    static QString noClientIdText();

    // While a sign-in waits whose page no browser could open: that page's address, for the
    // user to open by hand. Empty otherwise.
    QUrl signInAddress() const { return m_address; }

    bool isSignedIn() const { return m_signedIn; }

    // Google photo URLs carry their size as a "=s96-c" style suffix of the last path segment.
    static QUrl photoUrlForSize(const QUrl &picture, int size);
    // The claims of a JWT, unverified; nullopt when it is not a JWT with a JSON object payload.
    static std::optional<QJsonObject> jwtClaims(const QString &token);

signals:
    void signInAddressChanged(const QUrl &address);

private:
    void setSignInAddress(const QUrl &address);

    Endpoints m_endpoints;
    BrowserOpener m_opener;
    std::chrono::milliseconds m_redirectTimeout;
    const Clock *m_clock;
    std::function<bool()> m_windowCheck;
    QPointer<GoogleSignInAttempt> m_attempt;
    bool m_signedIn = false;
    QUrl m_address;
};
