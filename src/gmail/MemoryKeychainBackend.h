#pragma once

#include "Keychain.h"

#include <QHash>
#include <QPair>

// Secrets in memory, for tests: install it with Keychain::installBackend or hand it to
// AuthService. setLocked(true) makes every call fail as a locked keyring does.
class MemoryKeychainBackend : public KeychainBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString secret, QString service, QString account) override;
    QCoro::Task<void> remove(QString service, QString account) override;

    void setLocked(bool locked) { m_locked = locked; }
    bool isLocked() const { return m_locked; }

    // Direct access, without the asynchronous calls.
    void set(const QString &service, const QString &account, const QString &secret) { m_items.insert({service, account}, secret); }
    std::optional<QString> value(const QString &service, const QString &account) const;
    int itemCount() const { return int(m_items.size()); }

    int reads = 0;
    int writes = 0;
    int removals = 0;

private:
    QHash<QPair<QString, QString>, QString> m_items;
    bool m_locked = false;
};
