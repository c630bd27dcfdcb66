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

// ---- Accounts, push and settings --------------------------------------------------------------

QCoro::Task<std::optional<GoogleSignInResult>> MailStore::signInWithGoogle()
{
    notYet("signInWithGoogle");
    co_return std::nullopt;
}

QCoro::Task<std::optional<GoogleSignInResult>> MailStore::addGmailAccount()
{
    notYet("addGmailAccount");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MailStore::addAccount(GoogleSignInResult)
{
    notYet("addAccount");
    co_return std::nullopt;
}

QCoro::Task<void> MailStore::removeAccount(QString, bool)
{
    notYet("removeAccount");
    co_return;
}

QCoro::Task<void> MailStore::removeAllAccounts()
{
    notYet("removeAllAccounts");
    co_return;
}

QCoro::Task<void> MailStore::retryPendingUnregisters()
{
    notYet("retryPendingUnregisters");
    co_return;
}

QCoro::Task<void> MailStore::registerPush(QString)
{
    notYet("registerPush");
    co_return;
}

QCoro::Task<void> MailStore::pushRelaySettings(QString)
{
    notYet("pushRelaySettings");
    co_return;
}

QCoro::Task<void> MailStore::deviceTokenArrived(QString)
{
    notYet("deviceTokenArrived");
    co_return;
}

RelayClient::Prefs MailStore::relayPrefs(const QString &) const
{
    notYet("relayPrefs");
    return {};
}

void MailStore::updateSettings(const std::function<void(AppSettings &)> &)
{
    notYet("updateSettings");
}

void MailStore::updateAccountSettings(const QString &, const std::function<void(AccountSettings &)> &)
{
    notYet("updateAccountSettings");
}

void MailStore::clearListCache()
{
    notYet("clearListCache");
}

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
