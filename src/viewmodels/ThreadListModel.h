#pragma once

#include "model/ListKey.h"
#include "model/Mailbox.h"
#include "model/ThreadSummary.h"
#include "store/ListMerge.h"
#include "viewmodels/DateLabels.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QPointer>

#include <limits>
#include <memory>

class MailStore;

// One row of the conversation list: a conversation, read in place from one of the lists the model
// holds (shared with the store's pages, so a row costs a few bytes), or a section header.
struct ThreadListRow
{
    qint32 place = 0; // the conversation's place in its list, or the header's in the model's headers
    qint16 list = -1; // the list that holds the conversation; a header: -1
    quint8 shape = 0; // RowShape flags, kept with the row: the list reads them for every row it lays out
    bool header() const { return list < 0; }
};
Q_DECLARE_TYPEINFO(ThreadListRow, Q_PRIMITIVE_TYPE);

// The rows of the conversation list: the shown conversations of a mailbox or a search, grouped
// under section header rows (the inbox sections, else date sections). It follows the store: store
// signals mark it dirty, it recomputes once per event-loop turn and applies the result as a keyed
// diff by row id (removes, inserts, moves, dataChanged), so selection and scroll position
// survive. Only a new mailbox or search resets it. Rows that the store names in listChanged are
// updated in place when their place cannot have changed, and rows a list gained at its top (a
// refresh) or its end (paging) are inserted where they go; changes of lists it does not show cost
// nothing. Anything else takes the keyed diff. A new list shows its first rows at once and fills in the rest a part per
// event-loop turn, so a long list never holds up the window; changes wait until it is whole.
class ThreadListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ThreadListModel(MailStore &store, QObject *parent = nullptr);

    const Mailbox &mailbox() const { return m_mailbox; }
    void setMailbox(const Mailbox &mailbox);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query); // trimmed; empty: the mailbox itself
    bool unreadOnly() const { return m_unreadOnly; }
    void setUnreadOnly(bool unreadOnly);

    // The keys whose pages the rows come from, for paging.
    const QList<ListKey> &pagingKeys() const { return m_pagingKeys; }
    // The row of a conversation id, or -1.
    int rowOf(const QString &id) const;
    // The same, also right while a change is being applied (views reacting to its signals): the
    // index's guess is checked and, when stale, the rows around it are searched.
    int findRow(const QString &id) const;
    bool isSection(int row) const;
    const ThreadSummary *thread(int row) const;
    // How many conversation rows show (section headers left out), kept as the rows change.
    int threadCount() const { return int(m_rows.size()) - m_headerCount; }
    // The conversation row `offset` conversations away from `row` (headers skipped), held at both
    // ends; -1 without conversations.
    int stepThread(int row, int offset) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Runs a pending recompute now (tests, and callers that need the rows at once).
    void flush();
    // A new list is still filling in after its first rows.
    bool filling() const { return m_build != nullptr; }

    using Row = ThreadListRow;

private:
    void markDirty();
    // Something besides the pages changed: the rows must be built again.
    void markStale();
    void recompute();
    void noteListChanged(const ListKey &key, const QSet<QString> &ids);
    void pagesChanged();
    void updateNamedRows();
    // False when the row's place, or whether it shows, may have changed.
    bool updateInPlace(const QString &id);
    bool removeInPlace(int row);
    bool insertGrown(const ListKey &key, qsizetype count, bool atTop);
    void noteListGrew(const ListKey &key, qsizetype count, bool atTop);
    bool insertThreads(QList<ThreadSummary> rows, bool atTop, bool merged);
    void insertBlock(int at, QList<Row> block);
    // Where a merged list ends: the oldest row of each list that has more to load, the latest of
    // them (rows older do not show), and the day its date headings were made on; no day: unknown.
    struct Ends
    {
        QHash<ListKey, double> oldest;
        double cut = -std::numeric_limits<double>::infinity();
        QDate day;
    };
    // A list being built: where its rows come from, and how far it got.
    struct Build
    {
        std::optional<QList<std::pair<QString, QList<ThreadSummary>>>> sections; // inbox sections
        MergeOrder order;
        qsizetype next = 0;
        DateContext context;
        bool unreadOnly = false;
        std::optional<QString> selected;
        QHash<QString, int> titles; // headings so far, by title
        QString lastTitle; // the heading of the rows built last; none yet: null
        Ends ends;
        qsizetype listBase = 0; // where order.lists start in the model's lists
        QList<Row> pending; // built, not yet shown
        int pendingHeaders = 0;
        bool done() const { return sections ? next > 0 : next >= order.size(); }
    };
    // Starts a build whose lists go after the model's own; rows built read them from there.
    std::unique_ptr<Build> startBuild();
    // Builds the rows of up to `limit` more conversations onto `out`; each new id goes into
    // `index` at its place counted from `base`, and an id already there is left out.
    int buildRows(Build &build, qsizetype limit, QList<Row> &out, QHash<size_t, int> &index, int base);
    QList<Row> computeRows();
    // Builds the first rows of a new list; the rest follow in later turns.
    void startFill();
    void fillMore();
    void finishFill();
    void applyDiff(QList<Row> fresh);
    void rebuildIndex();

    // A section header row's id and title.
    struct Header
    {
        QString id;
        QString title;
    };
    const ThreadSummary &threadOf(const Row &row) const { return m_lists.at(row.list).at(row.place); }
    const Header &headerOf(const Row &row) const { return m_headers.at(row.place); }
    QString idOf(const Row &row) const;
    size_t keyOf(const Row &row) const;
    bool sameRow(const Row &a, const Row &b) const;
    Row headerRow(const QString &id, const QString &title);
    // A copy the model keeps of a conversation it was told about (a row updated or inserted in
    // place), read by a row from there.
    Row ownRow(const ThreadSummary &thread);
    // Drops the lists and headers below `lists` and `headers`, which no row reads any more.
    void dropBelow(qsizetype lists, qsizetype headers);
    // The row of `id` by walking every row: for an id whose key another row took.
    int scanRow(const QString &id) const;
    void noteChange()
    {
        ++m_revision;
        m_stash = {}; // it can no longer be used: free it
    }

    // The list shown before the last mailbox or search change, kept so that going back to it
    // swaps it in instead of building it again, as long as nothing it reads has changed since.
    struct Stash
    {
        bool valid = false;
        Mailbox mailbox;
        QString query;
        bool unreadOnly = false;
        quint64 revision = 0;
        QDate day; // date sections are relative to today
        QList<Row> rows;
        QList<QList<ThreadSummary>> lists;
        QList<Header> headers;
        QHash<size_t, int> index;
        bool collided = false;
        int headerCount = 0;
        int shift = 0;
        int below = 0;
        Ends ends;
        QList<ListKey> pagingKeys;
        bool sectioned = false;
    };
    void stash(const Mailbox &mailbox, const QString &query, bool unreadOnly);
    bool unstash();
    QDate today() const;

    QPointer<MailStore> m_store;
    Mailbox m_mailbox;
    QString m_query;
    bool m_unreadOnly = false;
    QList<ListKey> m_pagingKeys;
    QList<Row> m_rows;
    // What rows read: the model's own copies first, then the lists of the last build (shared with
    // the store's pages, not copied).
    QList<QList<ThreadSummary>> m_lists { QList<ThreadSummary>() };
    QList<Header> m_headers;
    // Row id key → row, give or take the rows removed or inserted since. Keys are hashes of the
    // id, so the index holds no strings; a row whose key another row took is not in it, and
    // lookups then walk the rows.
    QHash<size_t, int> m_index;
    bool m_collided = false;
    int m_shift = 0; // rows removed in place since the index was built
    int m_below = 0; // rows inserted in place since the index was built
    Ends m_ends;
    QHash<ListKey, std::pair<qsizetype, bool>> m_grown; // lists that grew, to insert at the next turn
    int m_headerCount = 0;
    bool m_dirty = false;
    bool m_sectioned = false; // inbox sections: rows come from more keys than pagingKeys
    bool m_listNamed = false; // the coming pagesChanged is one that listChanged described
    QSet<QString> m_namedIds; // rows to update in place at the next turn
    bool m_namedPending = false;
    quint64 m_revision = 0; // counts store changes that may change rows
    Stash m_stash;
    std::unique_ptr<Build> m_build; // set while a new list fills in
};
