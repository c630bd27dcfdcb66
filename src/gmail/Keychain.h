#pragma once

#include "model/ZorvelError.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class KeychainBackend;

// Secrets that outlive the process, addressed by service and account, held as text.
// Every call goes to the installed backend (QtKeychain by default; tests install
// MemoryKeychainBackend). There is no insecure fallback: an absent or locked keyring fails.
class Keychain
{
public:
    // A keyring that is absent, locked or refused the operation. `status` is the backend's code.
    class Unavailable : public ZorvelError
    {
    public:
        explicit Unavailable(int status, QString detail = {}) : m_status(status), m_detail(std::move(detail)) {}
        int status() const { return m_status; }
        QString userText() const override;
        QString logText() const override;

    private:
        int m_status;
        QString m_detail;
    };

    static QString googleService(); // <app id>.google: refresh tokens by account e-mail
    static QString masterService(); // <app id>.master: the own-account session

    // The stored text, or nothing when no item exists; throws Unavailable.
    static QCoro::Task<std::optional<QString>> read(QString service, QString account);
    // Stores or replaces the item; throws Unavailable, so a lost secret never goes unseen.
    static QCoro::Task<void> write(QString secret, QString service, QString account);
    // Removes the item; a missing item is no failure; throws Unavailable.
    static QCoro::Task<void> remove(QString service, QString account);

    // The process-wide backend; installing replaces it for every later call.
    static KeychainBackend &backend();
    static void installBackend(std::shared_ptr<KeychainBackend> backend);
    static std::shared_ptr<KeychainBackend> sharedBackend();
};

// One store of secrets. Implementations throw Keychain::Unavailable on failure.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString account) = 0;
    virtual QCoro::Task<void> write(QString secret, QString service, QString account) = 0;
    virtual QCoro::Task<void> remove(QString service, QString account) = 0;
};
