#include "QtKeychainBackend.h"

#include "GmailLog.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// Runs one job to its end. The awaiter connects before start() so a quick finish is not missed.
QCoro::Task<void> run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

Keychain::Unavailable unavailable(const QKeychain::Job &job, const char *what)
{
    qCWarning(lcKeys) << what << "failed for service" << job.service() << ":" << job.errorString();
    return Keychain::Unavailable(int(job.error()), job.errorString());
}

} // namespace

QCoro::Task<std::optional<QString>> QtKeychainBackend::read(QString service, QString account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    co_await run(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw unavailable(job, "keyring read");
    co_return job.textData();
}

QCoro::Task<void> QtKeychainBackend::write(QString secret, QString service, QString account)
{
    // QtKeychain replaces an existing item in place: no window in which the secret is gone.
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(secret);
    co_await run(job);
    if (job.error() != QKeychain::NoError)
        throw unavailable(job, "keyring write");
}

QCoro::Task<void> QtKeychainBackend::remove(QString service, QString account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    co_await run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw unavailable(job, "keyring delete");
}
