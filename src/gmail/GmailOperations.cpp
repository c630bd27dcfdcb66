// Every Gmail REST operation the client uses, each one request (or one batch run) on GmailClient.
#include "GmailClient.h"

#include "model/Json.h"
#include "GmailLog.h"
#include "model/LabelIDs.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Values for the "fields" parameter: the answer holds only what a mask names, so a field newly
// read by a decoder must be added here too. Without nextPageToken in a listing mask, every page
// would look like the last one.
const QString threadListingMask = QStringLiteral("threads(id,historyId),nextPageToken");
const QString messageListingMask = QStringLiteral("messages/id,nextPageToken");
const QString threadMetadataMask = QStringLiteral("id,historyId,messages(id,threadId,labelIds,snippet,internalDate,payload/headers)");
const QString messageMetadataMask = QStringLiteral("id,threadId,labelIds,snippet,internalDate,payload/headers");
const QString labelCountMask = QStringLiteral("id,name,threadsUnread");
const QString draftPageSize = QStringLiteral("500");

using Query = GmailClient::Query;
using BatchItem = GmailClient::BatchItem;

// "ALL" and an absent label both mean no label filter, so neither adds an item.
void addLabelItems(Query &query, const std::optional<QString> &label)
{
    if (label && *label != QLatin1String("ALL"))
        query.append({QStringLiteral("labelIds"), *label});
    // Gmail leaves spam and trash out of listings unless told otherwise, so these two labels need
    // the extra item or the listing would come back empty.
    if (label && (*label == LabelID::spam || *label == LabelID::trash))
        query.append({QStringLiteral("includeSpamTrash"), QStringLiteral("true")});
}

// The helpers ending in With take the client by value: the coroutine frame owns its copy and can
// outlive the GmailClient the public method was called on.
QCoro::Task<APIThreadList> listThreadsWith(GmailClient client, Query query)
{
    co_return co_await client.request<APIThreadList>("GET", QStringLiteral("threads"), std::move(query));
}

QCoro::Task<GmailClient::MessagePage> listMessagesWith(GmailClient client, Query query)
{
    const auto answer = co_await client.request<APIMessageListAnswer>("GET", QStringLiteral("messages"), std::move(query));
    GmailClient::MessagePage page;
    for (const APIMessageRef &ref : answer.messages)
        page.ids.append(ref.id);
    // An absent token tells the caller that this was the last page.
    page.nextPageToken = answer.nextPageToken;
    co_return page;
}

// Reads one page and drops its page token, so a label with more messages than that yields only the
// first ids. The label is sent as given, without the special cases of addLabelItems.
QCoro::Task<QStringList> messageIDsWith(GmailClient client, QString label, int max)
{
    const Query query {{QStringLiteral("labelIds"), label}, {QStringLiteral("maxResults"), QString::number(max)}};
    const auto answer = co_await client.request<APIMessageListAnswer>("GET", QStringLiteral("messages"), query);
    QStringList ids;
    for (const APIMessageRef &ref : answer.messages)
        ids.append(ref.id);
    co_return ids;
}

namespace {

// perform returns raw bytes, so the rule of requestJson that an empty answer reads as {} is
// repeated here for the answers decoded off the thread.
QJsonValue parseAnswer(const QByteArray &body)
{
    return Json::parse(body.isEmpty() ? QByteArrayLiteral("{}") : body);
}

// A plain function that touches only its argument, so getDecodedOffThread can take its address and
// run it on a worker.
APIThread decodeThreadAnswer(const QByteArray &body)
{
    return APIThread::fromJson(parseAnswer(body));
}

QByteArray decodeAttachmentAnswer(const QByteArray &body)
{
    const APIDataAnswer answer = APIDataAnswer::fromJson(parseAnswer(body));
    const std::optional<QByteArray> decoded = decodeGmailBase64(answer.data);
    // Empty bytes would pass for an empty file; a broken answer must not.
    if (!decoded)
        throw DecodingError(QStringLiteral("data"), QStringLiteral("attachment data is not base64url"));
    return *decoded;
}

// The outcome of a decode, passed between threads as data. Exactly one member is set: value on
// success, error when decoding threw.
template<class T>
struct Decoded
{
    std::optional<T> value;
    std::exception_ptr error;
};

// GETs `path` and reads the answer on a worker: the JSON of a conversation with a large inline
// body, or of a large attachment, and its base64 take the GUI thread seconds (30 MB). The error
// keeps its type across.
template<class T>
QCoro::Task<T> getDecodedOffThread(GmailClient client, QString path, Query query, T (*decode)(const QByteArray &))
{
    GmailClient::Prepared prepared = client.prepare("GET", path, query);
    const GmailClient::Answer answer = co_await client.perform(std::move(prepared));
    // The lambda holds its own copy of the body, which shares the bytes instead of duplicating
    // them, and a function pointer. It refers to nothing in the coroutine frame, so the worker
    // stays valid even if the task is destroyed meanwhile.
    QFuture<Decoded<T>> decoding = QtConcurrent::run([body = answer.body, decode]() -> Decoded<T> {
        try {
            return { decode(body), nullptr };
        } catch (...) {
            return { std::nullopt, std::current_exception() };
        }
    });
    Decoded<T> decoded = co_await decoding;
    // Rethrowing on the awaiting side lets the caller catch a DecodingError at its co_await, just
    // as if no worker were involved.
    if (decoded.error)
        std::rethrow_exception(decoded.error);
    // No error means that value is set, so the dereference is valid.
    T value = std::move(*decoded.value);
    co_return value;
}

} // namespace

QCoro::Task<APIThread> threadWith(GmailClient client, QString id, Query query)
{
    // pathSegment has to run inside the coroutine: its InvalidIdError is then stored in the task
    // and appears at the co_await. In threadMetadata or threadFull it would be thrown by the call
    // itself.
    const QString path = QStringLiteral("threads/") + GmailClient::pathSegment(id);
    co_return co_await getDecodedOffThread<APIThread>(std::move(client), path, std::move(query), &decodeThreadAnswer);
}

QCoro::Task<QByteArray> attachmentWith(GmailClient client, QString messageID, QString attachmentID)
{
    // Both ids go into one arg call, which replaces the markers in a single pass. An id "a/b" is
    // encoded as "a%2Fb", and with chained arg calls its "%2" would be taken for the second
    // marker.
    const QString path = QStringLiteral("messages/%1/attachments/%2")
                             .arg(GmailClient::pathSegment(messageID), GmailClient::pathSegment(attachmentID));
    Query none; // named: g++ 12 mishandles a braced temporary inside co_await
    co_return co_await getDecodedOffThread<QByteArray>(std::move(client), path, std::move(none), &decodeAttachmentAnswer);
}

// POST without reading the answer: any 2xx is success.
QCoro::Task<void> postWith(GmailClient client, QString kind, QString id, QString action, std::optional<QJsonValue> body)
{
    // Gives paths such as messages/<id>/trash. The send core does not repeat a POST after a
    // network failure, so a TransportError leaves open whether the change was made.
    GmailClient::Prepared prepared = client.prepare("POST", kind + u'/' + GmailClient::pathSegment(id) + u'/' + action);
    std::optional<QByteArray> bytes;
    // Without a body neither a Content-Type nor any bytes are set, as for the trash actions.
    if (body) {
        prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        bytes = Json::compact(*body);
    }
    co_await client.perform(std::move(prepared), std::move(bytes));
}

// Additions and removals travel in one request, so a move between labels needs no second call.
QCoro::Task<void> modifyWith(GmailClient client, QString kind, QString id, QStringList add, QStringList remove)
{
    const APILabelChange change {std::move(add), std::move(remove)};
    co_await postWith(std::move(client), std::move(kind), std::move(id), QStringLiteral("modify"), QJsonValue(change.toJson()));
}

// Compares the id of each draft's message, page by page, and returns the id of the draft itself,
// which is a different one. If the pages hand out the tokens A, B and A again, the third page is
// still searched before the loop stops.
QCoro::Task<std::optional<QString>> findDraftIDWith(GmailClient client, QString messageID)
{
    Query query {{QStringLiteral("maxResults"), draftPageSize}};
    QSet<QString> tokensSeen;
    for (;;) {
        const auto page = co_await client.request<APIDraftListAnswer>("GET", QStringLiteral("drafts"), query);
        for (const APIDraftRef &draft : page.drafts) {
            if (draft.message.id == messageID)
                co_return draft.id;
        }
        if (!page.nextPageToken)
            co_return std::nullopt;
        // A token handed out twice would page in a circle.
        if (tokensSeen.contains(*page.nextPageToken)) {
            qCDebug(lcGmail) << "draft listing repeated a page token; stopping";
            co_return std::nullopt;
        }
        tokensSeen.insert(*page.nextPageToken);
        // The query is rebuilt instead of extended, since an appended item would leave the
        // previous pageToken in it.
        query = {{QStringLiteral("maxResults"), draftPageSize}, {QStringLiteral("pageToken"), *page.nextPageToken}};
    }
}

QCoro::Task<QList<APILabel>> labelsWith(GmailClient client)
{
    co_return (co_await client.request<APILabelsAnswer>("GET", QStringLiteral("labels"))).labels;
}

QCoro::Task<QList<APISendAs>> sendAsWith(GmailClient client)
{
    co_return (co_await client.request<APISendAsAnswer>("GET", QStringLiteral("settings/sendAs"))).sendAs;
}

// One batch item per usable id; an id that cannot be a path segment keeps its slot absent.
template<class T>
QCoro::Task<QList<std::optional<T>>> batchByIds(GmailClient client, QStringList ids, QString prefix, Query query,
                                                GmailClient::BatchFailure failure = nullptr)
{
    QList<BatchItem> items;
    // Runs parallel to items: positions[j] is the index in ids of items[j]. For the ids "a", ""
    // and "b" there are two items with positions 0 and 2, and slot 1 of the results stays absent.
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        try {
            // pathSegment throws before anything is appended, so the two lists stay in step and
            // one bad id does not stop the others.
            items.append({prefix + GmailClient::pathSegment(ids.at(i)), query});
            positions.append(i);
        } catch (const std::exception &) {
        }
    }
    QList<std::optional<T>> results(ids.size());
    // With no usable id nothing is sent and failure is left untouched, so an empty failure does
    // not prove that an item came back.
    if (items.isEmpty())
        co_return results;
    const QList<std::optional<T>> fetched = co_await client.batchGet<T>(std::move(items), std::move(failure));
    // Relies on batchGet returning one slot per item in the order given; an item that could not be
    // fetched is copied as absent.
    for (qsizetype j = 0; j < positions.size(); ++j)
        results[positions.at(j)] = fetched.at(j);
    co_return results;
}

} // namespace

GmailClient::Query GmailClient::metadataQuery(const QStringList &headers, const QString &fields)
{
    // A Query is a list, not a map, so names may repeat: the headers From and To give
    // format=metadata&metadataHeaders=From&metadataHeaders=To, followed by the fields item.
    Query query {{QStringLiteral("format"), QStringLiteral("metadata")}};
    for (const QString &header : headers)
        query.append({QStringLiteral("metadataHeaders"), header});
    query.append({QStringLiteral("fields"), fields});
    return query;
}

const GmailClient::Query &GmailClient::threadMetadataQuery()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Single and batched fetches share it and therefore ask for the same headers and
    // fields.
    static const Query query = metadataQuery({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("To"), QStringLiteral("Cc")},
                                             threadMetadataMask);
    return query;
}

// Builds the query at once and leaves only the sending to the coroutine. Absent arguments add no
// item: listThreads(50) sends just maxResults=50 and the fields mask.
QCoro::Task<APIThreadList> GmailClient::listThreads(int max, std::optional<QString> query, std::optional<QString> label,
                                                    std::optional<QString> pageToken) const
{
    Query items {{QStringLiteral("maxResults"), QString::number(max)}};
    if (query)
        items.append({QStringLiteral("q"), *query});
    addLabelItems(items, label);
    if (pageToken)
        items.append({QStringLiteral("pageToken"), *pageToken});
    items.append({QStringLiteral("fields"), threadListingMask});
    return listThreadsWith(*this, std::move(items));
}

QCoro::Task<GmailClient::MessagePage> GmailClient::listMessages(int max, std::optional<QString> query,
                                                                std::optional<QString> label,
                                                                std::optional<QString> pageToken) const
{
    Query items {{QStringLiteral("maxResults"), QString::number(max)}};
    addLabelItems(items, label);
    if (query)
        items.append({QStringLiteral("q"), *query});
    if (pageToken)
        items.append({QStringLiteral("pageToken"), *pageToken});
    // The mask asks for ids alone; everything else about a message has to be fetched separately,
    // for example with messagesMetadata.
    items.append({QStringLiteral("fields"), messageListingMask});
    return listMessagesWith(*this, std::move(items));
}

QCoro::Task<QStringList> GmailClient::messageIDs(QString label, int max) const
{
    return messageIDsWith(*this, std::move(label), max);
}

QCoro::Task<APIThread> GmailClient::threadMetadata(QString id) const
{
    return threadWith(*this, std::move(id), threadMetadataQuery());
}

QCoro::Task<APIThread> GmailClient::threadFull(QString id) const
{
    // No fields mask here, so the answer includes the message bodies and can be large, which is
    // why threadWith decodes on a worker.
    return threadWith(*this, std::move(id), {{QStringLiteral("format"), QStringLiteral("full")}});
}

QCoro::Task<QByteArray> GmailClient::attachment(QString messageID, QString attachmentID) const
{
    return attachmentWith(*this, std::move(messageID), std::move(attachmentID));
}

QCoro::Task<void> GmailClient::modifyMessage(QString id, QStringList add, QStringList remove) const
{
    return modifyWith(*this, QStringLiteral("messages"), std::move(id), std::move(add), std::move(remove));
}

QCoro::Task<void> GmailClient::modifyThread(QString id, QStringList add, QStringList remove) const
{
    return modifyWith(*this, QStringLiteral("threads"), std::move(id), std::move(add), std::move(remove));
}

QCoro::Task<void> GmailClient::trashMessage(QString id) const
{
    return postWith(*this, QStringLiteral("messages"), std::move(id), QStringLiteral("trash"), std::nullopt);
}

QCoro::Task<void> GmailClient::trashThread(QString id) const
{
    return postWith(*this, QStringLiteral("threads"), std::move(id), QStringLiteral("trash"), std::nullopt);
}

QCoro::Task<std::optional<QString>> GmailClient::findDraftID(QString messageID) const
{
    return findDraftIDWith(*this, std::move(messageID));
}

QCoro::Task<QList<APILabel>> GmailClient::labels() const
{
    return labelsWith(*this);
}

QCoro::Task<QList<APISendAs>> GmailClient::sendAsList() const
{
    return sendAsWith(*this);
}

// The caller keeps its own copy of the failure pointer and reads it after the co_await, because
// the returned list shows only which slots are absent, not why.
QCoro::Task<QList<std::optional<APIThread>>> GmailClient::threadsMetadata(QStringList ids, BatchFailure failure) const
{
    return batchByIds<APIThread>(*this, std::move(ids), QStringLiteral("threads/"), threadMetadataQuery(), std::move(failure));
}

QCoro::Task<QList<std::optional<APIMessage>>> GmailClient::messagesMetadata(QStringList ids, QStringList headers,
                                                                           BatchFailure failure) const
{
    // One query serves the whole batch, so every message is asked for the same headers.
    return batchByIds<APIMessage>(*this, std::move(ids), QStringLiteral("messages/"), metadataQuery(headers, messageMetadataMask),
                                  std::move(failure));
}

// Passes no failure holder, so a caller cannot learn why a count is absent. The mask limits each
// label to its id, name and number of unread threads.
QCoro::Task<QList<std::optional<APILabel>>> GmailClient::labelCounts(QStringList ids) const
{
    return batchByIds<APILabel>(*this, std::move(ids), QStringLiteral("labels/"),
                                {{QStringLiteral("fields"), labelCountMask}});
}
