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

QCoro::Task<void> MailStore::loadList(ListKey, bool, bool)
{
    notYet("loadList");
    co_return;
}

QList<ListKey> MailStore::sectionKeys(const QString &) const
{
    notYet("sectionKeys");
    return {};
}

QList<ListKey> MailStore::loadKeys(const Mailbox &) const
{
    notYet("loadKeys");
    return {};
}

QCoro::Task<void> MailStore::refreshAccount(QString, bool)
{
    notYet("refreshAccount");
    co_return;
}

QCoro::Task<void> MailStore::setOnline(bool)
{
    notYet("setOnline");
    co_return;
}

void MailStore::learnContacts(const QList<ContactSighting> &)
{
    notYet("learnContacts");
}
