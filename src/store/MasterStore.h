#pragma once

#include "GoogleSignInClient.h"
#include "OwnAccountLink.h"
#include "RelayClient.h"
#include "model/CacheFolder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeychainBackend;
class MailStore;
class NetworkAccessManager;

// The own account's reply to verify and link: the own-account e-mail.
struct MasterInfo
{
    QString master;

    static MasterInfo fromJson(const QJsonValue &v, const QString &path = {});
};

// The own account's reply to a login request: the provisional session.
struct MasterLoginReply
{
    QString session;

    static MasterLoginReply fromJson(const QJsonValue &v, const QString &path = {});
};

// The user's own account at the application's service: its session (keyring service
// "<app id>.master", account "session") and e-mail (cache file "master"), the sign-in by e-mailed
// code, sign-out and deletion. Links each added Gmail account to it and unlinks each removed one.
// GUI thread. Sign-in steps never throw: their failures end in message().
class MasterStore : public QObject, public OwnAccountLink
{
    Q_OBJECT
public:
    struct Services
    {
        QString cacheRoot; // empty: the standard cache folder
        std::shared_ptr<KeychainBackend> keychain; // null: the process keychain backend
        QUrl serviceUrl; // the relay and own-account service
        NetworkAccessManager *network = nullptr; // not owned; null: the shared Google manager
        // The name sent with a login, asked for at each login (looking it up may wait on a system
        // service); null or empty: "Linux".
        std::function<QString()> deviceName;

        static Services standard();
    };

    // A sign-in waiting for its e-mailed code; memory only.
    struct Pending
    {
        QString session; // provisional, from the login reply
        QString email;
        QString idToken;
        std::optional<GoogleSignInResult> google; // absent: started from an account on this device
    };

    static inline const QString loginPath = QStringLiteral("/v1/master/login");
    static inline const QString verifyPath = QStringLiteral("/v1/master/verify");
    static inline const QString linkPath = QStringLiteral("/v1/master/link");
    static inline const QString unlinkPath = QStringLiteral("/v1/master/unlink");
    static inline const QString logoutPath = QStringLiteral("/v1/master/logout");
    static inline const QString deletePath = QStringLiteral("/v1/master/delete");
    static inline const QString sessionAccount = QStringLiteral("session");
    static inline const QString savedKey = QStringLiteral("master");
    static inline const QString platform = QStringLiteral("linux");

    explicit MasterStore(Services services, QObject *parent = nullptr);
    ~MasterStore() override;

    // The mail store the sign-in, sign-out and deletion work with (not owned); the application
    // installs MailStore::shared().
    void setMailStore(MailStore *store) { m_mail = store; }
    MailStore *mailStore() const { return m_mail; }

    // Restores the signed-in state: the session from the keyring, then the e-mail from the file.
    // A keyring that cannot be read leaves the store signed out and deletes nothing. Sets
    // loaded() at the end, whatever happened.
    QCoro::Task<void> load();
    // Writes the e-mail file when an e-mail is known; failures are ignored.
    void save() const;
    // Forgets the own account on this device: session, e-mail and pending sign-in, the keyring
    // item and the e-mail file. busy and message stay; the Google sign-in client is not touched.
    void clear();

    bool loaded() const { return m_loaded; }
    const std::optional<QString> &session() const { return m_session; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<Pending> &pending() const { return m_pending; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    // An account of this device picked for the sign-in that has no usable Google sign-in here:
    // the gate offers to sign it in again with Google. Cleared when the next step starts.
    const std::optional<QString> &signInAgain() const { return m_signInAgain; }
    const RelayClient &relay() const { return m_relay; }
    QString deviceName() const;

    // The code screen clears the message when the typed code changes.
    void setMessage(std::optional<QString> message);

    // ---- Sign-in by e-mailed code -------------------------------------------------------------
    // Each returns at once while busy (verify and resend also when nothing is pending).
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithAccount(QString email);
    QCoro::Task<void> verifyCode(QString code);
    QCoro::Task<void> resendCode();
    // Asks the service to e-mail a code; on success the new pending sign-in replaces any other.
    // Neither reads nor changes busy; a failure only sets message.
    QCoro::Task<void> requestCode(QString email, QString idToken, std::optional<GoogleSignInResult> google);
    // Drops the pending sign-in, signing the Google client out when it came from it.
    void cancelPending();
    // Stops the step that runs (the Cancel of a busy gate screen): a browser sign-in ends, an
    // answer that comes later is dropped (a code verified after it has its session logged out),
    // and busy goes false at once. A pending sign-in stays for Back or another try. Once a code
    // was accepted the account is set up to the end all the same; only the waiting stops.
    void cancelSignIn();
    // Posts a login body and decodes the provisional session; throws the request's or decoding error.
    QCoro::Task<MasterLoginReply> loginRequest(QString path, QJsonObject body, std::optional<QString> token) const;
    // Leading and trailing spaces and tabs removed; line breaks stay.
    static QString trimmedCode(const QString &code);

    // ---- Sign-out and deletion ----------------------------------------------------------------
    // Tells the service (any answer will do), signs the Google client out and clears the store.
    QCoro::Task<void> logout();
    // True when the service deleted the account (or no longer knew the session, 401): every
    // Gmail account is then removed from this device and the store cleared. False changes nothing.
    QCoro::Task<bool> deleteAccount();

    // Without a session: false and nothing sent. Throws RelayClient::Failure, a transport error
    // or a decoding error.
    QCoro::Task<bool> linkAccount(QString idToken, std::optional<QString> serverAuthCode) override;
    // Without a session: true and nothing sent. False only when the service did not act on it
    // (5xx, 408, 429, no answer), so the removal is retried.
    QCoro::Task<bool> unlinkAccount(QString email) override;

    // The texts of the sign-in screens.
    static QString tooManySignInsText();
    static QString signInFailedText();
    static QString cannotReachText();
    static QString tooManyAttemptsText();
    static QString codeExpiredText();
    static QString wrongCodeText();
    static QString verificationFailedText(int status);
    static QString sessionNotSavedText();
    static QString accountSignedOutText(const QString &email);

signals:
    void loadedChanged();
    void sessionChanged();
    void emailChanged();
    void pendingChanged();
    void busyChanged();
    void messageChanged();
    void signInAgainChanged();

private:
    QCoro::Task<void> loadStored();
    QCoro::Task<void> keepSession(QString session);
    void setSession(std::optional<QString> session);
    void setEmail(std::optional<QString> email);
    void setPending(std::optional<Pending> pending);
    void setBusy(bool busy);
    void setSignInAgain(std::optional<QString> email);
    // Marks the store busy for a new step and returns the step's number; a step whose number is
    // no longer current was cancelled and must not touch the state.
    quint64 beginStep();
    void signOutGoogle();

    CacheFolder m_cache;
    std::shared_ptr<KeychainBackend> m_keychain;
    RelayClient m_relay;
    std::function<QString()> m_deviceName;
    MailStore *m_mail = nullptr;
    bool m_loaded = false;
    std::optional<QString> m_session;
    std::optional<QString> m_email;
    std::optional<Pending> m_pending;
    bool m_busy = false;
    std::optional<QString> m_message;
    std::optional<QString> m_signInAgain;
    quint64 m_step = 0;
    bool m_settingUp = false; // a verified code's account is being added
    bool m_saveFailureShown = false;
};
