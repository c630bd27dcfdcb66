#pragma once

#include "model/AccountSettings.h"
#include "model/AppSettings.h"
#include "model/CacheFolder.h"
#include "model/Contact.h"
#include "model/Date.h"
#include "gmail/Endpoints.h"
#include "GoogleSignInClient.h"
#include "ListCache.h"
#include "model/ListKey.h"
#include "model/LocalEdit.h"
#include "model/MailAccount.h"
#include "model/MailLabel.h"
#include "model/Mailbox.h"
#include "model/MessageDetail.h"
#include "gmail/MimeOutgoing.h"
#include "model/Page.h"
#include "RelayClient.h"
#include "model/SendAsAlias.h"
#include "model/ThreadSummary.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppearanceSink;
class AuthService;
class BadgeSink;
class InboxListReads;
class Clock;
struct ContactSighting;
class KeychainBackend;
class LinkOpener;
class ListFileWriter;
class OwnAccountLink;
class PushChannel;
class NetworkAccessManager;
struct UnsubscribeOptions;

// All mail state of the client, on the GUI thread. Views read it and redraw on its change
// signals; operations change it. Observation rules:
//  - setX(value) stores and emits xChanged only when the value differs (== of the type);
//  - setPages always emits (Page has no equality);
//  - mutateX(edit) changes in place and always emits, whether or not anything changed;
//  - bookkeeping fields (lastOpened, labelsLoading, labelsQueued, contactsWrite, foldedNames,
//    depth, edits) have no signal and are changed through their reference accessors.
// Signals are emitted synchronously on the GUI thread during the change.
//
// The implementation is split by area: MailStore.cpp (state and start-up), MailStoreLookups.cpp,
// MailStoreErrors.cpp, and the files of each area named in the sections below.
class MailStore : public QObject
{
    Q_OBJECT
public:
    // Everything the store reaches outside itself. Null members take the process defaults.
    struct Services
    {
        QString cacheRoot;                          // empty: the standard cache folder
        Clock *clock = nullptr;                     // null: Clock::system()
        Endpoints endpoints = Endpoints::fromEnvironment();
        std::shared_ptr<KeychainBackend> keychain;  // null: the process keychain backend
        NetworkAccessManager *network = nullptr;    // null: AuthService::sharedNetwork()
        AuthService *auth = nullptr;                // null: a store-owned one over the services above
        BadgeSink *badge = nullptr;                 // null: no badge
        // Not owned, read at each one-click unsubscribe; null: the system's authorities, 30 s.
        const UnsubscribeOptions *unsubscribe = nullptr;
        // The inbox lists already being read (InboxListReads::start); the store takes those of its
        // own folder. Null: it reads them itself.
        std::shared_ptr<InboxListReads> listReads;

        // What MailStore::shared() uses: the standard folder and AuthService::shared().
        static Services standard();
    };

    // Reads the cache files (accounts, settings, contacts, pending-unregister, pending-token-delete,
    // then each account's labels, aliases, settings and INBOX page, account by account); never
    // fails, never fetches.
    explicit MailStore(Services services, QObject *parent = nullptr);
    ~MailStore() override;

    // The process's one store, created on first use from the GUI thread; never destroyed.
    static MailStore &shared();
    // Makes the process's one store from `services`, before anything has asked for it; when it
    // exists already, it is returned as it is.
    static MailStore &makeShared(Services services);

    // The cache file `key` decoded as T, or nothing.
    template<class T>
    std::optional<T> loadJSON(const QString &key) const
    {
        return m_cache.readCacheFile<T>(key);
    }

    // ---- Services ---------------------------------------------------------------------------
    const CacheFolder &cache() const { return m_cache; }
    Clock &clock() const { return *m_clock; }
    AuthService &auth() const { return *m_auth; }
    const RelayClient &relay() const { return m_relay; }
    const Endpoints &endpoints() const { return m_endpoints; }
    KeychainBackend &keychain() const { return *m_keychain; }
    NetworkAccessManager *network() const { return m_network; }

    // Platform services the application installs at start-up (not owned; null: none).
    void setBadgeSink(BadgeSink *sink) { m_badge = sink; }
    void setSignInClient(GoogleSignInClient *client) { m_signIn = client; }
    void setPushChannel(PushChannel *channel);
    void setAppearanceSink(AppearanceSink *sink) { m_appearance = sink; }
    void setOwnAccountLink(OwnAccountLink *link) { m_ownAccount = link; }
    BadgeSink *badgeSink() const { return m_badge; }
    GoogleSignInClient *signInClient() const { return m_signIn; }
    PushChannel *pushChannel() const;
    AppearanceSink *appearanceSink() const { return m_appearance; }
    OwnAccountLink *ownAccountLink() const { return m_ownAccount; }
    // While an interactive Google sign-in waits whose page no browser could open: that page's
    // address, for the user to open by hand; empty otherwise. The application feeds it from its
    // sign-in client.
    const QUrl &signInAddress() const { return m_signInAddress; }
    void setSignInAddress(const QUrl &address) { assign(m_signInAddress, address, &MailStore::signInAddressChanged); }

    // ---- Observed state (each with its NOTIFY signal) ----------------------------------------
    const QList<MailAccount> &accounts() const { return m_accounts; }
    const QHash<QString, QList<MailLabel>> &labels() const { return m_labels; }
    const QHash<ListKey, Page> &pages() const { return m_lists.pages(); }
    const QHash<QString, QList<SendAsAlias>> &aliases() const { return m_aliases; }
    const QSet<ListKey> &loading() const { return m_lists.loading(); }
    const AppSettings &settings() const { return m_settings; }
    const QHash<QString, AccountSettings> &accountSettings() const { return m_accountSettings; }
    const QHash<QString, Contact> &contacts() const { return m_contacts; }
    qint64 revision() const { return m_revision; }
    const QSet<QString> &needsSignIn() const { return m_needsSignIn; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &linkError() const { return m_linkError; }
    // Account e-mail, then thread id, to the snooze end.
    const QHash<QString, QHash<QString, Date>> &snoozes() const { return m_snoozes; }
    const std::optional<ThreadSummary> &snoozing() const { return m_snoozing; }
    bool composeRequested() const { return m_composeRequested; }
    qint64 deleteRequests() const { return m_deleteRequests; }
    const std::optional<Mailbox> &selectedMailbox() const { return m_selectedMailbox; }
    const std::optional<QString> &selectedThread() const { return m_selectedThread; }
    const std::optional<QString> &deviceToken() const { return m_deviceToken; }
    const QHash<QString, QString> &pendingAuthCodes() const { return m_pendingAuthCodes; }
    const QHash<QString, Date> &lastRefresh() const { return m_lastRefresh; }
    const QSet<ListKey> &reloadQueued() const { return m_lists.reloadQueued(); }
    qint64 listGeneration() const { return m_lists.listGeneration(); }
    const QSet<QString> &seeding() const { return m_seeding; }
    const QSet<QString> &pendingUnregister() const { return m_pendingUnregister; }
    bool online() const { return m_online; }

    // What views may write; everything else changes through the operations below.
    void setErrorMessage(std::optional<QString> v) { assign(m_errorMessage, std::move(v), &MailStore::errorMessageChanged); }
    void setLinkError(std::optional<QString> v) { assign(m_linkError, std::move(v), &MailStore::linkErrorChanged); }
    void setSnoozing(std::optional<ThreadSummary> v) { assign(m_snoozing, std::move(v), &MailStore::snoozingChanged); }
    void setComposeRequested(bool v) { assign(m_composeRequested, v, &MailStore::composeRequestedChanged); }
    void setDeleteRequests(qint64 v) { assign(m_deleteRequests, v, &MailStore::deleteRequestsChanged); }
    void setSelectedMailbox(std::optional<Mailbox> v) { assign(m_selectedMailbox, std::move(v), &MailStore::selectedMailboxChanged); }
    void setSelectedThread(std::optional<QString> v) { assign(m_selectedThread, std::move(v), &MailStore::selectedThreadChanged); }

    // ---- Lookups (MailStoreLookups.cpp) -----------------------------------------------------
    // Addresses compare exactly: no case folding, no trimming.
    std::optional<MailAccount> account(const QString &email) const;
    bool hasAccount(const QString &email) const;
    // The stored entry, or the defaults (nothing is stored).
    AccountSettings accountSettings(const QString &email) const;
    QList<SendAsAlias> allAliases() const;
    std::optional<SendAsAlias> defaultSender(const std::optional<QString> &account) const;
    // Contacts whose address or folded name words (foldedWords, ContactRules.h) start with the folded, trimmed prefix;
    // higher score first, then more recent. Updates the foldedNames cache.
    QList<Contact> suggestContacts(const QString &prefix, qsizetype limit);
    // The open thread's row; remembers it in lastOpened so it survives leaving every list.
    std::optional<ThreadSummary> selectedThreadSummary();
    qint64 totalInboxUnread() const;
    // The unread count of the account's "INBOX" label; 0 without labels or without that label.
    qint64 inboxUnread(const MailAccount &account) const;
    // The first cached row with this id in any page.
    std::optional<ThreadSummary> thread(const QString &id) const;
    // The row with this id in the cached page of `key`.
    std::optional<ThreadSummary> thread(const ListKey &key, const QString &id) const { return m_lists.row(key, id); }
    // The contact's search words (foldedWords), cached in foldedNames.
    QStringList foldedName(const Contact &contact);

    // ---- Error sink (MailStoreErrors.cpp) ---------------------------------------------------
    // Logs every error; marks a lost Google grant in needsSignIn; drops cancellations, and when
    // quiet a locked keychain and transient network errors; shows everything else in
    // errorMessage. A report about an account no longer in `accounts` is only logged.
    // `account` empty: none.
    void reportError(std::exception_ptr error, const QString &account, bool quiet);
    template<class E>
    void reportError(const E &error, const QString &account, bool quiet)
    {
        reportError(std::make_exception_ptr(error), account, quiet);
    }

    // ---- Accounts, push and settings (MailStoreAccounts.cpp, MailStorePush.cpp, MailStoreSettings.cpp)
    QCoro::Task<std::optional<GoogleSignInResult>> signInWithGoogle();
    // Ends an interactive Google sign-in that still waits for the browser, as cancelled (silent):
    // its flow returns no account. One that Google has already answered runs to its end.
    void cancelGoogleSignIn();
    // The whole "Add Gmail Account" flow: sign in, add, register for push, first refresh.
    // Returns the added account's e-mail.
    QCoro::Task<std::optional<QString>> addGmailAccount();
    QCoro::Task<std::optional<QString>> addAccount(GoogleSignInResult result);
    QCoro::Task<void> removeAccount(QString email, bool local);
    // True when the account may be forgotten: the relay confirmed, its Google grant is gone, or
    // no push service exists on this machine. `unlink`: unlink at the own account first.
    QCoro::Task<bool> unregister(QString email, bool unlink);
    QCoro::Task<void> removeAllAccounts();
    QCoro::Task<void> retryPendingUnregisters();
    // Deletes the refresh tokens that a locked keyring kept at removal ("pending-token-delete"
    // file); run on each refresh of all accounts. Never deletes the token of a current account.
    QCoro::Task<void> retryTokenDeletes();
    QCoro::Task<void> registerPush(QString email);
    QCoro::Task<void> pushRelaySettings(QString email);
    QCoro::Task<void> deviceTokenArrived(QString token);
    RelayClient::Prefs relayPrefs(const QString &email) const;
    void updateSettings(const std::function<void(AppSettings &)> &edit);
    void updateAccountSettings(const QString &email, const std::function<void(AccountSettings &)> &edit);
    void clearListCache();

    // ---- Mailbox sync (MailStoreSync.cpp, MailStoreSyncView.cpp, MailStoreSyncRefresh.cpp,
    // MailStoreSyncEdits.cpp; rows from ListRows.cpp, edits laid over them by LocalEdits.cpp) ---
    // List loading (MailStoreSync.cpp). One fetch per key at a time: a plain reload asked
    // meanwhile runs once afterwards, paging asks are dropped. Never throws; failures go to the
    // error sink quietly. A fetch stores nothing when its account left or listGeneration moved.
    QCoro::Task<void> loadList(ListKey key, bool more = false, bool older = false);
    struct ListQuery
    {
        std::optional<QString> labelID;
        std::optional<QString> query;
        friend bool operator==(const ListQuery &, const ListQuery &) = default;
    };
    ListQuery listQuery(const QString &account, const QString &label, bool older) const;
    // Rows asked per list request: 40 when paging, else the list's depth within 40...500.
    int pageSize(const ListKey &key, bool paging) const;
    // When a fetch began: the wall date for the record, the monotonic tick for comparisons.
    struct FetchStart
    {
        Date date;
        qint64 tick = 0;
    };
    QCoro::Task<void> fetchThreadsPage(ListKey key, std::optional<QString> token, bool paging, bool olderMode);
    QCoro::Task<void> fetchMessagesPage(ListKey key, std::optional<QString> token, bool paging, bool olderMode);

    // Thread-list view model (MailStoreSyncView.cpp, merging by ListMerge.cpp): pure functions
    // of the cached state.
    struct InboxSection
    {
        QString title;
        QList<ThreadSummary> threads;
        QList<ListKey> keys;
    };
    QList<ListKey> listKeys(const Mailbox &mailbox) const;
    QList<ListKey> searchKeys(const Mailbox &mailbox, const QString &query) const;
    ListKey sectionKey(const QString &account, const QString &query) const;
    QList<ListKey> sectionKeys(const QString &account) const;
    QList<ListKey> loadKeys(const Mailbox &mailbox) const;
    std::optional<QList<InboxSection>> inboxSections(const Mailbox &mailbox) const;
    // Several keys: newest first (stable), cut at the latest oldest-row date of the pages that
    // still have a next page token. One key: the page as cached.
    QList<ThreadSummary> mergedThreads(const QList<ListKey> &keys, bool cut) const;
    bool canLoadOlder(const ListKey &key) const;
    QString mailboxTitle(const Mailbox &mailbox) const;

    // Refresh policy (MailStoreSyncRefresh.cpp). None of these throws.
    QCoro::Task<void> refreshAll(bool force);
    // Unforced: nothing within 10 s (monotonic) of the previous refresh of the account.
    QCoro::Task<void> refreshAccount(QString email, bool force);
    QCoro::Task<void> setOnline(bool online);
    QCoro::Task<void> refreshAfterPush(QString email);
    QCoro::Task<void> reloadAll(QString email);
    QCoro::Task<void> refreshStandardLists(QString email);
    QCoro::Task<void> reloadInbox(QString email);
    QCoro::Task<void> openFromNotification(QString account, QString thread, std::optional<QString> message);

    // ---- Labels, aliases and contacts (MailStoreLabels.cpp with LabelCounts.cpp,
    // MailStoreContacts.cpp with ContactRules.cpp) ---------------------------------------------
    // One labels fetch per account at a time: asked while one runs, it queues exactly one more
    // fetch and returns at once. Failures go to the error sink (quiet); nothing stored changes.
    QCoro::Task<void> refreshLabels(QString email);
    QCoro::Task<void> fetchLabels(QString email);
    QCoro::Task<void> loadAliases(QString email);
    // Once per account (flag file "<email>/contacts-seeded"): learns the recipients of the last
    // 50 sent messages. Silent on failure; the next refresh tries again.
    QCoro::Task<void> seedContacts(QString email);

    // ---- Thread operations (MailStoreThreadsOpen.cpp, MailStoreThreadsSend.cpp,
    // MailStoreThreadsUnsubscribe.cpp, MailStoreThreadsActions.cpp, MailStoreSnooze.cpp) ------
    // Opening a conversation (MailStoreThreadsOpen.cpp). `onUpdate` runs on the GUI thread with
    // the whole message list, once or twice; it must guard whatever it captures.
    using MessagesUpdate = std::function<void(const QList<MessageDetail> &)>;
    // Runs loadThread in a task of its own and waits for it: once started, the load and the
    // marking read finish even when the caller stops waiting. Throws the thread fetch's error.
    QCoro::Task<void> openThread(ThreadSummary thread, MessagesUpdate onUpdate);
    QCoro::Task<void> loadThread(ThreadSummary thread, MessagesUpdate onUpdate);
    // Every kept message parsed, oldest first; bodies at most 4 messages at a time.
    QCoro::Task<QList<MessageDetail>> fetchThreadMessages(ThreadSummary thread, MessagesUpdate onUpdate);
    // Saves the attachment as <attachments folder>/<message id>/<file name>, both made safe;
    // returns the file's URL. Throws the fetch error or AttachmentSaveError.
    QCoro::Task<QUrl> downloadAttachment(AttachmentInfo info, QString account);

    // Sending (MailStoreThreadsSend.cpp). Throws the upload's error and then does nothing else.
    QCoro::Task<void> send(MIME::Outgoing message, QString account, std::optional<QString> threadID,
                           std::optional<QString> draftID);
    // Learns the To and Cc recipients, then reloads the account's lists: awaited after a draft
    // was sent, in the background otherwise.
    QCoro::Task<void> recordRecipients(MIME::Outgoing message, QString account, bool awaitReload);

    // Compose's Gmail calls (MailStoreDrafts.cpp), each on a GmailClient for `account` with the
    // store's AuthService. They change no store state and throw the call's error.
    // The id of the account's draft whose message has this id, or nothing.
    QCoro::Task<std::optional<QString>> findDraftID(QString account, QString messageID);
    // Replaces draft `draftID`, or creates a draft without one, in thread `threadID` when given;
    // returns the draft id of Gmail's answer.
    QCoro::Task<QString> saveDraft(QString account, std::optional<QString> draftID, std::optional<QString> threadID,
                                   QByteArray raw);
    // The attachment's bytes; data that is not base64url throws DecodingError.
    QCoro::Task<QByteArray> attachment(QString account, QString messageID, QString attachmentID);

    // One-click unsubscribe (MailStoreThreadsUnsubscribe.cpp). True only when a one-click POST
    // was accepted (2xx). Posts only to an https URL with a host, with no cookie, no
    // credential and no redirect followed; every other link goes to the link opener.
    QCoro::Task<bool> unsubscribe(MessageDetail message);
    // Installed by the application (not owned); null: links are dropped.
    void setLinkOpener(LinkOpener *opener) { m_linkOpener = opener; }
    LinkOpener *linkOpener() const { return m_linkOpener; }

    // Label changes, trash and bulk actions (MailStoreThreadsActions.cpp). Each changes the
    // cached lists and records a local edit first, then asks Gmail; a failure drops the edit,
    // marks the row's copies stale and reloads lists. None of them throws.
    enum class BulkAction { Archive = 0, Trash = 1, MarkRead = 2, MarkUnread = 3 };
    QCoro::Task<void> modifyLabels(ThreadSummary thread, QStringList add, QStringList remove);
    // Adds the label; takes INBOX away only when the row carries it.
    QCoro::Task<void> moveThread(ThreadSummary thread, QString labelID);
    QCoro::Task<void> trashThread(ThreadSummary thread);
    // Rows of the ids found in the cached pages, requests at most 4 at a time; failures end in
    // one summary message, not one per row.
    QCoro::Task<void> applyBulkAction(QSet<QString> ids, BulkAction action);
    // The cached page of `key` exists and holds a row whose id is in `ids`.
    bool pageHolds(const ListKey &key, const QSet<QString> &ids) const;

    // Snoozing through the relay (MailStoreSnooze.cpp). No Gmail call: the relay keeps the
    // schedule. `until` absent ends the snooze. Never throws.
    QCoro::Task<void> snoozeThread(ThreadSummary thread, std::optional<Date> until);
    // Replaces the account's snooze map with the relay's list; failures reported quietly.
    QCoro::Task<void> refreshSnoozes(QString email);
    // The known snooze end when it lies after now.
    std::optional<Date> snoozedUntil(const ThreadSummary &thread) const;

signals:
    void accountsChanged();
    void labelsChanged();
    void pagesChanged();
    // Rows of one list changed in place or left it (sent before the pagesChanged of the change);
    // an empty set: only the page's own fields changed.
    void listChanged(const ListKey &key, const QSet<QString> &ids);
    // The list gained rows at its top or its end and kept the rows it held (sent before its
    // listChanged).
    void listGrew(const ListKey &key, qsizetype count, bool atTop);
    void aliasesChanged();
    void loadingChanged();
    void settingsChanged();
    void accountSettingsChanged();
    void contactsChanged();
    void revisionChanged();
    void needsSignInChanged();
    void errorMessageChanged();
    void linkErrorChanged();
    void snoozesChanged();
    void snoozingChanged();
    void composeRequestedChanged();
    void deleteRequestsChanged();
    void selectedMailboxChanged();
    void selectedThreadChanged();
    void deviceTokenChanged();
    void pendingAuthCodesChanged();
    void lastRefreshChanged();
    void reloadQueuedChanged();
    void listGenerationChanged();
    void seedingChanged();
    void pendingUnregisterChanged();
    void onlineChanged();
    void signInAddressChanged();

private:
    // Tests set up and inspect store-owned state through this (tests/support/MailStoreTesting.h).
    friend class MailStoreTesting;

    // ---- Store-owned state: set and mutated by the store's own operations ---------------------
    void setAccounts(QList<MailAccount> v) { assign(m_accounts, std::move(v), &MailStore::accountsChanged); }
    template<class F> void mutateAccounts(F &&f) { mutate(m_accounts, std::forward<F>(f), &MailStore::accountsChanged); }
    void setLabels(QHash<QString, QList<MailLabel>> v) { assign(m_labels, std::move(v), &MailStore::labelsChanged); }
    template<class F> void mutateLabels(F &&f) { mutate(m_labels, std::forward<F>(f), &MailStore::labelsChanged); }
    void setPages(QHash<ListKey, Page> v) { m_lists.setPages(std::move(v)); }
    template<class F> void mutatePages(F &&f) { m_lists.mutatePages(std::forward<F>(f)); }
    void setAliases(QHash<QString, QList<SendAsAlias>> v) { assign(m_aliases, std::move(v), &MailStore::aliasesChanged); }
    template<class F> void mutateAliases(F &&f) { mutate(m_aliases, std::forward<F>(f), &MailStore::aliasesChanged); }
    void setLoading(QSet<ListKey> v) { m_lists.setLoading(std::move(v)); }
    template<class F> void mutateLoading(F &&f) { m_lists.mutateLoading(std::forward<F>(f)); }
    void setSettings(AppSettings v) { assign(m_settings, std::move(v), &MailStore::settingsChanged); }
    template<class F> void mutateSettings(F &&f) { mutate(m_settings, std::forward<F>(f), &MailStore::settingsChanged); }
    void setAccountSettings(QHash<QString, AccountSettings> v) { assign(m_accountSettings, std::move(v), &MailStore::accountSettingsChanged); }
    template<class F> void mutateAccountSettings(F &&f) { mutate(m_accountSettings, std::forward<F>(f), &MailStore::accountSettingsChanged); }
    void setContacts(QHash<QString, Contact> v) { assign(m_contacts, std::move(v), &MailStore::contactsChanged); }
    template<class F> void mutateContacts(F &&f) { mutate(m_contacts, std::forward<F>(f), &MailStore::contactsChanged); }
    void setRevision(qint64 v) { assign(m_revision, v, &MailStore::revisionChanged); }
    void setNeedsSignIn(QSet<QString> v) { assign(m_needsSignIn, std::move(v), &MailStore::needsSignInChanged); }
    template<class F> void mutateNeedsSignIn(F &&f) { mutate(m_needsSignIn, std::forward<F>(f), &MailStore::needsSignInChanged); }
    void setSnoozes(QHash<QString, QHash<QString, Date>> v) { assign(m_snoozes, std::move(v), &MailStore::snoozesChanged); }
    template<class F> void mutateSnoozes(F &&f) { mutate(m_snoozes, std::forward<F>(f), &MailStore::snoozesChanged); }
    void setDeviceToken(std::optional<QString> v) { assign(m_deviceToken, std::move(v), &MailStore::deviceTokenChanged); }
    void setPendingAuthCodes(QHash<QString, QString> v) { assign(m_pendingAuthCodes, std::move(v), &MailStore::pendingAuthCodesChanged); }
    template<class F> void mutatePendingAuthCodes(F &&f) { mutate(m_pendingAuthCodes, std::forward<F>(f), &MailStore::pendingAuthCodesChanged); }
    void setLastRefresh(QHash<QString, Date> v) { assign(m_lastRefresh, std::move(v), &MailStore::lastRefreshChanged); }
    template<class F> void mutateLastRefresh(F &&f) { mutate(m_lastRefresh, std::forward<F>(f), &MailStore::lastRefreshChanged); }
    void setReloadQueued(QSet<ListKey> v) { m_lists.setReloadQueued(std::move(v)); }
    template<class F> void mutateReloadQueued(F &&f) { m_lists.mutateReloadQueued(std::forward<F>(f)); }
    void setListGeneration(qint64 v) { m_lists.setListGeneration(v); }
    void setSeeding(QSet<QString> v) { assign(m_seeding, std::move(v), &MailStore::seedingChanged); }
    template<class F> void mutateSeeding(F &&f) { mutate(m_seeding, std::forward<F>(f), &MailStore::seedingChanged); }
    void setPendingUnregister(QSet<QString> v) { assign(m_pendingUnregister, std::move(v), &MailStore::pendingUnregisterChanged); }
    template<class F> void mutatePendingUnregister(F &&f) { mutate(m_pendingUnregister, std::forward<F>(f), &MailStore::pendingUnregisterChanged); }
    void setOnlineValue(bool v) { assign(m_online, v, &MailStore::onlineChanged); }

    // ---- Bookkeeping (unobserved: changing these redraws nothing) ---------------------------
    // Folded search words of one contact, valid while the contact's name equals `name`.
    struct FoldedName
    {
        QString name;
        QStringList words;
    };
    std::optional<ThreadSummary> &lastOpened() { return m_lastOpened; }
    QSet<QString> &labelsLoading() { return m_labelsLoading; }
    QSet<QString> &labelsQueued() { return m_labelsQueued; }
    QFuture<void> &contactsWrite() { return m_contactsWrite; } // default-constructed: none
    QHash<QString, FoldedName> &foldedNames() { return m_foldedNames; }
    QHash<ListKey, qint64> &depth() { return m_lists.depth(); }
    QHash<QString, LocalEdit> &edits() { return m_lists.edits(); }
    ListFileWriter &listFiles() const { return *m_listFiles; }
    // Monotonic stamp of each account's last refresh that the throttle let through.
    const QHash<QString, qint64> &lastRefreshTicks() const { return m_lastRefreshTick; }

    // ---- State edits behind the operations ----------------------------------------------------
    // The one place that sets the launcher badge; returns at once, never fails (MailStoreLookups.cpp).
    void setDockBadge(qint64 count);
    // Learns the sightings into contacts and queues the address-book write (MailStoreContacts.cpp).
    void learnContacts(const QList<ContactSighting> &sightings);
    // Copies of the account's conversation rows in every cached page take the fresh row (by thread id).
    void propagateFreshRows(const QHash<QString, ThreadSummary> &fresh, const QString &account);
    // Local edits (MailStoreSyncEdits.cpp).
    void beginEdit(const ThreadSummary &thread, const QStringList &add, const QStringList &remove, bool trashed);
    // beginEdit without the pruning, for many rows after one pruneEdits.
    void recordEdit(const ThreadSummary &thread, const QStringList &add, const QStringList &remove, bool trashed);
    void endEdit(const ThreadSummary &thread, bool ok);
    // Drops edits with nothing pending that settled 300 s (monotonic) ago or more.
    void pruneEdits();
    void relabelInPages(const ThreadSummary &thread, const QStringList &remove, const QStringList &add);
    // The next fetch refetches the row instead of reusing it: a conversation row's copies lose
    // their history id; a message row, which has none, joins staleMessageRows.
    void markStale(const ThreadSummary &thread);
    // The local half of a label change (MailStoreThreadsActions.cpp): edit, relabelled copies,
    // stale pages of added labels, the row out of the pages of removed labels (UNREAD excepted),
    // selection cleared when no cached page holds the row any more.
    void applyLabelChange(const ThreadSummary &thread, const QStringList &add, const QStringList &remove);
    // The same for many rows after the caller pruned the edits, with one signal per changed list.
    void applyLabelChanges(const QList<ThreadSummary> &rows, const QStringList &add, const QStringList &remove);
    // The next list fetch of `key` reloads it: its page counts as never refreshed.
    void markPageStale(const ListKey &key);
    // Stores the rows of a fetch: they replace the page, or when paging go after its rows
    // without the ids it holds; paging in the normal range records the depth (MailStoreSync.cpp).
    void storeFetchedPage(const ListKey &key, QList<ThreadSummary> rows, std::optional<QString> nextPageToken,
                          bool paging, bool olderMode);
    // The metadata batch of a page fetch brought back none of the rows it asked for.
    void metadataFailed(const ListKey &key, std::exception_ptr error);
    // Takes the row out of the given cached pages; pages that do not hold it are left untouched.
    void removeRow(const QList<ListKey> &keys, const QString &id);
    // Takes every row of the thread (conversation and message rows alike) out of the account's
    // pages whose key passes `pageMatches` (MailStoreSnooze.cpp).
    void removeThreadRows(const QString &account, const QString &threadID,
                          const std::function<bool(const ListKey &)> &pageMatches);
    // The "pending-unregister" file from pendingUnregister (MailStoreAccounts.cpp).
    void savePendingUnregister() const;
    // Deletes the account's refresh token; a failure queues the e-mail for retryTokenDeletes
    // unless the account was signed in again since `signIn` (MailStoreAccounts.cpp).
    QCoro::Task<void> deleteRefreshToken(QString email, quint64 signIn);
    void savePendingTokenDeletes() const;
    // Bumped by addAccount before it writes a refresh token: a removal or retry that saw an
    // older value must neither delete that token nor drop the account.
    quint64 signInGeneration(const QString &email) const { return m_signInGeneration.value(email); }
    // Deletes the account's list cache files (MailStoreSettings.cpp).
    void purgeListFiles(const QString &email) const;

    template<class T>
    void assign(T &field, T value, void (MailStore::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        emit(this->*changed)();
    }
    template<class T, class F>
    void mutate(T &field, F &&edit, void (MailStore::*changed)())
    {
        std::forward<F>(edit)(field);
        emit(this->*changed)();
    }

    // Services.
    CacheFolder m_cache;
    std::unique_ptr<ListFileWriter> m_listFiles; // the INBOX list files, written off the GUI thread
    Endpoints m_endpoints;
    Clock *m_clock;
    std::shared_ptr<KeychainBackend> m_keychain;
    NetworkAccessManager *m_network;
    AuthService *m_auth;
    RelayClient m_relay;
    BadgeSink *m_badge = nullptr;
    GoogleSignInClient *m_signIn = nullptr;
    QUrl m_signInAddress;
    QPointer<PushChannel> m_push;
    AppearanceSink *m_appearance = nullptr;
    OwnAccountLink *m_ownAccount = nullptr;

    // Observed state, in declaration order of the model.
    QList<MailAccount> m_accounts;
    QHash<QString, QList<MailLabel>> m_labels;
    ListCache m_lists; // pages, loading, reloadQueued, listGeneration, depth, edits
    QHash<QString, QList<SendAsAlias>> m_aliases;
    AppSettings m_settings;
    QHash<QString, AccountSettings> m_accountSettings;
    QHash<QString, Contact> m_contacts;
    qint64 m_revision = 0;
    QSet<QString> m_needsSignIn;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_linkError;
    QHash<QString, QHash<QString, Date>> m_snoozes;
    std::optional<ThreadSummary> m_snoozing;
    bool m_composeRequested = false;
    qint64 m_deleteRequests = 0;
    std::optional<Mailbox> m_selectedMailbox;
    std::optional<QString> m_selectedThread;
    std::optional<QString> m_deviceToken;
    QHash<QString, QString> m_pendingAuthCodes;
    QHash<QString, Date> m_lastRefresh;
    QSet<QString> m_seeding;
    QSet<QString> m_pendingUnregister;
    bool m_online = true;

    // Accounts (unobserved): e-mails whose refresh token is still to be deleted, and sign-ins.
    QSet<QString> m_pendingTokenDeletes;
    QHash<QString, quint64> m_signInGeneration;

    // Bookkeeping.
    std::optional<ThreadSummary> m_lastOpened;
    QSet<QString> m_labelsLoading;
    QSet<QString> m_labelsQueued;
    QFuture<void> m_contactsWrite;
    QHash<QString, FoldedName> m_foldedNames;
    // Ids of message rows whose cached copy may show a change Gmail refused (markStale).
    QSet<QString> m_staleMessageRows;

    // Thread operations.
    LinkOpener *m_linkOpener = nullptr;
    const UnsubscribeOptions *m_unsubscribeOptions;
    NetworkAccessManager *m_unsubscribeNetwork = nullptr; // created on first use

    // Mailbox sync bookkeeping.
    QHash<QString, qint64> m_lastRefreshTick;
};
