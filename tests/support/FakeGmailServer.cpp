/*
 * Answers Gmail REST calls out of in-memory mailboxes and records requests that the API
 * description does not declare. handle() gates a request by declared shape, bearer token and path
 * prefix, then picks the token's mailbox and passes the path segments to serveMailbox(), which is
 * one routing table. audit() repeats the declaration check from the requestReceived signal,
 * because scripted answers bypass handle(). The mailboxes are the shared state: modify, trash and
 * untrash write them, lists and gets read them. Successful JSON built from a mailbox passes
 * through the "fields" mask; raw records and errors do not.
 */
#include "FakeGmailServer.h"

#include "GmailFieldMask.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

namespace {
const QString restPrefix = QStringLiteral("/gmail/v1/users/me/");
}

// labels and sendAs are bound as references into the default mailbox, so a test that edits them
// edits what is served. Pointing m_mailbox at another object later would leave both referring to
// the old one.
FakeGmailServer::FakeGmailServer(QObject *parent) : FakeHttpServer(parent), labels(m_mailbox->labels), sendAs(m_mailbox->sendAs)
{
    m_discovery = GmailDiscovery::load(&m_discoveryProblem);
    if (!m_discovery)
        qWarning().noquote() << "FakeGmailServer:" << m_discoveryProblem;
    // Every request is audited, scripted ones included.
    connect(this, &FakeHttpServer::requestReceived, this, [this](const Request &r) { audit(r); });
}

QString FakeGmailServer::restPath(const QString &relative)
{
    return restPrefix + relative;
}

// request.path is already percent-decoded, so an encoded slash inside an id would read as a
// segment break there. The raw target keeps "messages/a%2Fb" at two segments; only the query is
// cut off.
QString FakeGmailServer::rawPath(const Request &request)
{
    const qsizetype q = request.target.indexOf('?');
    return QString::fromLatin1(q < 0 ? request.target : request.target.left(q));
}

void FakeGmailServer::audit(const Request &request)
{
    // The batch path is exempt here and in handle(). The two conditions have to stay alike, or a
    // request could be refused without being recorded.
    if (!m_discovery || request.path == QLatin1String("/batch/gmail/v1"))
        return;
    QStringList names;
    for (const auto &item : request.query)
        names.append(item.first);
    const QString problem = m_discovery->check(request.method, rawPath(request), names);
    if (!problem.isEmpty()) {
        const QString text = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(request.method), QString::fromLatin1(request.target), problem);
        qWarning().noquote() << "FakeGmailServer refused a request the Gmail API does not declare:" << text;
        // dispatch() emits the signal before it starts the answer, so the violation is in the list
        // by the time a client sees the 400.
        m_violations.append(text);
    }
}

FakeHttpServer::Answer FakeGmailServer::error(int status, const QString &message, const QString &reason)
{
    return Answer::json(status, QJsonObject {{"error", QJsonObject {{"code", status}, {"message", message},
                                                                    {"errors", QJsonArray {QJsonObject {{"reason", reason}, {"message", message}}}}}}});
}

void FakeGmailServer::addAccount(const QString &token, std::shared_ptr<FakeMailbox> mailbox)
{
    m_accounts.insert(token, std::move(mailbox));
}

// An unknown token is no error here, it gets the default mailbox; refusing tokens is left to
// handle() and acceptedTokens.
FakeMailbox &FakeGmailServer::mailboxFor(const QString &token)
{
    const auto it = m_accounts.constFind(token);
    return it == m_accounts.cend() ? *m_mailbox : **it;
}

void FakeGmailServer::fillSample()
{
    FakeMailbox &box = *m_mailbox;
    const auto message = [&box](const QString &id, const QString &subject, qint64 date) {
        FakeMailbox::Message m;
        m.id = id;
        m.labelIds = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
        m.internalDate = date;
        m.headers = {FakeMailbox::Header {QStringLiteral("From"), QStringLiteral("Grace <grace@example.com>")},
                     FakeMailbox::Header {QStringLiteral("To"), box.email()}, FakeMailbox::Header {QStringLiteral("Subject"), subject}};
        m.text = QStringLiteral("hello");
        m.snippet = subject;
        return m;
    };
    box.addThread({message(QStringLiteral("m1"), QStringLiteral("First"), 1767225600000)}, QStringLiteral("t1"));
    box.addThread({message(QStringLiteral("m2"), QStringLiteral("Second"), 1767225660000)}, QStringLiteral("t2"));
    // This replaces the whole array, so it has to come before addLabel(), or Projects would be
    // lost. The array object itself stays in place, which keeps the labels reference valid.
    box.labels = QJsonArray {QJsonObject {{"id", "INBOX"}, {"name", "INBOX"}, {"type", "system"}}};
    box.addLabel(QStringLiteral("Projects"));
    box.addSendAs(box.email(), QStringLiteral("Ada"), QString(), true);
}

namespace {

// Absent and null count as an empty list; another non-array value clears *ok. The flag is never
// set to true here, so one variable that starts out true can collect the verdict over several
// calls.
QJsonArray idArray(const QJsonValue &v, bool *ok)
{
    if (!v.isUndefined() && !v.isNull() && !v.isArray())
        *ok = false;
    return v.toArray();
}

QStringList strings(const QJsonArray &a)
{
    QStringList out;
    // An element that is not a string becomes an empty string instead of being skipped, so the
    // later label or id lookup still judges it.
    for (const QJsonValue &v : a)
        out.append(v.toString());
    return out;
}

} // namespace

FakeHttpServer::Answer FakeGmailServer::serveMailbox(FakeMailbox &box, const Request &request, const QStringList &parts)
{
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const QString notFound = QStringLiteral("Requested entity was not found.");
    const auto ok = [&](const QJsonObject &record) {
        QString problem;
        const QJsonValue cut = GmailFieldMask::apply(record, request.queryItem(QStringLiteral("fields")), &problem);
        if (!problem.isEmpty())
            return error(400, problem, QStringLiteral("invalidParameter"));
        return Answer::json(200, cut);
    };
    // An absent format means full. False tells the caller to answer 400, and *out is then left
    // unset.
    const auto format = [&](FakeMailbox::Format *out) {
        const QString f = request.queryItem(QStringLiteral("format"));
        if (f.isEmpty() || f == u"full")
            *out = FakeMailbox::Format::Full;
        else if (f == u"metadata")
            *out = FakeMailbox::Format::Metadata;
        else if (f == u"minimal")
            *out = FakeMailbox::Format::Minimal;
        else
            return false; // raw is not served
        return true;
    };
    // The modify body: both lists optional, every id a known label.
    const auto labelChange = [&](QStringList *add, QStringList *remove, QStringList *ids) -> std::optional<Answer> {
        // nullopt means the body passed and the lists are filled; an Answer is the refusal to
        // send. Nothing in the mailbox changes here, so callers can validate everything before the
        // first modification.
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, QStringLiteral("Invalid JSON payload received."), QStringLiteral("badRequest"));
        const QJsonObject body = doc.object();
        bool shaped = true;
        *add = strings(idArray(body.value(u"addLabelIds"), &shaped));
        *remove = strings(idArray(body.value(u"removeLabelIds"), &shaped));
        if (ids)
            *ids = strings(idArray(body.value(u"ids"), &shaped));
        if (!shaped)
            return error(400, QStringLiteral("Invalid JSON payload received."), QStringLiteral("badRequest"));
        for (const QString &l : *add + *remove) {
            if (!box.knowsLabel(l))
                return error(400, QStringLiteral("Invalid label: %1").arg(l), QStringLiteral("invalidArgument"));
        }
        return std::nullopt;
    };

    if (get && parts == QStringList {"labels"})
        return ok(QJsonObject {{"labels", box.labels}});
    if (get && parts.size() == 2 && parts[0] == u"labels") {
        const QJsonObject label = box.labelJson(parts[1], true);
        return label.isEmpty() ? error(404, notFound, QStringLiteral("notFound")) : ok(label);
    }
    if (get && parts == QStringList {"settings", "sendAs"})
        return ok(QJsonObject {{"sendAs", box.sendAs}});
    // Drafts are the messages labelled DRAFT; a draft's id is "r-" and its message id.
    if (get && parts == QStringList {"drafts"}) {
        FakeMailbox::Search search;
        search.labelIds = {QStringLiteral("DRAFT")};
        // A missing, zero, negative or non-numeric maxResults gives 100, and 700 is capped to 500.
        // Unlike in the thread and message lists below, none of these is refused.
        const int asked = request.queryItem(QStringLiteral("maxResults")).toInt();
        const int max = asked > 0 ? std::min(asked, 500) : 100;
        const FakeMailbox::Page page = box.searchMessages(search, max, request.queryItem(QStringLiteral("pageToken")));
        if (page.badToken)
            return error(400, QStringLiteral("Invalid pageToken"), QStringLiteral("invalidArgument"));
        QJsonArray drafts;
        for (const QString &id : page.ids)
            drafts.append(QJsonObject {{"id", QStringLiteral("r-") + id},
                                       {"message", QJsonObject {{"id", id}, {"threadId", box.message(id)->threadId}}}});
        QJsonObject answer {{"resultSizeEstimate", page.resultSizeEstimate}};
        // An empty result has no drafts key at all, and without a further page there is no
        // nextPageToken key either.
        if (!drafts.isEmpty())
            answer.insert("drafts", drafts);
        if (!page.nextPageToken.isEmpty())
            answer.insert("nextPageToken", page.nextPageToken);
        return ok(answer);
    }

    if (get && parts.size() == 1 && (parts[0] == u"threads" || parts[0] == u"messages")) {
        const bool isThreads = parts[0] == u"threads";
        // Absent or 0 gives 100 and 700 gives 500, while "-1" and "abc" are answered 400.
        int max = 100;
        if (request.hasQueryItem(QStringLiteral("maxResults"))) {
            bool number = false;
            max = request.queryItem(QStringLiteral("maxResults")).toInt(&number);
            if (!number || max < 0)
                return error(400, QStringLiteral("Invalid maxResults"), QStringLiteral("invalidArgument"));
            max = max == 0 ? 100 : std::min(max, 500);
        }
        FakeMailbox::Search search;
        search.q = request.queryItem(QStringLiteral("q"));
        search.labelIds = request.queryItems(QStringLiteral("labelIds"));
        search.includeSpamTrash = request.queryItem(QStringLiteral("includeSpamTrash")) == u"true";
        const QString token = request.queryItem(QStringLiteral("pageToken"));
        const FakeMailbox::Page page = isThreads ? box.searchThreads(search, max, token) : box.searchMessages(search, max, token);
        // A search with problems is still answered with the ids the mailbox returned; the
        // violation list is where a test learns that the result cannot be relied on.
        for (const QString &p : page.problems) {
            qWarning().noquote() << "FakeGmailServer:" << p;
            m_violations.append(p);
        }
        if (page.badToken)
            return error(400, QStringLiteral("Invalid pageToken"), QStringLiteral("invalidArgument"));
        QJsonArray list;
        for (const QString &id : page.ids) {
            if (isThreads)
                list.append(box.threadListEntry(id));
            else
                list.append(QJsonObject {{"id", id}, {"threadId", box.message(id)->threadId}});
        }
        QJsonObject answer {{"resultSizeEstimate", page.resultSizeEstimate}};
        if (!list.isEmpty())
            answer.insert(parts[0], list);
        if (!page.nextPageToken.isEmpty())
            answer.insert("nextPageToken", page.nextPageToken);
        return ok(answer);
    }

    if (post && parts == QStringList {"messages", "batchModify"}) {
        QStringList add, remove, ids;
        if (auto bad = labelChange(&add, &remove, &ids))
            return *bad;
        // Every id is looked up before the first change, so one unknown id leaves the mailbox as
        // it was. An empty id list passes and changes nothing.
        for (const QString &id : ids) {
            if (!box.message(id))
                return error(400, QStringLiteral("Invalid id value"), QStringLiteral("invalidArgument"));
        }
        for (const QString &id : ids)
            box.modifyMessage(id, add, remove);
        return Answer::empty(204);
    }

    if (parts.size() >= 2 && (parts[0] == u"threads" || parts[0] == u"messages")) {
        const bool isThreads = parts[0] == u"threads";
        const QString &id = parts[1];
        if (get && parts.size() == 2) {
            const QMap<QString, QJsonObject> &raw = isThreads ? threads : messages;
            // Raw records win over a mailbox record with the same id. They return before format
            // and mask are read, so a malformed record reaches the client unaltered.
            if (raw.contains(id))
                return Answer::json(200, raw.value(id));
            FakeMailbox::Format f;
            if (!format(&f))
                return error(400, QStringLiteral("Unsupported format"), QStringLiteral("invalidArgument"));
            const QStringList headers = request.queryItems(QStringLiteral("metadataHeaders"));
            const QJsonObject record = isThreads ? box.threadJson(id, f, headers) : box.messageJson(id, f, headers);
            return record.isEmpty() ? error(404, notFound, QStringLiteral("notFound")) : ok(record);
        }
        if (get && !isThreads && parts.size() == 4 && parts[2] == u"attachments") {
            const auto data = box.attachmentData(id, parts[3]);
            if (!data)
                return error(404, notFound, QStringLiteral("notFound"));
            // size counts the decoded bytes and data is base64url without padding: a one-byte
            // attachment "a" gives size 1 and data "YQ".
            return ok(QJsonObject {{"size", int(data->size())},
                                   {"data", QString::fromLatin1(data->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}});
        }
        if (post && parts.size() == 3) {
            const QString &verb = parts[2];
            // Looked up early but judged late: a modify with a bad body or label gets 400, and an
            // unknown verb its own 404, before a missing id is reported.
            const bool known = isThreads ? box.thread(id) != nullptr : box.message(id) != nullptr;
            QStringList add, remove;
            if (verb == u"modify") {
                if (auto bad = labelChange(&add, &remove, nullptr))
                    return *bad;
            }
            if (verb != u"modify" && verb != u"trash" && verb != u"untrash")
                return error(404, QStringLiteral("Not Found"), QStringLiteral("notFound"));
            if (!known)
                return error(404, notFound, QStringLiteral("notFound"));
            if (verb == u"modify")
                isThreads ? box.modifyThread(id, add, remove) : box.modifyMessage(id, add, remove);
            else if (verb == u"trash")
                isThreads ? box.trashThread(id) : box.trashMessage(id);
            else
                isThreads ? box.untrashThread(id) : box.untrashMessage(id);
            const auto minimal = FakeMailbox::Format::Minimal;
            return ok(isThreads ? box.threadJson(id, minimal) : box.messageJson(id, minimal));
        }
    }
    // A GET on drafts/r-m1, for example, matches no block above and ends here.
    return error(404, notFound, QStringLiteral("notFound"));
}

// The order decides which error wins: an undeclared request gets 400 even without a token, and a
// bad token gets 401 before the path prefix is looked at. dispatch() comes here only when no
// scripted answer is queued.
FakeHttpServer::Answer FakeGmailServer::handle(const Request &request)
{
    if (m_discovery && request.path != QLatin1String("/batch/gmail/v1")) {
        QStringList names;
        for (const auto &item : request.query)
            names.append(item.first);
        const QString problem = m_discovery->check(request.method, rawPath(request), names);
        if (!problem.isEmpty())
            return error(400, QStringLiteral("Undeclared request: ") + problem, QStringLiteral("badRequest"));
    }

    const QByteArray auth = request.header("Authorization");
    // Seven is the length of "Bearer ", which is matched case-sensitively. Another scheme leaves
    // the token empty, and an empty token is refused even when acceptedTokens is empty and lets
    // every other token in.
    const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
    if (token.isEmpty() || (!acceptedTokens.isEmpty() && !acceptedTokens.contains(token)))
        return error(401, QStringLiteral("Request had invalid authentication credentials."), QStringLiteral("authError"));

    if (!request.path.startsWith(restPrefix))
        return error(404, QStringLiteral("Not Found"), QStringLiteral("notFound"));
    // "/gmail/v1/users/me/messages/m1/modify" becomes {"messages", "m1", "modify"}.
    return serveMailbox(mailboxFor(token), request, request.path.mid(restPrefix.size()).split(u'/'));
}
