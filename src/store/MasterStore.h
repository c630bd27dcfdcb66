#pragma once

#include "model/CacheFolder.h"
#include "OwnAccountLink.h"
#include "RelayClient.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class KeychainBackend;
class QNetworkAccessManager;

// The own account's reply to verify and link: the own-account e-mail.
struct MasterInfo
{
    QString master;

    static MasterInfo fromJson(const QJsonValue &v, const QString &path = {});
};

// The user's own account at the application's service: its session (keyring service
// "<app id>.master", account "session") and e-mail (cache file "master"). Links each added Gmail
// account to it and unlinks each removed one. GUI thread.
class MasterStore : public QObject, public OwnAccountLink
{
    Q_OBJECT
public:
    struct Services
    {
        QString cacheRoot;                         // empty: the standard cache folder
        std::shared_ptr<KeychainBackend> keychain; // null: the process keychain backend
        QUrl serviceUrl;                           // the relay and own-account service
        QNetworkAccessManager *network = nullptr;  // not owned; null: the shared Google manager

        static Services standard();
    };

    static inline const QString linkPath = QStringLiteral("/v1/master/link");
    static inline const QString unlinkPath = QStringLiteral("/v1/master/unlink");
    static inline const QString sessionAccount = QStringLiteral("session");
    static inline const QString savedKey = QStringLiteral("master");

    explicit MasterStore(Services services, QObject *parent = nullptr);
    ~MasterStore() override;

    // Restores the signed-in state: the session from the keyring, then the e-mail from the file.
    // A keyring that cannot be read leaves the store signed out and deletes nothing.
    QCoro::Task<void> load();
    // Writes the e-mail file when an e-mail is known; failures are ignored.
    void save() const;

    const std::optional<QString> &session() const { return m_session; }
    const std::optional<QString> &email() const { return m_email; }
    const RelayClient &relay() const { return m_relay; }

    // Without a session: false and nothing sent. Throws RelayClient::Failure, a transport error
    // or a decoding error.
    QCoro::Task<bool> linkAccount(QString idToken, std::optional<QString> serverAuthCode) override;
    // Without a session: true and nothing sent. False only when the service did not act on it
    // (5xx, 408, 429, no answer), so the removal is retried.
    QCoro::Task<bool> unlinkAccount(QString email) override;

signals:
    void sessionChanged();
    void emailChanged();

private:
    CacheFolder m_cache;
    std::shared_ptr<KeychainBackend> m_keychain;
    RelayClient m_relay;
    std::optional<QString> m_session;
    std::optional<QString> m_email;
};
