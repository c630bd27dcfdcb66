#pragma once

#include "Keychain.h"

// The desktop keyring (Secret Service or KWallet) through QtKeychain, never its plain-file fallback.
// QtKeychain reports a missing bus, a missing service and a locked keyring alike, so every
// failure is Keychain::Unavailable; a locked keyring may also answer a read with "not found".
class QtKeychainBackend : public KeychainBackend
{
public:
    // Starts the thread every job runs on, so it is ready by the first one.
    QtKeychainBackend();
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString secret, QString service, QString account) override;
    QCoro::Task<void> remove(QString service, QString account) override;
};
