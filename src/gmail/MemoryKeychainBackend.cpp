/*
 * Keeps secrets in a hash keyed by service and account, and completes its coroutines without
 * suspending. A call is counted before the lock is checked, so refused calls count too, while
 * value() goes past both the lock and the counters.
 */
#include "MemoryKeychainBackend.h"

namespace {
constexpr int lockedStatus = -25308; // the status a locked keyring gives elsewhere
}

QCoro::Task<std::optional<QString>> MemoryKeychainBackend::read(QString service, QString account)
{
    ++reads;
    if (m_locked)
        throw Keychain::Unavailable(lockedStatus, QStringLiteral("locked"));
    co_return value(service, account);
}

QCoro::Task<void> MemoryKeychainBackend::write(QString secret, QString service, QString account)
{
    ++writes;
    // Checked before the hash is touched, so a refused write leaves the old secret in place.
    if (m_locked)
        throw Keychain::Unavailable(lockedStatus, QStringLiteral("locked"));
    m_items.insert({service, account}, secret);
    co_return;
}

QCoro::Task<void> MemoryKeychainBackend::remove(QString service, QString account)
{
    ++removals;
    if (m_locked)
        throw Keychain::Unavailable(lockedStatus, QStringLiteral("locked"));
    m_items.remove({service, account});
    co_return;
}

std::optional<QString> MemoryKeychainBackend::value(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}
