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
    // Loads the secret service's library on that thread ahead of the first job. While a library
    // loads, glibc makes no thread (a new thread's TLS takes the loader's lock): the application
    // asks for it once its other start-up workers are made.
    static void loadLibrary();
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<void> write(QString secret, QString service, QString account) override;
    QCoro::Task<void> remove(QString service, QString account) override;
};
