// Stand-ins for operations of later areas, so code written against the store builds and runs
// before those areas land. Each one does nothing and says so in the debug log; the area that
// implements an operation deletes its definition here and defines it in its own file.
#include "MailStore.h"

#include "GmailClient.h"
#include "StoreLog.h"

namespace {
[[maybe_unused]] void notYet(const char *operation)
{
    qCDebug(storeLog) << operation << "is not available in this build yet";
}
} // namespace

// ---- Mailbox sync -----------------------------------------------------------------------------

// ---- Thread operations ------------------------------------------------------------------------

// Gmail half only (no local edit, no label refresh) until the label changes land.
QCoro::Task<void> MailStore::modifyLabels(ThreadSummary thread, QStringList add, QStringList remove)
{
    notYet("modifyLabels (local half)");
    const GmailClient client(thread.account, &auth());
    try {
        if (thread.messageID)
            co_await client.modifyMessage(*thread.messageID, add, remove);
        else
            co_await client.modifyThread(thread.threadID, add, remove);
    } catch (...) {
        qCWarning(storeLog).noquote() << "modifyLabels failed:" << errorText(std::current_exception());
    }
}
