/*
 * Passes each read, write and removal to one process-wide backend that can be replaced at run
 * time. The coroutines keep their own shared pointer for the length of the wait. Errors are not
 * handled here: what the backend throws reaches the awaiting caller.
 */
#include "Keychain.h"

#include <QCoreApplication>

#include "model/AppId.h"
#include "QtKeychainBackend.h"

namespace {

std::shared_ptr<KeychainBackend> &installed()
{
    // Made on the first call, not at program start. Installing another backend as the very first
    // step therefore still builds this default and then drops it.
    static std::shared_ptr<KeychainBackend> backend = std::make_shared<QtKeychainBackend>();
    return backend;
}

} // namespace

QString Keychain::Unavailable::userText() const
{
    return QCoreApplication::translate("Keychain", "The keyring is locked or not available.");
}

QString Keychain::Unavailable::logText() const
{
    return QStringLiteral("keyring unavailable (status %1)%2")
        .arg(m_status)
        .arg(m_detail.isEmpty() ? QString() : QStringLiteral(": ") + m_detail);
}

QString Keychain::googleService()
{
    return appId() + QStringLiteral(".google");
}

QString Keychain::masterService()
{
    return appId() + QStringLiteral(".master");
}

QCoro::Task<std::optional<QString>> Keychain::read(QString service, QString account)
{
    // Hold the backend so a re-install during the wait does not destroy it.
    const std::shared_ptr<KeychainBackend> backend = sharedBackend();
    co_return co_await backend->read(std::move(service), std::move(account));
}

QCoro::Task<void> Keychain::write(QString secret, QString service, QString account)
{
    const std::shared_ptr<KeychainBackend> backend = sharedBackend();
    co_await backend->write(std::move(secret), std::move(service), std::move(account));
}

QCoro::Task<void> Keychain::remove(QString service, QString account)
{
    const std::shared_ptr<KeychainBackend> backend = sharedBackend();
    co_await backend->remove(std::move(service), std::move(account));
}

KeychainBackend &Keychain::backend()
{
    // The reference does not keep the backend alive; code that holds on to it across an install
    // needs sharedBackend().
    return *installed();
}

void Keychain::installBackend(std::shared_ptr<KeychainBackend> backend)
{
    // Null is not allowed, since later calls dereference the pointer; release builds normally
    // compile this check out.
    Q_ASSERT(backend);
    installed() = std::move(backend);
}

std::shared_ptr<KeychainBackend> Keychain::sharedBackend()
{
    return installed();
}
