/*
 * Keeps one conversation's messages in step with the store. start() launches load(), which waits
 * on openThread while the store hands message lists to applyMessages(); an error that ends the
 * load goes to setFailed() instead. Archive and trash first ask the store for its current copy of
 * the conversation.
 */
#include "ThreadDetail.h"

#include "model/ZorvelError.h"
#include "store/BackgroundTask.h"
#include "store/ListRows.h"
#include "store/MailStore.h"

ThreadDetail::ThreadDetail(MailStore &store, ThreadSummary thread, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_thread(std::move(thread))
{
    // Only subscribes: a revision change that comes before start() is called also begins a load.
    connect(&m_store, &MailStore::revisionChanged, this, &ThreadDetail::start);
}

void ThreadDetail::start()
{
    startInBackground(load(QPointer<ThreadDetail>(this), &m_store, m_thread), QStringLiteral("open thread"));
}

// Static, with by-value parameters kept in the coroutine's frame, so resuming after the wait needs
// no member of this object.
QCoro::Task<void> ThreadDetail::load(QPointer<ThreadDetail> self, MailStore *store, ThreadSummary thread)
{
    // The store's load outlives this object; its deliveries only reach a live one.
    auto update = [self](const QList<MessageDetail> &messages) {
        if (self)
            self->applyMessages(messages);
    };
    // Stays empty when the load is cancelled, so a cancellation is not shown as a failure.
    std::optional<QString> failure;
    try {
        co_await store->openThread(thread, update);
    } catch (const CancellationError &) {
    } catch (const ZorvelError &e) {
        failure = e.userText();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (failure && self)
        self->setFailed(failure);
}

void ThreadDetail::applyMessages(const QList<MessageDetail> &messages)
{
    const auto sameIDs = [&] {
        if (messages.size() != m_messages.size())
            return false;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            if (messages[i].id != m_messages[i].id)
                return false;
        }
        return true;
    }();
    // Compared before m_expanded is replaced below. The same ids in the same order keep the set,
    // and with it what was toggled by hand; an added, missing or reordered message resets it to
    // the default.
    const bool expansionChanges = !sameIDs && expandedMessageIDs(messages) != m_expanded;
    if (!sameIDs)
        m_expanded = expandedMessageIDs(messages);
    // Stored before the first signal, so a slot that reads messages() gets the new list.
    m_messages = messages;
    setFailed(std::nullopt);
    emit messagesChanged();
    if (expansionChanges)
        emit expandedChanged();
}

void ThreadDetail::setFailed(std::optional<QString> failed)
{
    if (failed == m_failed)
        return;
    m_failed = std::move(failed);
    emit failedChanged();
}

ThreadSummary ThreadDetail::currentThread() const
{
    return m_store.thread(m_thread.id()).value_or(m_thread);
}

std::optional<MessageDetail> ThreadDetail::lastNonDraftMessage() const
{
    // Walks from the end: for messages A, B and a draft C it returns B.
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (!it->labelIDs.contains(QLatin1String("DRAFT")))
            return *it;
    }
    return std::nullopt;
}

std::optional<ComposeContext> ThreadDetail::composeContext(ComposeContext::Kind kind) const
{
    const std::optional<MessageDetail> source = lastNonDraftMessage();
    if (!source)
        return std::nullopt;
    ComposeContext c;
    c.kind = kind;
    c.account = m_thread.account;
    c.thread = m_thread;
    c.message = source;
    return c;
}

ComposeContext ThreadDetail::editDraftContext(const MessageDetail &draft) const
{
    ComposeContext c;
    c.kind = ComposeContext::Kind::draft;
    c.account = m_thread.account;
    c.thread = currentThread();
    c.message = draft;
    return c;
}

void ThreadDetail::toggleExpanded(const QString &messageID)
{
    // remove() returns false when the id was not in the set, which is the case where it must be
    // added.
    if (!m_expanded.remove(messageID))
        m_expanded.insert(messageID);
    emit expandedChanged();
}

void ThreadDetail::archive()
{
    startInBackground(
        m_store.modifyLabels(currentThread(), {}, { QStringLiteral("INBOX") }), QStringLiteral("archive"));
}

void ThreadDetail::trash()
{
    startInBackground(m_store.trashThread(currentThread()), QStringLiteral("trash"));
}
