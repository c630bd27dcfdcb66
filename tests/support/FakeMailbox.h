#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// One Gmail account's mailbox as the Gmail REST API shows it: threads of messages with label
// ids, a mailbox-wide history counter, labels with counts computed from the messages, send-as
// identities. Plain QtCore so the demo's stand-in server can serve it too; FakeGmailServer
// routes the REST calls here (one mailbox per bearer token, see FakeGmailServer::addAccount).
//
// Every change goes through the methods below so that the history counter moves: each change
// gives the touched messages the next historyId, and a thread's historyId is its messages' largest.
class FakeMailbox
{
public:
    struct Header
    {
        QString name;
        QString value;
    };

    // An attached file, or an inline image when `contentId` is set (without angle brackets).
    struct Attachment
    {
        QString filename; // empty for an unnamed inline image
        QString mimeType;
        QByteArray data;
        QString contentId;
        QString attachmentId; // assigned when the message is added
    };

    struct Message
    {
        QString id; // assigned when empty
        QString threadId; // set when added
        QStringList labelIds;
        qint64 internalDate = 0; // ms since the epoch
        QList<Header> headers; // in order; answers add a Date from internalDate when missing
        QString snippet; // taken from the text when empty
        QString text; // text/plain body
        QString html; // text/html body
        bool htmlFromText = false; // render a text/html alternative from `text` (keeps generated mailboxes small)
        bool bodiesAsAttachments = false; // body parts carry an attachmentId instead of data, as Gmail does for big bodies
        QList<Attachment> attachments;
        quint64 historyId = 0; // set by the mailbox

        QString header(const QString &name) const; // first match, case-insensitive
    };

    struct Thread
    {
        QString id;
        QStringList messageIds; // oldest first
    };

    struct Counts
    {
        int messagesTotal = 0;
        int messagesUnread = 0;
        int threadsTotal = 0;
        int threadsUnread = 0;
        bool operator==(const Counts &) const = default;
    };

    enum class Format { Minimal, Metadata, Full };

    // A search: `q` in Gmail's syntax, label ids that must all be present, and whether spam and
    // trash may match. Unsupported syntax is listed in `problems`, never silently ignored.
    struct Search
    {
        QString q;
        QStringList labelIds;
        bool includeSpamTrash = false;
    };
    struct Page
    {
        QStringList ids; // newest first
        QString nextPageToken; // empty on the last page
        int resultSizeEstimate = 0;
        bool badToken = false;
        QStringList problems;
    };

    explicit FakeMailbox(const QString &email = QStringLiteral("ada@example.com"));

    // Gmail's snippet of a text: the start of it, whitespace folded, HTML-escaped.
    static QString snippetOf(const QString &text);

    QString email() const { return m_email; }

    // "Now" for newer_than:/older_than:; the real time when never set.
    void setNow(const QDateTime &now) { m_now = now; }
    QDateTime now() const;

    // Label records as labels.list answers them (no counts); labels.get adds the counts.
    QJsonArray labels;
    // settings.sendAs.list records.
    QJsonArray sendAs;

    // INBOX, SENT, DRAFT, SPAM, TRASH, UNREAD, STARRED, IMPORTANT, CHAT and the five categories.
    void addSystemLabels();
    // A user label "Label_<n>"; a nested one is named "Parent/Child". Returns its id.
    QString addLabel(const QString &name, const QString &backgroundColor = {}, const QString &textColor = {});
    QString labelIdByName(const QString &name) const; // case-insensitive; empty when unknown
    void addSendAs(const QString &email, const QString &displayName, const QString &signature, bool isDefault);

    // Adds a thread of messages (oldest first); ids are made up when empty. Returns the thread id.
    QString addThread(QList<Message> messages, const QString &threadId = {});
    // Appends a message to an existing thread; returns its id, empty when the thread is unknown.
    QString addMessage(const QString &threadId, Message message);

    const Message *message(const QString &id) const;
    const Thread *thread(const QString &id) const;
    QStringList threadIds() const; // in insertion order
    int threadCount() const { return int(m_threadOrder.size()); }
    int messageCount() const { return int(m_messages.size()); }
    QStringList threadLabelIds(const QString &threadId) const; // union over its messages, sorted
    quint64 historyId() const { return m_history; }
    quint64 threadHistoryId(const QString &threadId) const;
    qint64 threadDate(const QString &threadId) const; // newest internalDate

    // Label changes; false when the id is unknown. Label ids are checked by the caller.
    bool modifyMessage(const QString &id, const QStringList &add, const QStringList &remove);
    bool modifyThread(const QString &id, const QStringList &add, const QStringList &remove);
    // Trash adds TRASH and takes the message out of INBOX and SPAM; untrash removes TRASH only.
    bool trashMessage(const QString &id);
    bool untrashMessage(const QString &id);
    bool trashThread(const QString &id);
    bool untrashThread(const QString &id);

    // Whether a label id may be added or removed: a built-in system id or one of `labels`.
    bool knowsLabel(const QString &id) const;
    Counts counts(const QString &labelId) const;

    Page searchThreads(const Search &search, int maxResults, const QString &pageToken) const;
    Page searchMessages(const Search &search, int maxResults, const QString &pageToken) const;

    // Records in the API's shape. `metadataHeaders` filters the headers of Format::Metadata
    // (case-insensitive; empty keeps all).
    QJsonObject messageJson(const QString &id, Format format, const QStringList &metadataHeaders = {}) const;
    QJsonObject threadJson(const QString &id, Format format, const QStringList &metadataHeaders = {}) const;
    QJsonObject threadListEntry(const QString &id) const; // id, snippet, historyId
    // Empty when unknown; counts a test wrote into the record itself are kept.
    QJsonObject labelJson(const QString &id, bool withCounts) const;
    std::optional<QByteArray> attachmentData(const QString &messageId, const QString &attachmentId) const;

private:
    struct Term;
    struct Query;
    Query parse(const Search &search) const;
    bool matches(const Message &m, const Query &query) const;
    Page page(QList<QPair<qint64, QString>> keyed, int maxResults, const QString &pageToken) const;
    void touch(Message &m);
    void relabel(Message &m, const QStringList &add, const QStringList &remove);
    QJsonObject payloadJson(const Message &m, Format format, const QStringList &metadataHeaders) const;

    QString m_email;
    QDateTime m_now;
    quint64 m_history = 1000;
    int m_nextId = 1;
    int m_nextLabel = 1;
    std::deque<Message> m_store; // stable addresses; no moves of whole messages while the index grows
    QHash<QString, Message *> m_messages;
    QHash<QString, Thread> m_threads;
    QStringList m_threadOrder;
    mutable quint64 m_countsAt = 0;
    mutable QHash<QString, Counts> m_counts;
};
