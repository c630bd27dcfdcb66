#include "BackgroundTask.h"

#include "StoreLog.h"

namespace {

QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCCritical(storeLog).noquote() << what + QStringLiteral(": ") + errorText(std::current_exception());
    }
}

} // namespace

void startInBackground(QCoro::Task<void> task, QString what)
{
    // The returned task is dropped at once; QCoro lets the coroutine run on to its end.
    runLogged(std::move(task), std::move(what));
}
