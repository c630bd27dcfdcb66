/*
 * Turns a token failure into a translated sentence for the user and a fixed-format line for the
 * log. Both switch on the kind set by the factory functions.
 */
#include "AuthError.h"

#include <QCoreApplication>

QString AuthError::userText() const
{
    switch (m_kind) {
    case Kind::SignInAgain:
        return QCoreApplication::translate("AuthError", "Google access for %1 expired. Sign in to this account again in Accounts.").arg(m_email);
    case Kind::NoToken:
        return QCoreApplication::translate("AuthError", "%1 is not signed in on this device. Sign in again in Accounts.").arg(m_email);
    case Kind::RefreshFailed:
        return QCoreApplication::translate("AuthError", "Couldn't reach Google for %1 (HTTP %2). Retrying soon.").arg(m_email).arg(m_status);
    case Kind::KeychainUnavailable:
        return QCoreApplication::translate("AuthError", "The sign-in for %1 is locked until the keyring is unlocked. Retrying soon.").arg(m_email);
    }
    // Reached only when m_kind holds a value outside the enumerators.
    return {};
}

QString AuthError::logText() const
{
    // Indexed by int(m_kind), so the order must match Kind: RefreshFailed is 2 and gives
    // "refreshFailed". A new kind needs its name at the same position.
    static const char *const names[] = {"signInAgain", "noToken", "refreshFailed", "keychainUnavailable"};
    return QStringLiteral("auth error %1 for %2 (status %3)").arg(QLatin1String(names[int(m_kind)]), m_email).arg(m_status);
}
