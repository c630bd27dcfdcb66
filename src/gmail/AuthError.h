#pragma once

#include "model/ZorvelError.h"

// A failure of token handling; every case names the account.
class AuthError : public ZorvelError
{
public:
    enum class Kind {
        SignInAgain,         // Google refused the refresh token or the client
        NoToken,             // no refresh token here, or no ID token after a forced refresh
        RefreshFailed,       // the token endpoint gave no usable token
        KeychainUnavailable, // the keyring is locked or absent
    };

    static AuthError signInAgain(QString email) { return AuthError(Kind::SignInAgain, std::move(email)); }
    static AuthError noToken(QString email) { return AuthError(Kind::NoToken, std::move(email)); }
    static AuthError refreshFailed(QString email, int status) { return AuthError(Kind::RefreshFailed, std::move(email), status); }
    static AuthError keychainUnavailable(QString email) { return AuthError(Kind::KeychainUnavailable, std::move(email)); }

    Kind kind() const { return m_kind; }
    const QString &email() const { return m_email; }
    int status() const { return m_status; } // RefreshFailed only; 0 when the answer was not HTTP

    QString userText() const override;
    QString logText() const override;

    friend bool operator==(const AuthError &a, const AuthError &b)
    {
        return a.m_kind == b.m_kind && a.m_email == b.m_email && a.m_status == b.m_status;
    }

private:
    AuthError(Kind kind, QString email, int status = 0) : m_kind(kind), m_email(std::move(email)), m_status(status) {}

    Kind m_kind;
    QString m_email;
    int m_status;
};
