// The Gmail calls of the compose window: draft lookup, draft save and carried attachments.
#include "MailStore.h"

#include "gmail/ApiTypes.h"
#include "gmail/GmailClient.h"

QCoro::Task<std::optional<QString>> MailStore::findDraftID(QString account, QString messageID)
{
    // A coroutine local, so the client stays alive in the frame until the awaited answer has
    // arrived.
    const GmailClient client(account, &auth());
    co_return co_await client.findDraftID(std::move(messageID));
}

QCoro::Task<QString> MailStore::saveDraft(
    QString account, std::optional<QString> draftID, std::optional<QString> threadID, QByteArray raw)
{
    const GmailClient client(account, &auth());
    APIDraftMeta meta;
    // Copied rather than moved, because the same ID is still needed as the first argument of the
    // call below.
    meta.id = draftID;
    meta.message = APIMessageMeta { std::move(threadID) };
    co_return co_await client.saveDraft(std::move(draftID), std::move(meta), std::move(raw));
}

// The strings come in by value: a reference to a caller's temporary could dangle once the
// coroutine suspends.
QCoro::Task<QByteArray> MailStore::attachment(QString account, QString messageID, QString attachmentID)
{
    const GmailClient client(account, &auth());
    co_return co_await client.attachment(std::move(messageID), std::move(attachmentID));
}
