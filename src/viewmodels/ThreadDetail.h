#pragma once

#include "model/MessageDetail.h"
#include "model/ThreadSummary.h"
#include "viewmodels/ComposeContext.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class MailStore;

// One open conversation: the messages the store delivered, which of them are shown expanded and
// the text of the last load failure. It loads when started and again whenever the store's
// revision changes; deliveries are applied in the order they arrive and the last one wins, also
// those of a load that a newer one overtook. A delivery that reaches an object already gone is
// dropped.
class ThreadDetail : public QObject
{
    Q_OBJECT
public:
    ThreadDetail(MailStore &store, ThreadSummary thread, QObject *parent = nullptr);

    // Starts the first load; later loads follow the store's revision.
    void start();

    const ThreadSummary &thread() const { return m_thread; }
    const QList<MessageDetail> &messages() const { return m_messages; }
    const QSet<QString> &expanded() const { return m_expanded; }
    const std::optional<QString> &failed() const { return m_failed; }
    // Nothing delivered yet (or an empty list) and no failure: the progress indicator shows.
    bool isLoading() const { return m_messages.isEmpty() && !m_failed; }

    // The store's copy of the conversation (with its latest label changes), else the pane's own.
    ThreadSummary currentThread() const;
    // The last message that is not a draft; none when every message is one.
    std::optional<MessageDetail> lastNonDraftMessage() const;
    // A reply, reply-all or forward request for the last non-draft message; none without one.
    std::optional<ComposeContext> composeContext(ComposeContext::Kind kind) const;
    ComposeContext editDraftContext(const MessageDetail &draft) const;

    void toggleExpanded(const QString &messageID);
    // Start the store operation on currentThread() as it is now, and return.
    void archive();
    void trash();

    // The update the store calls with a whole message list.
    void applyMessages(const QList<MessageDetail> &messages);

signals:
    void messagesChanged();
    void expandedChanged();
    void failedChanged();

private:
    static QCoro::Task<void> load(QPointer<ThreadDetail> self, MailStore *store, ThreadSummary thread);
    void setFailed(std::optional<QString> failed);

    MailStore &m_store;
    const ThreadSummary m_thread;
    QList<MessageDetail> m_messages;
    QSet<QString> m_expanded;
    std::optional<QString> m_failed;
};
