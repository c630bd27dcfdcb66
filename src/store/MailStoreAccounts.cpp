// Adding and removing Gmail accounts.
#include "MailStore.h"

#include "gmail/AuthError.h"
#include "gmail/AuthService.h"
#include "model/Clock.h"
#include "gmail/Keychain.h"
#include "ListFileWriter.h"
#include "OwnAccountLink.h"
#include "PushChannel.h"
#include "StoreLog.h"
#include "model/SystemLabels.h"

#include <QCoreApplication>
#include <QCoroFuture>

#include <algorithm>
#include <vector>

namespace {

// Signs Gmail accounts in and out of the store as coroutines on shared members. Adding runs from
// the Google sign-in through linking and the keyring write to the account list, then push
// registration and a first refresh. Removing asks the relay to unregister, deletes the refresh
// token, then drops what is held for the address. Work that fails is kept in two sets, mirrored to
// cache files, which the retry methods go through later. A sign-in counter per address lets a
// removal notice, after a wait, that the user has signed in again. Each method checks that the
// store still exists before using its members after a wait.
const QString accountsKey = QStringLiteral("accounts");
const QString pendingKey = QStringLiteral("pending-unregister");
const QString tokenDeletesKey = QStringLiteral("pending-token-delete");

// Rethrowing is the way to test the type held by an exception_ptr. The pointer must not be null,
// so callers test it first.
bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
    }
    return false;
}

// The account's Google grant is gone: no relay registration can be proven or removed any more.
bool isGrantGone(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &e) {
        // Other AuthError kinds and other exceptions give false, so unregister treats them as
        // failures to be tried again.
        return e.kind() == AuthError::Kind::SignInAgain || e.kind() == AuthError::Kind::NoToken;
    } catch (...) {
    }
    return false;
}

// Picks the lowest palette index that no account uses: with four colours and 0, 1 and 3 taken, the
// result is 2. Once all are taken it returns the number of accounts, so four accounts on 0 to 3
// give 4, which is no longer below the palette size.
qint64 nextColorIndex(const QList<MailAccount> &accounts)
{
    const qint64 n = accountColors().size();
    for (qint64 c = 0; c < n; ++c) {
        const bool used = std::any_of(accounts.cbegin(), accounts.cend(), [c](const MailAccount &a) { return a.colorIndex == c; });
        if (!used)
            return c;
    }
    return accounts.size();
}

// Without an email, as when the sign-in returned no profile, the text falls back to "this
// account".
QString scopeMessage(const std::optional<QString> &email)
{
    const QString who = email ? *email : QCoreApplication::translate("MailStore", "this account");
    return QCoreApplication::translate("MailStore", "Please allow Zorvel Mail to read, organise and send Gmail for %1.").arg(who);
}

// Only a 403 from the relay shows its own message; other statuses, and failures that are no relay
// failure at all, get the general text.
QString linkErrorText(const std::optional<RelayClient::Failure> &failure)
{
    if (failure && failure->status() == 403)
        return failure->message(); // the service's own words
    return QCoreApplication::translate("MailStore", "Couldn't add this account. Try again.");
}

QString keyringMessage(const QString &email)
{
    return QCoreApplication::translate("MailStore", "Couldn't save the sign-in for %1 in the keyring. Unlock or install a keyring and try again.").arg(email);
}

QJsonObject unregisterBody(const QString &idToken, const QString &deviceToken)
{
    return {{QStringLiteral("id_token"), idToken}, {QStringLiteral("device_token"), deviceToken}};
}

// The pages of every other account.
QHash<ListKey, Page> dropListsOfAccount(const QHash<ListKey, Page> &pages, const QString &email)
{
    QHash<ListKey, Page> kept;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        if (it.key().account != email)
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace

// Writes the whole set as it stands, an empty one included. Changing the set does not write the
// file, so callers change it first and then call this.
void MailStore::savePendingUnregister() const
{
    QList<QString> list(m_pendingUnregister.cbegin(), m_pendingUnregister.cend());
    list.sort(); // stable file content for an unordered set
    m_cache.writeCacheFile(list, pendingKey);
}

void MailStore::savePendingTokenDeletes() const
{
    QList<QString> list(m_pendingTokenDeletes.cbegin(), m_pendingTokenDeletes.cend());
    list.sort();
    m_cache.writeCacheFile(list, tokenDeletesKey);
}

// Takes its arguments by value so that they live in the coroutine frame across the wait. signIn is
// the sign-in count the caller saw; it decides whether a failed delete may be queued for
// retryTokenDeletes.
QCoro::Task<void> MailStore::deleteRefreshToken(QString email, quint64 signIn)
{
    QPointer<MailStore> self(this);
    // This copy keeps the keyring backend alive until the removal ends, even if the store is
    // destroyed meanwhile.
    const std::shared_ptr<KeychainBackend> keychain = m_keychain;
    std::exception_ptr failure;
    try {
        co_await keychain->remove(Keychain::googleService(), email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        qCWarning(storeLog).noquote() << QStringLiteral("delete refresh token of %1: %2").arg(email, errorText(failure));
        // A locked keyring would otherwise keep the token for good; a newer sign-in's token stays.
        if (signInGeneration(email) == signIn && !m_pendingTokenDeletes.contains(email)) {
            m_pendingTokenDeletes.insert(email);
            savePendingTokenDeletes();
        }
    } else if (m_pendingTokenDeletes.remove(email)) {
        savePendingTokenDeletes();
    }
}

// ---- Adding -----------------------------------------------------------------------------------

QCoro::Task<std::optional<GoogleSignInResult>> MailStore::signInWithGoogle()
{
    // With no client or no window to present from, this ends without an error message.
    GoogleSignInClient *client = m_signIn;
    if (!client || !client->hasPresentingWindow())
        co_return std::nullopt;
    client->signOut();

    QPointer<MailStore> self(this);
    std::optional<GoogleSignInResult> result;
    std::exception_ptr error;
    // Built before the await: g++ 12 cannot keep an initializer list alive across one.
    QStringList scopes;
    scopes << GoogleSignInClient::gmailModifyScope << GoogleSignInClient::gmailSendScope;
    try {
        result = co_await client->signIn(scopes);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (error) {
        qCInfo(storeLog).noquote() << QStringLiteral("sign-in ended: ") + errorText(error);
        // A cancelled sign-in is logged but shows no message, since the user ended it.
        if (!isCancellation(error))
            setErrorMessage(userErrorText(error));
        co_return std::nullopt;
    }

    // A missing scope list counts as nothing granted. Both scopes are required, so granting only
    // one ends with the message and a sign-out.
    const QStringList granted = result->grantedScopes.value_or(QStringList{});
    if (granted.contains(GoogleSignInClient::gmailModifyScope) && granted.contains(GoogleSignInClient::gmailSendScope))
        co_return result;
    setErrorMessage(scopeMessage(result->profile ? std::optional<QString>(result->profile->email) : std::nullopt));
    if (m_signIn)
        m_signIn->signOut();
    co_return std::nullopt;
}

void MailStore::cancelGoogleSignIn()
{
    // Dropping the signed-in user is harmless: every sign-in starts by signing out.
    if (m_signIn)
        m_signIn->signOut();
}

// Returns the lower-cased address once the account is stored, or nullopt. Linking and the keyring
// write come first because either can fail, and the account list is untouched until both are past.
// A link that answers false does not stop the add; only an exception does.
QCoro::Task<std::optional<QString>> MailStore::addAccount(GoogleSignInResult result)
{
    if (!result.profile || !result.idToken)
        co_return std::nullopt;
    // The address is the key for the keyring, the sets and the sign-in count, so spellings that
    // differ only in capitals must end up as one.
    const QString email = result.profile->email.toLower();
    QPointer<MailStore> self(this);

    bool linked = false;
    std::exception_ptr linkFailure;
    if (OwnAccountLink *link = m_ownAccount) {
        try {
            linked = co_await link->linkAccount(*result.idToken, result.serverAuthCode);
        } catch (...) {
            linkFailure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
    }
    if (linkFailure) {
        qCWarning(storeLog).noquote() << QStringLiteral("link %1: %2").arg(email, errorText(linkFailure));
        if (m_signIn)
            m_signIn->signOut();
        const std::optional<RelayClient::Failure> f = RelayClient::Failure::from(linkFailure);
        setLinkError(linkErrorText(f));
        co_return std::nullopt;
    }

    // From here a removal of this account still under way stops at its next step, and no queued
    // deletion may remove the token written now.
    m_signInGeneration[email] += 1;
    // Remembered so that a failed keyring write can put the entry back.
    const bool deletionQueued = m_pendingTokenDeletes.remove(email);
    if (deletionQueued)
        savePendingTokenDeletes();

    // Without the refresh token in the keyring the account could not be used after this launch,
    // so a failed write adds nothing.
    const std::shared_ptr<KeychainBackend> keychain = m_keychain;
    std::exception_ptr keyFailure;
    try {
        co_await keychain->write(result.refreshToken, Keychain::googleService(), email);
    } catch (...) {
        keyFailure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (keyFailure) {
        // If the account is already in the list, the old token is still in use and must not be
        // queued for deletion.
        if (deletionQueued && !hasAccount(email)) {
            // The old token was not replaced: it is still to be deleted.
            m_pendingTokenDeletes.insert(email);
            savePendingTokenDeletes();
        }
        qCWarning(storeLog).noquote() << QStringLiteral("save refresh token of %1: %2").arg(email, errorText(keyFailure));
        if (m_signIn)
            m_signIn->signOut();
        setErrorMessage(keyringMessage(email));
        co_return std::nullopt;
    }

    // With no link made, the server auth code is kept under the address instead of being lost with
    // the sign-in result.
    if (!linked && result.serverAuthCode)
        mutatePendingAuthCodes([&](QHash<QString, QString> &codes) { codes.insert(email, *result.serverAuthCode); });

    AuthService::Tokens tokens;
    tokens.access = result.accessToken;
    tokens.id = result.idToken;
    // The fallback applies only when the sign-in gave no expiry time.
    tokens.expiry = result.accessTokenExpiry.value_or(m_clock->now().addingSeconds(3000));
    m_auth->store(tokens, email);

    // From here to the end without a suspension: accounts, needsSignIn and pendingUnregister
    // change together.
    if (m_needsSignIn.contains(email))
        mutateNeedsSignIn([&](QSet<QString> &s) { s.remove(email); });
    // The message that asked for this sign-in has been answered.
    if (m_errorMessage
        && (*m_errorMessage == AuthError::signInAgain(email).userText()
            || *m_errorMessage == AuthError::noToken(email).userText()))
        setErrorMessage(std::nullopt);
    const auto existing = std::find_if(m_accounts.cbegin(), m_accounts.cend(), [&](const MailAccount &a) { return a.email == email; });
    // Signing in again to a listed account adds no second entry; it keeps its colour and its place
    // in the list.
    if (existing != m_accounts.cend()) {
        const qsizetype index = existing - m_accounts.cbegin();
        mutateAccounts([&](QList<MailAccount> &list) { list[index].name = result.profile->name; });
    } else {
        MailAccount account;
        account.email = email;
        account.name = result.profile->name;
        account.photoURL = result.profile->photoUrl;
        account.colorIndex = nextColorIndex(m_accounts);
        mutateAccounts([&](QList<MailAccount> &list) { list.append(account); });
    }
    m_cache.writeCacheFile(m_accounts, accountsKey);
    // An entry left here would be skipped only while the account exists, and would count again
    // after its removal.
    if (m_pendingUnregister.contains(email)) {
        mutatePendingUnregister([&](QSet<QString> &s) { s.remove(email); });
        savePendingUnregister();
    }
    co_return email;
}

// Runs the whole add flow. Once addAccount has returned an address, that address is returned even
// if the store goes away during push registration or the refresh.
QCoro::Task<std::optional<QString>> MailStore::addGmailAccount()
{
    QPointer<MailStore> self(this);
    std::optional<GoogleSignInResult> result = co_await signInWithGoogle();
    if (!result || !self)
        co_return std::nullopt;
    const std::optional<QString> email = co_await addAccount(std::move(*result));
    if (!email || !self)
        co_return email;
    co_await registerPush(*email);
    if (!self)
        co_return email;
    // Forced: a refresh that failed with the old grant moments ago would otherwise hold this one
    // back, and nothing would load until the next timer refresh.
    co_await refreshAccount(*email, true);
    co_return email;
}

// ---- Removing ---------------------------------------------------------------------------------

QCoro::Task<bool> MailStore::unregister(QString email, bool unlink)
{
    QPointer<MailStore> self(this);
    if (unlink && m_ownAccount) {
        bool unlinked = false;
        try {
            unlinked = co_await m_ownAccount->unlinkAccount(email);
        } catch (...) {
            unlinked = false; // never expected: the own-account store answers with a bool
        }
        if (!self || !unlinked)
            co_return false;
    }

    if (!m_deviceToken) {
        // With no push service on this machine no token ever comes, and no registration of this
        // device exists to remove; waiting for one would keep the refresh token for ever.
        co_return m_push && m_push->state() == PushChannel::State::NoPushService;
    }
    // Copies in the coroutine frame, so the request does not depend on these members after the
    // wait for the ID token.
    const QString deviceToken = *m_deviceToken;
    const RelayClient relay = m_relay;

    std::exception_ptr failure;
    try {
        const QString idToken = co_await m_auth->idToken(email);
        co_await relay.post(RelayClient::unregisterPath, unregisterBody(idToken, deviceToken), std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // A lost grant counts as done: keeping the entry would repeat a request that can no longer
    // succeed.
    if (!failure || isGrantGone(failure))
        co_return true;
    qCCritical(storeLog).noquote() << QStringLiteral("unregister %1: %2").arg(email, errorText(failure));
    co_return false;
}

// A local removal skips the unlink and deletes the token whatever the relay answers. Otherwise a
// failed unregister keeps the token and queues the address for retryPendingUnregisters. In both
// cases the account leaves the list, unless a new sign-in stops the removal.
QCoro::Task<void> MailStore::removeAccount(QString email, bool local)
{
    QPointer<MailStore> self(this);
    // Read before the first wait; each later comparison is against this value.
    const quint64 signIn = signInGeneration(email);
    // Signed in again while this removal waited: the new sign-in wins.
    const auto signedInAgain = [this, &email, signIn] {
        if (signInGeneration(email) == signIn)
            return false;
        qCInfo(storeLog).noquote() << QStringLiteral("removal of %1 stopped: signed in again").arg(email);
        return true;
    };
    const bool ok = co_await unregister(email, !local);
    if (!self || signedInAgain())
        co_return;

    if (ok || local) {
        co_await deleteRefreshToken(email, signIn);
        if (!self || signedInAgain())
            co_return;
        m_auth->forget(email);
        if (m_pendingUnregister.contains(email)) {
            mutatePendingUnregister([&](QSet<QString> &s) { s.remove(email); });
            savePendingUnregister();
        }
    } else {
        mutatePendingUnregister([&](QSet<QString> &s) { s.insert(email); });
        savePendingUnregister();
    }

    // From here on without a suspension.
    QList<MailAccount> remaining = m_accounts;
    remaining.removeIf([&](const MailAccount &a) { return a.email == email; });
    setAccounts(remaining);
    // Each map is checked first so that the mutators run only when there is something to remove.
    if (m_labels.contains(email))
        mutateLabels([&](auto &m) { m.remove(email); });
    if (m_aliases.contains(email))
        mutateAliases([&](auto &m) { m.remove(email); });
    if (m_accountSettings.contains(email))
        mutateAccountSettings([&](auto &m) { m.remove(email); });
    if (m_snoozes.contains(email))
        mutateSnoozes([&](auto &m) { m.remove(email); });
    setPages(dropListsOfAccount(m_lists.pages(), email));
    m_cache.writeCacheFile(m_accounts, accountsKey);
    // Pending list writes are cancelled before the purge, so that none puts a file back
    // afterwards. The slash closes the address: one ending in .co is otherwise the start of one
    // ending in .com.
    m_listFiles->cancel(email + QLatin1Char('/'));
    m_cache.purgeCache(email + QLatin1Char('/'));
    // A label belongs to one account, so a selected label of the removed account gives way to the
    // unified mailbox.
    if (m_selectedMailbox && m_selectedMailbox->kind() == Mailbox::Kind::label && m_selectedMailbox->account() == email)
        setSelectedMailbox(Mailbox::unified());
    // Counted after the pages are dropped, so the removed account's unread mail is left out.
    setDockBadge(m_settings.badge ? totalInboxUnread() : 0);
}

QCoro::Task<void> MailStore::retryPendingUnregisters()
{
    QPointer<MailStore> self(this);
    // The loop runs over a copy because the set can change during the waits.
    const QList<QString> snapshot(m_pendingUnregister.cbegin(), m_pendingUnregister.cend());
    for (const QString &email : snapshot) {
        if (hasAccount(email))
            continue;
        const quint64 signIn = signInGeneration(email);
        const bool ok = co_await unregister(email, true);
        if (!self)
            co_return;
        // The address stays in the set for the next retry, and its token stays in the keyring.
        if (!ok)
            continue;
        // Signed in again while the request ran: the keyring now holds the new sign-in's token.
        if (hasAccount(email) || signInGeneration(email) != signIn)
            continue;
        if (m_pendingUnregister.contains(email))
            mutatePendingUnregister([&](QSet<QString> &s) { s.remove(email); });
        co_await deleteRefreshToken(email, signIn);
        if (!self)
            co_return;
        if (!hasAccount(email) && signInGeneration(email) == signIn)
            m_auth->forget(email);
    }
    // Written once after the loop; until then the file still lists addresses already finished in
    // this run.
    savePendingUnregister();
}

QCoro::Task<void> MailStore::retryTokenDeletes()
{
    QPointer<MailStore> self(this);
    const QList<QString> snapshot(m_pendingTokenDeletes.cbegin(), m_pendingTokenDeletes.cend());
    for (const QString &email : snapshot) {
        // Taken out meanwhile by a sign-in, whose token must stay.
        if (!m_pendingTokenDeletes.contains(email))
            continue;
        // The account is back in use, so the entry is dropped and its token kept.
        if (hasAccount(email)) {
            m_pendingTokenDeletes.remove(email);
            savePendingTokenDeletes();
            continue;
        }
        // A pending unregistration still needs the token; its own retry deletes it.
        if (m_pendingUnregister.contains(email))
            continue;
        co_await deleteRefreshToken(email, signInGeneration(email));
        if (!self)
            co_return;
    }
}

QCoro::Task<void> MailStore::removeAllAccounts()
{
    QPointer<MailStore> self(this);
    if (m_signIn)
        m_signIn->signOut();

    // Started together (each runs up to its first wait), then awaited as a group.
    std::vector<QCoro::Task<void>> removals;
    // Iterates over a copy, since a removal that finishes without waiting changes m_accounts
    // during the loop. Passing true makes each removal local, so none adds to the pending
    // unregistrations.
    for (const MailAccount &account : QList<MailAccount>(m_accounts))
        removals.push_back(removeAccount(account.email, true));
    for (QCoro::Task<void> &removal : removals)
        co_await std::move(removal);
    if (!self)
        co_return;

    // These accounts left the list earlier, and their tokens were kept only for the retry. Signing
    // out of everything gives up those retries, so the tokens go too and the set is emptied.
    const QList<QString> pending(m_pendingUnregister.cbegin(), m_pendingUnregister.cend());
    for (const QString &email : pending) {
        co_await deleteRefreshToken(email, signInGeneration(email));
        if (!self)
            co_return;
        m_auth->forget(email);
    }
    setPendingUnregister({});
    savePendingUnregister();
    setNeedsSignIn({});
    setSelectedThread(std::nullopt);

    // A contacts write still running could recreate the file after the purge, so it is awaited
    // first, through a copy of the future that outlives the store.
    if (!m_contactsWrite.isFinished()) {
        const QFuture<void> write = m_contactsWrite;
        co_await write;
        if (!self)
            co_return;
    }
    setContacts({});
    m_cache.purgeCache(QStringLiteral("contacts"));
    removeFolder(attachmentsDirectory());
}
