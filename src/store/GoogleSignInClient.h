#pragma once

#include "model/Date.h"
#include "model/ZorvelError.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What one interactive Google sign-in yields. Tokens live only in memory.
struct GoogleSignInResult
{
    struct Profile
    {
        QString email; // as Google gives it, not lowercased
        QString name;
        std::optional<QUrl> photoUrl; // sized for 96 px
    };

    std::optional<Profile> profile;
    std::optional<QString> idToken;
    QString accessToken;
    std::optional<Date> accessTokenExpiry;
    QString refreshToken;
    std::optional<QStringList> grantedScopes;
    std::optional<QString> serverAuthCode;
};

// The user closed or declined the sign-in, or it ran out of time: shown as nothing.
class GoogleSignInCancelled : public CancellationError
{
public:
    enum class Reason { UserCancelled, AccessDenied, TimedOut };
    explicit GoogleSignInCancelled(Reason reason) : m_reason(reason) {}
    Reason reason() const { return m_reason; }
    QString logText() const override;

private:
    Reason m_reason;
};

// Any other failure of the sign-in; userText is shown as is.
class GoogleSignInError : public ZorvelError
{
public:
    GoogleSignInError(QString userText, QString logText);
    QString userText() const override { return m_userText; }
    QString logText() const override { return m_logText; }

private:
    QString m_userText;
    QString m_logText;
};

// The Google sign-in client as the store uses it. Keeps at most one signed-in user.
class GoogleSignInClient
{
public:
    static inline const QString gmailModifyScope = QStringLiteral("https://www.googleapis.com/auth/gmail.modify");
    static inline const QString gmailSendScope = QStringLiteral("https://www.googleapis.com/auth/gmail.send");

    virtual ~GoogleSignInClient();

    // Whether a window exists to start an interactive sign-in from.
    virtual bool hasPresentingWindow() const = 0;
    // Drops the signed-in user; an interactive sign-in in progress ends as cancelled.
    virtual void signOut() = 0;
    // Interactive sign-in asking for the basic profile plus `additionalScopes`. Throws
    // GoogleSignInCancelled or GoogleSignInError.
    virtual QCoro::Task<GoogleSignInResult> signIn(QStringList additionalScopes) = 0;
};
