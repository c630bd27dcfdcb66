// Opening a conversation: full fetch, parsing, bodies and inline images, marking read; and
// saving an attachment for preview.
#include "MailStore.h"

#include "gmail/ApiTypes.h"
#include "AttachmentSaveError.h"
#include "BackgroundTask.h"
#include "model/CacheFolder.h"
#include "gmail/ConcurrentMap.h"
#include "gmail/GmailClient.h"
#include "gmail/MimeReader.h"
#include "StoreLog.h"
#include "model/LabelIDs.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr qsizetype parallelMessages = 4;
constexpr qsizetype parallelImages = 4;
constexpr qsizetype maxInlineBytes = 3000000; // 2,999,999 is the largest inlined

bool carries(const APIMessage &m, const QString &label)
{
    return m.labelIds && m.labelIds->contains(label);
}

// Unread and draft messages, the last one and the last one that is not a draft (replies and
// forwards start from it, so its body must be there first).
QSet<QString> expandedOf(const QList<APIMessage> &messages)
{
    QSet<QString> expanded;
    for (const APIMessage &m : messages) {
        if (carries(m, LabelID::unread) || carries(m, LabelID::draft))
            expanded.insert(m.id);
    }
    if (!messages.isEmpty())
        expanded.insert(messages.last().id);
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!carries(*it, LabelID::draft)) {
            expanded.insert(it->id);
            break;
        }
    }
    return expanded;
}

// The sender chooses content ids and part types: an empty id would match every "cid:" of the
// body, and a type that is not a plain image/<subtype> token must not reach a data: URL.
bool inlinable(const QString &cid, const QString &mime)
{
    static const QRegularExpression imageType(QStringLiteral("^image/[a-z0-9][a-z0-9.+-]*$"));
    return !cid.isEmpty() && imageType.match(mime).hasMatch();
}

QString inlineFilename(const MIME::Parsed &parsed, const QString &cid, const QString &mime)
{
    for (const MIME::UnlistedPart &u : parsed.unlisted) {
        if (u.cid == cid)
            return u.part.filename;
    }
    const QStringList pieces = mime.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QStringLiteral("image.") + (pieces.isEmpty() ? QStringLiteral("png") : pieces.last());
}

QCoro::Task<std::optional<QByteArray>> fetchAttachment(GmailClient client, QString messageID, QString attachmentID)
{
    try {
        const QByteArray bytes = co_await client.attachment(messageID, attachmentID);
        co_return bytes;
    } catch (...) {
        qCDebug(storeLog).noquote() << "inline part not loaded:" << errorText(std::current_exception());
    }
    co_return std::nullopt;
}

// The payload reader is pure: it runs on a worker so that decoding large bodies never holds up
// the window. The copy of the message shares its strings.
QCoro::Task<MIME::Parsed> parseOffThread(const APIMessage &message)
{
    QFuture<MIME::Parsed> parsing = QtConcurrent::run([message] { return MIME::parse(message); });
    MIME::Parsed parsed = co_await parsing;
    co_return parsed;
}

// Holds the outcome of a load that runs on after its opener stops waiting.
struct OpenState
{
    QPromise<void> done;
    std::exception_ptr error;
};

QCoro::Task<void> runLoad(QPointer<MailStore> store, ThreadSummary thread, MailStore::MessagesUpdate onUpdate,
                          std::shared_ptr<OpenState> state)
{
    try {
        if (store)
            co_await store->loadThread(thread, onUpdate);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done.finish();
}

// The file write, off the GUI thread; captures values only and never throws. A link at either
// folder or at the file name could lead the write out of the attachments folder: refused. Once
// both folders are 0700 and the user's, only the user can place one.
std::optional<QString> writeAttachment(const QString &root, const QString &folder, const QString &file,
                                       const QByteArray &bytes)
{
    if (!makePrivateFolder(root) || !makePrivateFolder(folder))
        return QStringLiteral("the folder is a link, not the user's, or could not be created");
    if (QFileInfo(file).isSymLink())
        return QStringLiteral("a link stands at the file name");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return reason;
    }
    return std::nullopt;
}

// The atomic write first creates "<name>.XXXXXX" beside the file, so a name near the 255-byte
// limit of a path component is shortened further, keeping its extension.
QString roomForTemporary(const QString &name)
{
    constexpr qsizetype maxBytes = 240;
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > maxBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

// The worker's entry: captures values only and lets no exception cross the thread boundary.
std::optional<QString> writeAttachmentCaught(QString root, QString folder, QString file, QByteArray bytes)
{
    try {
        return writeAttachment(root, folder, file, bytes);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

struct InlineEntry
{
    QString cid;
    MIME::InlineImage image;
};

// The entries the body refers to, in their order; none when the search fails. Runs on a worker.
QList<InlineEntry> referencedImages(const QString &body, const QList<InlineEntry> &entries)
{
    QList<InlineEntry> referenced;
    try {
        for (const InlineEntry &e : entries) {
            if (body.contains(QStringLiteral("cid:") + e.cid))
                referenced.append(e);
        }
    } catch (...) {
        return {};
    }
    return referenced;
}

struct InlinedBody
{
    std::optional<QString> body; // absent when nothing was written
    QSet<QString> cids;
};

// The body with each fetched picture written in as a data: URL. Runs on a worker.
InlinedBody withImagesInlined(QString body, const QList<InlineEntry> &referenced, const QList<std::optional<QByteArray>> &bytes)
{
    InlinedBody out;
    try {
        for (qsizetype i = 0; i < referenced.size() && i < bytes.size(); ++i) {
            if (!bytes[i] || bytes[i]->size() >= maxInlineBytes)
                continue;
            const InlineEntry &e = referenced[i];
            body.replace(QStringLiteral("cid:") + e.cid,
                         QStringLiteral("data:") + e.image.mime + QStringLiteral(";base64,")
                             + QString::fromLatin1(bytes[i]->toBase64()));
            out.cids.insert(e.cid);
        }
        if (!out.cids.isEmpty())
            out.body = std::move(body);
    } catch (...) {
        return {}; // out of memory: the pictures stay out
    }
    return out;
}

// The per-message steps of opening a conversation touch no store state and never throw.
QCoro::Task<MessageDetail> loadMessageBody(APIMessage message, QString account, AuthService *auth)
{
    const MIME::Parsed parsed = co_await parseOffThread(message);
    MessageDetail detail = parsed.detail;
    const GmailClient client(account, auth);

    if (parsed.bodyAttachmentID) {
        // A body that does not load leaves what the parse found.
        const std::optional<QByteArray> bytes = co_await fetchAttachment(client, message.id, *parsed.bodyAttachmentID);
        if (bytes) {
            // Charset decoding of a large body runs on a worker too.
            QFuture<QString> decoding = QtConcurrent::run([raw = *bytes, type = parsed.bodyContentType] {
                try {
                    return MIME::decodeText(raw, type);
                } catch (...) {
                    return QString();
                }
            });
            detail.body = co_await decoding;
        }
    }

    QSet<QString> inlined;
    if (detail.isHTML && !parsed.inlineImages.isEmpty()) {
        QList<InlineEntry> entries;
        for (auto it = parsed.inlineImages.cbegin(); it != parsed.inlineImages.cend(); ++it) {
            if (inlinable(it.key(), it.value().mime))
                entries.append({it.key(), it.value()});
        }
        // Longest id first: replacing "cid:a" must not cut into "cid:ab".
        std::stable_sort(entries.begin(), entries.end(),
                         [](const InlineEntry &a, const InlineEntry &b) { return a.cid.size() > b.cid.size(); });
        // Searching and rewriting a large body take the GUI thread long: both run on a worker.
        QFuture<QList<InlineEntry>> finding = QtConcurrent::run(&referencedImages, detail.body, entries);
        const QList<InlineEntry> referenced = co_await finding;
        if (!referenced.isEmpty()) {
            detail.cidBody = detail.body;
            detail.inlineParts.clear();
            for (const InlineEntry &e : std::as_const(referenced)) {
                detail.inlineParts.append(InlinePart{
                    e.cid, AttachmentInfo{message.id, e.image.id, inlineFilename(parsed, e.cid, e.image.mime), e.image.mime, 0}});
            }
            const QString messageID = message.id;
            auto fetch = [client, messageID](const InlineEntry &e) {
                return fetchAttachment(client, messageID, e.image.id);
            };
            const auto images = co_await concurrentMap(referenced, parallelImages, std::move(fetch));
            QList<std::optional<QByteArray>> fetched;
            for (const auto &image : images)
                fetched.append(image ? *image : std::nullopt);
            QFuture<InlinedBody> writing = QtConcurrent::run(&withImagesInlined, detail.body, referenced, fetched);
            InlinedBody written = co_await writing;
            if (written.body) {
                detail.body = std::move(*written.body);
                inlined = std::move(written.cids);
            }
        }
    }
    detail.attachments = MIME::listUnreferencedInline(parsed, inlined);
    co_return detail;
}

QCoro::Task<MessageDetail> parseMessage(APIMessage message, QSet<QString> expanded, QString account,
                                        AuthService *auth)
{
    if (expanded.contains(message.id)) {
        MessageDetail loaded = co_await loadMessageBody(std::move(message), std::move(account), auth);
        co_return loaded;
    }
    const MIME::Parsed parsed = co_await parseOffThread(message);
    co_return parsed.detail;
}

QCoro::Task<std::optional<MessageDetail>> fillMessage(APIMessage message, QSet<QString> expanded,
                                                      QString account, AuthService *auth)
{
    if (expanded.contains(message.id))
        co_return std::nullopt;
    MessageDetail loaded = co_await loadMessageBody(std::move(message), std::move(account), auth);
    co_return loaded;
}

} // namespace

QCoro::Task<void> MailStore::openThread(ThreadSummary thread, MessagesUpdate onUpdate)
{
    auto state = std::make_shared<OpenState>();
    QFuture<void> done = state->done.future();
    state->done.start();
    startInBackground(runLoad(QPointer<MailStore>(this), std::move(thread), std::move(onUpdate), state),
                      QStringLiteral("open thread"));
    co_await done;
    if (state->error)
        std::rethrow_exception(state->error);
}

QCoro::Task<void> MailStore::loadThread(ThreadSummary thread, MessagesUpdate onUpdate)
{
    const QPointer<MailStore> self(this);
    const QList<MessageDetail> messages = co_await fetchThreadMessages(thread, onUpdate);
    if (!self)
        co_return;
    if (onUpdate)
        onUpdate(messages);
    // The cached row carries the optimistic read state; the fetched labels may lag behind it.
    const ThreadSummary current = self->thread(thread.id()).value_or(thread);
    if (current.labelIDs.contains(LabelID::unread)) {
        // Named lists: g++ 12 cannot keep a braced list's array alive across co_await.
        const QStringList add;
        const QStringList remove(LabelID::unread);
        co_await self->modifyLabels(current, add, remove);
    }
}

QCoro::Task<QList<MessageDetail>> MailStore::fetchThreadMessages(ThreadSummary thread, MessagesUpdate onUpdate)
{
    const QPointer<MailStore> self(this);
    AuthService *const authService = &auth();
    const QString account = thread.account;
    const GmailClient client(account, authService);
    const APIThread full = co_await client.threadFull(thread.threadID);

    QList<APIMessage> kept = full.messages;
    if (thread.messageID) {
        kept.removeIf([&](const APIMessage &m) { return m.id != *thread.messageID; });
    }
    const QSet<QString> expanded = expandedOf(kept);

    // Named transforms: g++ 12 destroys a closure built inside a co_await expression twice.
    auto parse = [expanded, account, authService](const APIMessage &m) {
        return parseMessage(m, expanded, account, authService);
    };
    const auto first = co_await concurrentMap(kept, parallelMessages, std::move(parse));
    QList<MessageDetail> list;
    list.reserve(first.size());
    for (const auto &d : first)
        list.append(d.value_or(MessageDetail{}));

    if (expanded.size() < kept.size()) {
        if (onUpdate && self)
            onUpdate(list);
        auto fill = [expanded, account, authService](const APIMessage &m) {
            return fillMessage(m, expanded, account, authService);
        };
        const auto second = co_await concurrentMap(kept, parallelMessages, std::move(fill));
        for (qsizetype i = 0; i < second.size(); ++i) {
            if (second[i] && *second[i])
                list[i] = std::move(**second[i]);
        }
    }
    co_return list;
}

QCoro::Task<QUrl> MailStore::downloadAttachment(AttachmentInfo info, QString account)
{
    const GmailClient client(account, &auth());
    const QByteArray bytes = co_await client.attachment(info.messageID, info.attachmentID);

    // One folder per message, so equal names of different messages do not collide.
    const QString root = attachmentsDirectory();
    const QString folder = root + QLatin1Char('/') + safeFilename(info.messageID);
    const QString file = folder + QLatin1Char('/') + roomForTemporary(safeFilename(info.filename));
    QFuture<std::optional<QString>> writing = QtConcurrent::run(&writeAttachmentCaught, root, folder, file, bytes);
    const std::optional<QString> failure = co_await writing;
    if (failure)
        throw AttachmentSaveError(safeFilename(info.filename), *failure);
    co_return QUrl::fromLocalFile(file);
}
