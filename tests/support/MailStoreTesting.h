/*
 * Forwards calls from tests to a MailStore held by reference, so a change made here lands in the
 * store itself and no copy of it is kept on this side. Setters move a whole new value in, mutators
 * hand a callable to the store, accessors give out references to the store's own state, and the
 * remaining calls run its internal steps directly. Two calls do more than pass arguments on:
 * storeFetchedPage fixes one argument, and finishListWrites goes through the store's list file
 * writer.
 */
#pragma once

// Test access to what MailStore keeps private: the setters and mutators of store-owned state,
// the bookkeeping and the state edits behind its operations. Tests arrange a store through it
// (`MailStoreTesting(store).setAccounts(...)`); views have no such door.
#include "store/MailStore.h"
#include "store/ContactRules.h"
#include "store/ListFileWriter.h"

#include <utility>

class MailStoreTesting
{
public:
    // Keeps a reference and no copy, so the store must outlive this object. A temporary made for
    // one call is enough, since dropping it leaves the store as it is.
    explicit MailStoreTesting(MailStore &store) : s(store) {}

    void setAccounts(QList<MailAccount> v) { s.setAccounts(std::move(v)); }
    // The callable is forwarded with its value category: a named lambda goes on as an lvalue
    // without a copy at this step, a temporary as an rvalue. The other mutate templates do the
    // same.
    template<class F> void mutateAccounts(F &&f) { s.mutateAccounts(std::forward<F>(f)); }
    void setLabels(QHash<QString, QList<MailLabel>> v) { s.setLabels(std::move(v)); }
    template<class F> void mutateLabels(F &&f) { s.mutateLabels(std::forward<F>(f)); }
    void setPages(QHash<ListKey, Page> v) { s.setPages(std::move(v)); }
    template<class F> void mutatePages(F &&f) { s.mutatePages(std::forward<F>(f)); }
    // A list fetched from Gmail, as a refresh (replacing the page) or paging (after its rows).
    void storeFetchedPage(const ListKey &key, QList<ThreadSummary> rows, std::optional<QString> nextPageToken,
                          bool paging)
    {
        // The last argument is pinned to false, so tests that come through here reach only that
        // variant of the store's method.
        s.storeFetchedPage(key, std::move(rows), std::move(nextPageToken), paging, false);
    }
    void setAliases(QHash<QString, QList<SendAsAlias>> v) { s.setAliases(std::move(v)); }
    template<class F> void mutateAliases(F &&f) { s.mutateAliases(std::forward<F>(f)); }
    void setLoading(QSet<ListKey> v) { s.setLoading(std::move(v)); }
    template<class F> void mutateLoading(F &&f) { s.mutateLoading(std::forward<F>(f)); }
    void setSettings(AppSettings v) { s.setSettings(std::move(v)); }
    template<class F> void mutateSettings(F &&f) { s.mutateSettings(std::forward<F>(f)); }
    void setAccountSettings(QHash<QString, AccountSettings> v) { s.setAccountSettings(std::move(v)); }
    template<class F> void mutateAccountSettings(F &&f) { s.mutateAccountSettings(std::forward<F>(f)); }
    void setContacts(QHash<QString, Contact> v) { s.setContacts(std::move(v)); }
    template<class F> void mutateContacts(F &&f) { s.mutateContacts(std::forward<F>(f)); }
    void setRevision(qint64 v) { s.setRevision(v); }
    void setNeedsSignIn(QSet<QString> v) { s.setNeedsSignIn(std::move(v)); }
    template<class F> void mutateNeedsSignIn(F &&f) { s.mutateNeedsSignIn(std::forward<F>(f)); }
    void setSnoozes(QHash<QString, QHash<QString, Date>> v) { s.setSnoozes(std::move(v)); }
    template<class F> void mutateSnoozes(F &&f) { s.mutateSnoozes(std::forward<F>(f)); }
    void setDeviceToken(std::optional<QString> v) { s.setDeviceToken(std::move(v)); }
    void setPendingAuthCodes(QHash<QString, QString> v) { s.setPendingAuthCodes(std::move(v)); }
    template<class F> void mutatePendingAuthCodes(F &&f) { s.mutatePendingAuthCodes(std::forward<F>(f)); }
    void setLastRefresh(QHash<QString, Date> v) { s.setLastRefresh(std::move(v)); }
    template<class F> void mutateLastRefresh(F &&f) { s.mutateLastRefresh(std::forward<F>(f)); }
    void setReloadQueued(QSet<ListKey> v) { s.setReloadQueued(std::move(v)); }
    template<class F> void mutateReloadQueued(F &&f) { s.mutateReloadQueued(std::forward<F>(f)); }
    void setListGeneration(qint64 v) { s.setListGeneration(v); }
    void setSeeding(QSet<QString> v) { s.setSeeding(std::move(v)); }
    template<class F> void mutateSeeding(F &&f) { s.mutateSeeding(std::forward<F>(f)); }
    void setPendingUnregister(QSet<QString> v) { s.setPendingUnregister(std::move(v)); }
    template<class F> void mutatePendingUnregister(F &&f) { s.mutatePendingUnregister(std::forward<F>(f)); }
    void setOnlineValue(bool v) { s.setOnlineValue(v); }

    // A reference into the store, not a snapshot: assigning through it changes the store with no
    // setter or mutator in between, and it must not be used once the store is gone. The same holds
    // for the other accessors here that return a non-const reference.
    std::optional<ThreadSummary> &lastOpened() { return s.lastOpened(); }
    QSet<QString> &labelsLoading() { return s.labelsLoading(); }
    QSet<QString> &labelsQueued() { return s.labelsQueued(); }
    QFuture<void> &contactsWrite() { return s.contactsWrite(); }
    // List cache files are written on a worker: tests that read them wait here first.
    void finishListWrites() { s.listFiles().finish(); }
    auto &foldedNames() { return s.foldedNames(); }
    QHash<ListKey, qint64> &depth() { return s.depth(); }
    QHash<QString, LocalEdit> &edits() { return s.edits(); }
    // Const, unlike its neighbours: tests can read the ticks but not alter them through this.
    const QHash<QString, qint64> &lastRefreshTicks() const { return s.lastRefreshTicks(); }

    void setDockBadge(qint64 count) { s.setDockBadge(count); }
    void learnContacts(const QList<ContactSighting> &sightings) { s.learnContacts(sightings); }
    void beginEdit(const ThreadSummary &thread, const QStringList &add, const QStringList &remove, bool trashed)
    {
        s.beginEdit(thread, add, remove, trashed);
    }
    void endEdit(const ThreadSummary &thread, bool ok) { s.endEdit(thread, ok); }
    void pruneEdits() { s.pruneEdits(); }
    // Takes remove before add, the reverse of beginEdit and applyLabelChange. Both are
    // QStringList, so swapped arguments would still compile and relabel the wrong way round.
    void relabelInPages(const ThreadSummary &thread, const QStringList &remove, const QStringList &add)
    {
        s.relabelInPages(thread, remove, add);
    }
    void markStale(const ThreadSummary &thread) { s.markStale(thread); }
    void applyLabelChange(const ThreadSummary &thread, const QStringList &add, const QStringList &remove)
    {
        s.applyLabelChange(thread, add, remove);
    }

private:
    MailStore &s;
};
