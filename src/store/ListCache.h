#pragma once

#include "model/ListKey.h"
#include "model/LocalEdit.h"
#include "model/Page.h"
#include "model/ThreadSummary.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// The cached conversation lists and what describes their loading: pages, loading keys, queued
// reloads, the list generation, paging depth and local edits. An index of each page from row id
// to place makes the row edits cost the rows they touch, not the lists; it is built per page on
// first use and keeps no id strings (a few bytes per row).
//
// Row edits announce listChanged(key, ids) for each list they changed, then one pagesChanged. A
// page that kept the rows it held, in order, and gained rows at its top or its end (a refresh, or
// paging, that did not change whether more can be loaded) also announces listGrew first. Every
// other change of the pages announces only pagesChanged. Inside a Batch the signals wait for its
// end, so a bulk action announces each list once; a list changed twice in one batch announces
// only pagesChanged.
class ListCache : public QObject
{
    Q_OBJECT
public:
    explicit ListCache(QObject *parent = nullptr);

    const QHash<ListKey, Page> &pages() const { return m_pages; }
    const QSet<ListKey> &loading() const { return m_loading; }
    const QSet<ListKey> &reloadQueued() const { return m_reloadQueued; }
    qint64 listGeneration() const { return m_listGeneration; }
    QHash<ListKey, qint64> &depth() { return m_depth; }
    const QHash<ListKey, qint64> &depth() const { return m_depth; }
    QHash<QString, LocalEdit> &edits() { return m_edits; }
    const QHash<QString, LocalEdit> &edits() const { return m_edits; }

    // Whole-cache changes (start-up, settings, account removal, tests): the index of each page is
    // rebuilt on its next use.
    void setPages(QHash<ListKey, Page> pages);
    void mutatePages(const std::function<void(QHash<ListKey, Page> &)> &edit);
    void setLoading(QSet<ListKey> v);
    void mutateLoading(const std::function<void(QSet<ListKey> &)> &edit);
    void setReloadQueued(QSet<ListKey> v);
    void mutateReloadQueued(const std::function<void(QSet<ListKey> &)> &edit);
    void setListGeneration(qint64 v);

    // A fetched page replaces the cached one.
    void storePage(const ListKey &key, Page page);
    // Paging: the rows whose id the cached page lacks go after its rows (an empty page when none
    // is cached); the rows it holds keep their place and content.
    void appendPage(const ListKey &key, QList<ThreadSummary> rows, std::optional<QString> nextPageToken,
                    std::optional<Date> refreshed, bool older);
    // The page's refresh date, when the page exists; its rows stay.
    void setRefreshed(const ListKey &key, Date refreshed);

    // Lookups through the index.
    // The first cached copy of the row in page order, as a scan of `pages` would find it.
    std::optional<ThreadSummary> row(const QString &id) const;
    // The copy in one page.
    std::optional<ThreadSummary> row(const ListKey &key, const QString &id) const;
    bool holds(const ListKey &key, const QString &id) const;
    // Keys of the pages holding the row.
    QList<ListKey> holders(const QString &id) const;

    // Row edits. `edit` returns whether the row counts as changed.
    using RowEdit = std::function<bool(ThreadSummary &)>;
    // Every copy of the rows `ids` in the pages of `account`.
    void editRows(const QString &account, const QSet<QString> &ids, const RowEdit &edit);
    // Labels of every copy in the account's pages; each held copy counts as changed.
    void relabel(const QString &account, const QSet<QString> &ids, const QStringList &remove, const QStringList &add);
    // Empty history id on every copy, so the next conversation fetch refetches the row.
    void markStale(const QString &account, const QSet<QString> &ids);
    // Copies of the account's conversation rows take the fresh row of their thread id.
    void propagateFreshRows(const QHash<QString, ThreadSummary> &fresh, const QString &account);
    // Takes the rows out of the pages whose key passes `pageMatches`.
    void removeRows(const QSet<QString> &ids, const std::function<bool(const ListKey &)> &pageMatches);
    // Takes every row of the thread (conversation and message rows) out of the account's pages
    // whose key passes `pageMatches`.
    void removeThreadRows(const QString &account, const QString &threadID,
                          const std::function<bool(const ListKey &)> &pageMatches);

    // Holds the change signals of every edit made while it lives, then sends each once.
    class Batch
    {
    public:
        explicit Batch(ListCache &cache) : m_cache(cache) { ++m_cache.m_batchDepth; }
        ~Batch() { m_cache.endBatch(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ListCache &m_cache;
    };

signals:
    void pagesChanged();
    // Rows of one list changed in place or left it; an empty set: only the page's fields changed.
    void listChanged(const ListKey &key, const QSet<QString> &ids);
    // The page now has `count` new rows at its top or its end, before or after the rows it held
    // (sent just before the listChanged that names the held rows that changed).
    void listGrew(const ListKey &key, qsizetype count, bool atTop);
    void loadingChanged();
    void reloadQueuedChanged();
    void listGenerationChanged();

private:
    // Where one page holds its rows: an open-addressing table of the first place of each id,
    // hashed from the row's own fields. A slot holds the id's hash in its high half and the
    // place + 1 in its low half; 0 is empty.
    struct Places
    {
        QList<quint64> table;
        qsizetype count = 0;
        bool repeats = false; // some id is held twice: its places are found by a scan
    };
    // The page's index, built when missing; null when no page has the key.
    const Places *placesFor(const ListKey &key) const;
    QList<qsizetype> placesOf(const ListKey &key, const QString &id) const;
    // Keys of the pages (in the order of `pages`) that pass `matches` and hold the row.
    QList<ListKey> holdersIf(const QString &id, const std::function<bool(const ListKey &)> &matches) const;
    // Indexes the row at `at`; false when its id was held before (the first place stays).
    static bool indexRow(Places &places, const QList<ThreadSummary> &rows, qsizetype at);
    static qsizetype firstPlace(const Places &places, const QList<ThreadSummary> &rows, QStringView id);
    void changed(const ListKey &key, const QSet<QString> &ids);
    void grew(const ListKey &key, qsizetype count, bool atTop, const QSet<QString> &ids);
    void changedWhole();
    void endBatch();

    QHash<ListKey, Page> m_pages;
    QSet<ListKey> m_loading;
    QSet<ListKey> m_reloadQueued;
    qint64 m_listGeneration = 0;
    QHash<ListKey, qint64> m_depth;
    QHash<QString, LocalEdit> m_edits;

    mutable QHash<ListKey, Places> m_places;

    int m_batchDepth = 0;
    QHash<ListKey, QSet<QString>> m_pendingLists;
    QList<ListKey> m_pendingOrder;
    QHash<ListKey, std::pair<qsizetype, bool>> m_pendingGrowth;
    bool m_pendingPages = false;
    bool m_pendingWhole = false;
};
