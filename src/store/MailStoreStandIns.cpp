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

