#include "QtKeychainBackend.h"

#include "GmailLog.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLibrary>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace {

// What a job ended with, copied out of it on the keyring thread.
struct Outcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString service;
    QString text;
};

// Every QtKeychain job runs on one thread of its own, which lives as long as the application.
// The secret service answers in several round trips, each handled on the thread that asked: on
// the GUI thread a start-up read would wait for the window to be made and painted first.
// QtKeychain queues its jobs on the thread of its first one, so all of them stay on this thread.
QObject *keyringContext()
{
    static QPointer<QObject> context;
    if (!context) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        context = new QObject;
        context->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, context.data(), &QObject::deleteLater);
        thread->start();
        // Ended with the application, after its last event: no job outlives its thread.
        qAddPostRoutine([] {
            if (!context)
                return;
            QThread *thread = context->thread();
            thread->quit();
            thread->wait();
            delete thread;
        });
    }
    return context;
}

// Runs the job `make` builds on the keyring thread, to its end. The job never falls back to
// QtKeychain's plain file.
QCoro::Task<Outcome> run(std::function<QKeychain::Job *()> make)
{
    // The outcome is written before the promise finishes, so it is complete when `done` is.
    auto promise = std::make_shared<QPromise<void>>();
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> done = promise->future();
    promise->start();
    QMetaObject::invokeMethod(keyringContext(), [make = std::move(make), promise, outcome] {
        QKeychain::Job *job = make();
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, outcome](QKeychain::Job *job) {
            *outcome = Outcome{job->error(), job->errorString(), job->service(), {}};
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
                outcome->text = read->textData();
            promise->finish();
            job->deleteLater();
        });
        job->start();
    });
    co_await done;
    co_return std::move(*outcome);
}

Keychain::Unavailable unavailable(const Outcome &out, const char *what)
{
    qCWarning(lcKeys) << what << "failed for service" << out.service << ":" << out.errorString;
    return Keychain::Unavailable(int(out.error), out.errorString);
}

} // namespace

void QtKeychainBackend::loadLibrary()
{
    QMetaObject::invokeMethod(keyringContext(), [] { QLibrary(QStringLiteral("secret-1"), 0).load(); });
}

QtKeychainBackend::QtKeychainBackend()
{
    keyringContext();
}

QCoro::Task<std::optional<QString>> QtKeychainBackend::read(QString service, QString account)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    std::function<QKeychain::Job *()> make = [service, account] {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    };
    const Outcome out = co_await run(std::move(make));
    if (out.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (out.error != QKeychain::NoError)
        throw unavailable(out, "keyring read");
    co_return out.text;
}

QCoro::Task<void> QtKeychainBackend::write(QString secret, QString service, QString account)
{
    // QtKeychain replaces an existing item in place: no window in which the secret is gone.
    std::function<QKeychain::Job *()> make = [secret, service, account] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setTextData(secret);
        return job;
    };
    const Outcome out = co_await run(std::move(make));
    if (out.error != QKeychain::NoError)
        throw unavailable(out, "keyring write");
}

QCoro::Task<void> QtKeychainBackend::remove(QString service, QString account)
{
    std::function<QKeychain::Job *()> make = [service, account] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    };
    const Outcome out = co_await run(std::move(make));
    if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound)
        throw unavailable(out, "keyring delete");
}
