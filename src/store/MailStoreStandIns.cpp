// Stand-ins for operations of later areas, so code written against the store builds and runs
// before those areas land. Each one does nothing and says so in the debug log; the area that
// implements an operation deletes its definition here and defines it in its own file.
#include "MailStore.h"

#include "StoreLog.h"

namespace {
void notYet(const char *operation)
{
    qCDebug(storeLog) << operation << "is not available in this build yet";
}
} // namespace

// ---- Mailbox sync -----------------------------------------------------------------------------

void MailStore::learnContacts(const QList<ContactSighting> &)
{
    notYet("learnContacts");
}

// ---- Labels, aliases and contacts ------------------------------------------------------------

QCoro::Task<void> MailStore::refreshLabels(QString)
{
    notYet("refreshLabels");
    co_return;
}

QCoro::Task<void> MailStore::loadAliases(QString)
{
    notYet("loadAliases");
    co_return;
}

QCoro::Task<void> MailStore::seedContacts(QString)
{
    notYet("seedContacts");
    co_return;
}

QList<MailStore::ContactSighting> MailStore::harvestContacts(const QList<APIMessage> &)
{
    notYet("harvestContacts");
    return {};
}
