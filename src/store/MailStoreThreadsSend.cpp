// Sending new mail, replies and drafts, and learning their recipients afterwards.
#include "MailStore.h"

#include "gmail/AddressList.h"
#include "gmail/ApiTypes.h"
#include "BackgroundTask.h"
#include "BuildMessage.h"
#include "ContactRules.h"
#include "model/Clock.h"
#include "gmail/GmailClient.h"
#include "gmail/MimeBuilder.h"
#include "StoreLog.h"


// Works in three stages: builds the raw message, sends it, then records its recipients. An
// exception from building or sending leaves the coroutine before the last stage, so recipients of
// a failed send are never learned.
QCoro::Task<void> MailStore::send(MIME::Outgoing message, QString account, std::optional<QString> threadID,
                                  std::optional<QString> draftID)
{
    const QPointer<MailStore> self(this);
    AuthService *const authService = &auth();
    const QByteArray raw = co_await buildMessageTask(message);
    if (!self)
        co_return;

    const GmailClient client(account, authService);
    // A given draft ID sends that draft with the fresh content; otherwise a new message goes out.
    // Both carry the thread ID, which may be empty.
    if (draftID) {
        APIDraftMeta meta;
        meta.id = draftID;
        meta.message = APIMessageMeta{threadID};
        co_await client.sendDraft(meta, raw);
    } else {
        const APIMessageMeta meta{threadID};
        co_await client.sendMessage(meta, raw);
    }
    if (!self)
        co_return;
    co_await self->recordRecipients(std::move(message), std::move(account), draftID.has_value());
}

QCoro::Task<void> MailStore::recordRecipients(MIME::Outgoing message, QString account, bool awaitReload)
{
    // Bcc stays private: it is never learned.
    const QList<MIME::Address> recipients = MIME::parseAddressList(message.to + QLatin1Char(',') + message.cc);
    const Date now = clock().now();
    QList<ContactSighting> sightings;
    sightings.reserve(recipients.size());
    for (const MIME::Address &a : recipients)
        sightings.append(ContactSighting{a.email.toLower(), a.name, 2.0, now});
    learnContacts(sightings);

    // After a draft, the caller resumes when the reload has ended; otherwise the reload runs
    // detached.
    if (awaitReload)
        co_await reloadAll(account);
    else
        startInBackground(reloadAll(account), QStringLiteral("reload after send"));
}
