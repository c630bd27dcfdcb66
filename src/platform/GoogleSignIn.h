#pragma once

#include "gmail/Endpoints.h"
#include "store/GoogleSignInClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class Clock;
class GoogleSignInAttempt;

// Google sign-in in the system browser: OAuth 2.0 authorization code flow with PKCE (S256)
// and a loopback redirect on 127.0.0.1. Only the authorization and token endpoints are
// contacted; the profile comes from the ID token the token endpoint returns.
class GoogleSignIn : public QObject, public GoogleSignInClient
{
    Q_OBJECT
public:
    using BrowserOpener = std::function<void(QUrl)>;

    explicit GoogleSignIn(Endpoints endpoints, QObject *parent = nullptr);
    ~GoogleSignIn() override;

    // Defaults: QDesktopServices, 10 minutes, the system clock, any visible window.
    void setBrowserOpener(BrowserOpener opener) { m_opener = std::move(opener); }
    void setRedirectTimeout(std::chrono::milliseconds timeout) { m_redirectTimeout = timeout; }
    void setClock(const Clock *clock) { m_clock = clock; }
    void setPresentingWindowCheck(std::function<bool()> check) { m_windowCheck = std::move(check); }

    bool hasPresentingWindow() const override;
    void signOut() override;
    QCoro::Task<GoogleSignInResult> signIn(QStringList additionalScopes) override;

    // Ends a sign-in in progress as cancelled (the "Cancel" of a waiting dialog).
    void cancel();
    bool isSignedIn() const { return m_signedIn; }

    // Google photo URLs carry their size as a "=s96-c" style suffix of the last path segment.
    static QUrl photoUrlForSize(const QUrl &picture, int size);
    // The claims of a JWT, unverified; nullopt when it is not a JWT with a JSON object payload.
    static std::optional<QJsonObject> jwtClaims(const QString &token);

private:
    Endpoints m_endpoints;
    BrowserOpener m_opener;
    std::chrono::milliseconds m_redirectTimeout;
    const Clock *m_clock;
    std::function<bool()> m_windowCheck;
    QPointer<GoogleSignInAttempt> m_attempt;
    bool m_signedIn = false;
};
