/*
 * Sends real HTTP requests to a FakeGmailServer and checks its JSON for search, paging, label
 * counts, message formats, errors and account separation. Before each test init() builds a server,
 * a client and six threads, ta to tf, whose ages and labels decide many expected values below, so
 * changing one can shift several tests. Requests go through send(), which waits and returns
 * status, body and parsed object, while box() reaches the same mailbox directly for setup and
 * cross-checks. After each test cleanup() compares the server's recorded violations with
 * expectViolations. Larger generated mailboxes are registered under their own tokens.
 */
#include "support/FakeGmailServer.h"
#include "support/FakeMailbox.h"
#include "support/SampleMailboxes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <limits>

namespace {

using Header = FakeMailbox::Header;
using Query = QList<QPair<QString, QString>>;

// A fixed clock, handed to the mailbox in init(). Ages such as newer_than:2d are measured from it,
// so the results do not depend on the day the tests run.
const QDateTime now(QDate(2026, 5, 8), QTime(12, 0), Qt::UTC);
// 9 + 3000 + 2 = 3011 bytes. The last two are not valid UTF-8, so a detour through text would
// damage them. The explicit length keeps the literal exact.
const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(3000, 'x') + QByteArray("\xff\xfe", 2);
const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");

// Milliseconds since the epoch, the form internalDate takes. The 64-bit cast matters: 41 days are
// 984 hours or 3,542,400,000 ms, more than a 32-bit int holds.
qint64 hoursAgo(double h)
{
    return now.toMSecsSinceEpoch() - qint64(h * 3600000);
}

// Builds a plain-text message; callers add HTML, attachments or flags before handing it to
// addThread(). No Date or Content-Type is set here, although the served headers must contain both.
// An empty id leaves it to the mailbox to assign one.
FakeMailbox::Message message(const QString &id, const QString &from, const QString &subject, const QString &text, qint64 date,
                             const QStringList &labels)
{
    FakeMailbox::Message m;
    m.id = id;
    m.headers = {Header {"From", from}, Header {"To", "ada@example.com"}, Header {"Subject", subject},
                 Header {"Message-ID", "<" + id + "@example.com>"}};
    m.text = text;
    m.internalDate = date;
    m.labelIds = labels;
    return m;
}

// Keeps the order of the list, so comparisons also check sorting. A missing member converts to an
// empty array and yields an empty list, which the searches without results rely on.
QStringList ids(const QJsonArray &list)
{
    QStringList out;
    for (const QJsonValue &v : list)
        out.append(v[u"id"].toString());
    return out;
}

// Gmail's alphabet uses "-" and "_" in place of "+" and "/", so the default decoding option would
// not do. Missing padding is accepted.
QByteArray fromBase64Url(const QJsonValue &v)
{
    return QByteArray::fromBase64(v.toString().toLatin1(), QByteArray::Base64UrlEncoding);
}

// Takes a payload and keeps the served order and spelling; a payload without headers gives an
// empty list.
QStringList headerNames(const QJsonValue &payload)
{
    QStringList out;
    for (const QJsonValue &h : payload[u"headers"].toArray())
        out.append(h[u"name"].toString());
    return out;
}

// Returns the first match, ignoring case. A missing header gives an empty string, so callers that
// need one to be there check for content.
QString headerValue(const QJsonValue &part, const QString &name)
{
    for (const QJsonValue &h : part[u"headers"].toArray()) {
        if (h[u"name"].toString().compare(name, Qt::CaseInsensitive) == 0)
            return h[u"value"].toString();
    }
    return {};
}

// The API description's schemas and methods, to hold answers to the declared response records.
class Schemas
{
public:
    // Leaves m_root empty when the file cannot be opened or parsed; loaded() then reports false
    // and the schema test skips. With the variable unset, the name is looked up relative to the
    // working directory.
    Schemas()
    {
        QFile file(QDir(qEnvironmentVariable("ZORVEL_REFERENCE_DIR")).filePath("gmail.v1.json"));
        if (file.open(QIODevice::ReadOnly))
            m_root = QJsonDocument::fromJson(file.readAll()).object();
    }
    bool loaded() const { return !m_root.isEmpty(); }

    // The response schema of the method that serves `verb` on `relative` (under users/me/).
    QString responseOf(const QByteArray &verb, const QString &relative) const
    {
        // "threads/ta" becomes gmail, v1, users, me, threads, ta. It is compared segment by
        // segment with templates such as gmail/v1/users/{userId}/threads/{id}.
        const QStringList wanted = QString("gmail/v1/users/me/" + relative).split(u'/');
        // Resources nest, so a work list walks them level by level from the root and the methods
        // of each one are tried in turn.
        QList<QJsonObject> resources {m_root};
        while (!resources.isEmpty()) {
            const QJsonObject r = resources.takeFirst();
            for (const QJsonValue &child : r["resources"].toObject())
                resources.append(child.toObject());
            for (const QJsonValue &m : r["methods"].toObject()) {
                const QStringList segments = m["path"].toString().split(u'/');
                // Verb and segment count have to agree first. This also keeps the index into
                // wanted in range in the loop below, and makes a placeholder stand for exactly one
                // segment.
                if (m["httpMethod"].toString().toLatin1() != verb || segments.size() != wanted.size())
                    continue;
                bool same = true;
                // A segment in braces accepts any text, others must be equal; the loop stops at
                // the first mismatch.
                for (qsizetype k = 0; k < segments.size() && same; ++k)
                    same = segments[k].startsWith(u'{') || segments[k] == wanted[k];
                if (same)
                    return m["response"]["$ref"].toString();
            }
        }
        return {};
    }

    // Every member declared by the schema, with the declared JSON type, recursively.
    QStringList problems(const QJsonValue &value, const QString &schema, const QString &where) const
    {
        // Walks the members that are present, so an undeclared or wrongly typed member is reported
        // while a declared one that is left out is not. An unknown schema name has no properties,
        // so each member of the object is then reported.
        QStringList out;
        if (!value.isObject())
            return {where + " is not an object"};
        const QJsonObject properties = m_root["schemas"][schema]["properties"].toObject();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = where + "." + it.key();
            if (!properties.contains(it.key())) {
                // There is no declaration to check the value against, so its contents are skipped
                // and the walk goes on; one answer can report several problems.
                out.append(at + " is not a member of " + schema);
                continue;
            }
            out += check(it.value(), properties[it.key()].toObject(), at);
        }
        return out;
    }

private:
    // Works in mutual recursion with problems(): lists descend through their items, references go
    // back to the named schema. The path grows on the way, for example
    // "threads/ta.messages[0].payload.mimeType", so a failure names the exact member.
    QStringList check(const QJsonValue &v, const QJsonObject &p, const QString &at) const
    {
        // A reference names another schema instead of a plain type, so it is resolved before the
        // type is looked at.
        if (p.contains("$ref"))
            return problems(v, p["$ref"].toString(), at);
        const QString type = p["type"].toString();
        if (type == u"array") {
            if (!v.isArray())
                return {at + " is not an array"};
            QStringList out;
            int k = 0;
            for (const QJsonValue &item : v.toArray())
                out += check(item, p["items"].toObject(), at + QString("[%1]").arg(k++));
            return out;
        }
        // Numbers and numeric strings are told apart: 64-bit values such as historyId are declared
        // as strings, and a JSON number there is reported. Types not named here pass unchecked,
        // and an integer is not tested for a fraction.
        const bool fits = type == u"string" ? v.isString() : type == u"integer" || type == u"number" ? v.isDouble()
                                                           : type == u"boolean"                   ? v.isBool()
                                                                                                  : true;
        return fits ? QStringList {} : QStringList {at + " is not of type " + type};
    }

    QJsonObject m_root;
};

} // namespace

class TestFakeMailbox : public QObject
{
    Q_OBJECT

    FakeGmailServer *server = nullptr;
    // Like the server, created in init() and deleted in cleanup(), so connections and cached state
    // do not carry over from one test to the next.
    QNetworkAccessManager *network = nullptr;
    // A test that provokes a violation sets this to true. cleanup() compares in both directions,
    // so an unexpected violation fails and so does an expected one that did not occur.
    bool expectViolations = false;

    // The json member is an empty object when the body is not a JSON object, as with the empty 204
    // answer; status 0 means that no HTTP status arrived.
    struct Reply
    {
        int status = 0;
        QJsonObject json;
        QByteArray body;
    };

    // Sends one request and waits up to five seconds for it. The path is relative to the user, as
    // in "threads/ta", and the token chooses the account; the default one reaches the mailbox that
    // box() returns. After a timeout the status is 0, so the caller's status check fails.
    Reply send(const QByteArray &verb, const QString &relative, const Query &query = {}, const QJsonObject &body = {},
               const QByteArray &token = "token-ada")
    {
        QUrl url = server->url(FakeGmailServer::restPath(relative));
        QUrlQuery q;
        // Encoded before it is added, because QUrlQuery would leave characters such as "+" as they
        // are, and the server would read that as a space. Adding pairs one by one keeps repeated
        // keys such as labelIds.
        for (const auto &item : query)
            q.addQueryItem(QString(QUrl::toPercentEncoding(item.first)), QString(QUrl::toPercentEncoding(item.second)));
        url.setQuery(q);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = nullptr;
        if (verb == "GET") {
            reply = network->get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            // An empty object means no body at all, as for trash. An object with an empty list in
            // it is not empty and is sent.
            reply = network->sendCustomRequest(request, verb, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        }
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished would not signal again, so waiting for it would cost
        // the full five seconds.
        if (!reply->isFinished())
            finished.wait(5000);
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.json = QJsonDocument::fromJson(out.body).object();
        reply->deleteLater();
        return out;
    }

    // The live mailbox behind the default token: changes made through it show in the next request,
    // and changes made over HTTP can be read from it.
    FakeMailbox &box() { return server->mailbox(); }

private slots:
    // Runs before each test function and also before each data row, so a test may change the
    // mailbox without affecting the next one.
    void init()
    {
        server = new FakeGmailServer(this);
        network = new QNetworkAccessManager(this);
        expectViolations = false;
        FakeMailbox &b = box();
        b.setNow(now);
        b.addSystemLabels();
        // Ids are numbered in order of creation. Tests use Label_1 and Label_2 literally, so a
        // label inserted ahead of these would break them; the two comparisons below catch that
        // early.
        const QString travel = b.addLabel("Travel", "#4a86e8", "#ffffff");
        const QString zorvel = b.addLabel("Projects/Zorvel");
        QCOMPARE(travel, QString("Label_1"));
        QCOMPARE(zorvel, QString("Label_2"));

        FakeMailbox::Message a = message("ma1", "Grace Hopper <grace@example.org>", "Lunch on Thursday", "See you at noon, Ada's treat.",
                                         hoursAgo(24), {"INBOX", "UNREAD", "CATEGORY_PERSONAL"});
        // The cid in the HTML matches the content id of the image below. HTML, inline image and
        // file together produce the nested MIME tree that the full-format test walks.
        a.html = "<p>See you at noon</p><img src=\"cid:logo@x\">";
        // The order counts: the schema test fetches attachments[1], the PDF.
        a.attachments = {FakeMailbox::Attachment {"", "image/png", png, "logo@x", {}},
                         FakeMailbox::Attachment {"report.pdf", "application/pdf", pdf, {}, {}}};
        b.addThread({a}, "ta");
        // Newest message first, the threads are ta (24 h), te (26 h), td (36 h), tb (72 h), tf
        // (240 h) and tc (960 h). The expected lists follow this order.
        b.addThread({message("mb1", "Frindle <n@frindle.example.com>", "Frindle digest", "3 new posts", hoursAgo(72),
                             {"INBOX", "STARRED", "IMPORTANT", "CATEGORY_SOCIAL"})},
                    "tb");
        // The one thread with two messages: SENT is on the reply alone and both carry Label_2. It
        // shows where message and thread results differ.
        b.addThread({message("mc1", "Grace Hopper <grace@example.org>", "Zorvel kickoff", "Agenda attached", hoursAgo(24 * 41),
                             {"Label_2", "CATEGORY_PERSONAL"}),
                     message("mc2", "Ada <ada@example.com>", "Re: Zorvel kickoff", "Thanks!", hoursAgo(24 * 40), {"SENT", "Label_2"})},
                    "tc");
        // This thread and te are recent but lie in trash and spam, so a date filter that forgot to
        // leave them out would show it at once.
        b.addThread({message("md1", "Shop <s@shop.example.com>", "Old invoice", "Invoice 12", hoursAgo(36), {"TRASH", "CATEGORY_UPDATES"})}, "td");
        b.addThread({message("me1", "Prize <p@spam.example.com>", "You won", "Claim now", hoursAgo(26), {"SPAM"})}, "te");
        // Accented letters in sender, subject and text, for searches beyond ASCII.
        b.addThread({message("mf1", "Café Bohème <news@cafe.example.fr>", "Grüße aus München", "Crème brûlée week", hoursAgo(240),
                             {"INBOX", "UNREAD", "CATEGORY_PROMOTIONS"})},
                    "tf");
    }

    // Runs after each test or data row, so a request that the server objects to fails its test
    // even when the answer looked right.
    void cleanup()
    {
        QCOMPARE(server->violations().isEmpty(), !expectViolations);
        delete network;
        delete server;
    }

    // The expected ids are listed newest first and compared in order. A row covers both the choice
    // of threads and their sorting.
    void threadSearch_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QStringList>("expected");

        const auto q = [](const QString &text) { return Query {{"q", text}}; };
        QTest::newRow("no filter leaves spam and trash out") << Query {} << QStringList {"ta", "tb", "tf", "tc"};
        QTest::newRow("in:inbox") << q("in:inbox") << QStringList {"ta", "tb", "tf"};
        QTest::newRow("is:unread") << q("is:unread") << QStringList {"ta", "tf"};
        // td and te carry no UNREAD label either, but negation does not bring spam and trash back
        // into the result.
        QTest::newRow("-is:unread") << q("-is:unread") << QStringList {"tb", "tc"};
        QTest::newRow("is:read") << q("is:read") << QStringList {"tb", "tc"};
        QTest::newRow("is:starred") << q("is:starred") << QStringList {"tb"};
        QTest::newRow("is:important") << q("is:important") << QStringList {"tb"};
        // The dash stands for the slash in "Projects/Zorvel" and case does not count; the next row
        // shows that the slash is accepted as well.
        QTest::newRow("label: nested, dashed") << q("label:projects-zorvel") << QStringList {"tc"};
        QTest::newRow("label: nested, slash") << q("label:Projects/Zorvel") << QStringList {"tc"};
        QTest::newRow("label: unused") << q("label:travel") << QStringList {};
        QTest::newRow("label: unknown matches nothing") << q("label:nope") << QStringList {};
        QTest::newRow("category:social") << q("category:social") << QStringList {"tb"};
        // Primary is the search name for CATEGORY_PERSONAL. It says nothing about the inbox, so tc
        // is found too.
        QTest::newRow("category:primary") << q("category:primary") << QStringList {"ta", "tc"};
        QTest::newRow("section query") << q("in:inbox -category:social -category:promotions") << QStringList {"ta"};
        // te and td, at 26 and 36 hours, also fall inside two days; they are missing because spam
        // and trash stay hidden.
        QTest::newRow("newer_than:2d") << q("newer_than:2d") << QStringList {"ta"};
        QTest::newRow("newer_than:7d") << q("newer_than:7d") << QStringList {"ta", "tb"};
        QTest::newRow("older_than:7d") << q("older_than:7d") << QStringList {"tf", "tc"};
        // One month before the fixed clock is 8 April. tf is ten days old and too new; tc, at 40
        // days, qualifies.
        QTest::newRow("older_than:1m") << q("older_than:1m") << QStringList {"tc"};
        QTest::newRow("newer_than:1y") << q("newer_than:1y") << QStringList {"ta", "tb", "tf", "tc"};
        // Naming the place lifts the usual exclusion. The labelIds=TRASH row below shows the same
        // for the parameter, without includeSpamTrash.
        QTest::newRow("in:trash") << q("in:trash") << QStringList {"td"};
        QTest::newRow("in:spam") << q("in:spam") << QStringList {"te"};
        QTest::newRow("labelIds=TRASH alone") << Query {{"labelIds", "TRASH"}} << QStringList {"td"};
        QTest::newRow("labelIds=TRASH and includeSpamTrash") << Query {{"labelIds", "TRASH"}, {"includeSpamTrash", "true"}} << QStringList {"td"};
        QTest::newRow("includeSpamTrash") << Query {{"includeSpamTrash", "true"}} << QStringList {"ta", "te", "td", "tb", "tf", "tc"};
        // Has the effect of includeSpamTrash inside the query text: the threads aged 24, 26 and 36
        // hours all appear.
        QTest::newRow("in:anywhere newer_than:2d") << q("in:anywhere newer_than:2d") << QStringList {"ta", "te", "td"};
        QTest::newRow("labelIds and q") << Query {{"labelIds", "INBOX"}, {"q", "is:unread"}} << QStringList {"ta", "tf"};
        // Repeated labelIds are combined with AND: INBOX and UNREAD leave ta and tf, and the
        // category then leaves tf.
        QTest::newRow("two labelIds") << Query {{"labelIds", "INBOX"}, {"labelIds", "UNREAD"}, {"labelIds", "CATEGORY_PROMOTIONS"}}
                                      << QStringList {"tf"};
        QTest::newRow("word in subject, any case") << q("LUNCH") << QStringList {"ta"};
        QTest::newRow("non-ASCII word") << q("münchen") << QStringList {"tf"};
        QTest::newRow("word in sender") << q("grace") << QStringList {"ta", "tc"};
        QTest::newRow("word in snippet") << q("noon") << QStringList {"ta"};
        QTest::newRow("quoted phrase") << q("\"aus München\"") << QStringList {"tf"};
        QTest::newRow("AND of terms") << q("in:inbox is:unread category:promotions") << QStringList {"tf"};
        // The inbox holds ta, tb and tf, and the negated word removes ta.
        QTest::newRow("negated word") << q("-lunch in:inbox") << QStringList {"tb", "tf"};
        QTest::newRow("word and negated place") << q("grace -in:inbox") << QStringList {"tc"};
        QTest::newRow("from:") << q("from:grace@example.org") << QStringList {"ta", "tc"};
        // The SENT label is on mc2 alone, and one matching message is enough to list its thread.
        QTest::newRow("in:sent matches the thread by its reply") << q("in:sent") << QStringList {"tc"};
        QTest::newRow("has:attachment") << q("has:attachment") << QStringList {"ta"};
        // With nothing after the colon this is no operator, so it is searched as text, finds "Re:
        // Zorvel kickoff" and records no violation.
        QTest::newRow("word with a colon is text") << q("re:") << QStringList {"tc"};
    }

    void threadSearch()
    {
        QFETCH(Query, query);
        QFETCH(QStringList, expected);
        const Reply r = send("GET", "threads", query);
        QCOMPARE(r.status, 200);
        QCOMPARE(ids(r.json["threads"].toArray()), expected);
        // Gmail calls this an estimate, but the fake gives the exact number of matches, which lets
        // the paging tests use it as a cross-check.
        QCOMPARE(r.json["resultSizeEstimate"].toInt(), expected.size());
        QVERIFY(!r.json.contains("nextPageToken"));
        // An empty result leaves the member out instead of sending an empty array, so a client has
        // to cope with its absence.
        QCOMPARE(r.json.contains("threads"), !expected.isEmpty());
    }

    void messageSearch_listsMessagesNotThreads()
    {
        const Reply sent = send("GET", "messages", {{"q", "in:sent"}});
        QCOMPARE(ids(sent.json["messages"].toArray()), QStringList {"mc2"});
        QCOMPARE(sent.json["messages"][0]["threadId"].toString(), QString("tc"));
        // The thread listing matches tc through mc1; the message listing shows only the matching one.
        QCOMPARE(ids(send("GET", "messages", {{"q", "grace -in:sent"}}).json["messages"].toArray()), (QStringList {"ma1", "mc1"}));
        // mc2 is both the match and the newest message of tc, and its text becomes the thread's
        // snippet. The history id travels as a string, which keeps 64-bit values exact in JSON.
        const Reply entry = send("GET", "threads", {{"q", "in:sent"}});
        QCOMPARE(entry.json["threads"][0]["snippet"].toString(), QString("Thanks!"));
        QCOMPARE(entry.json["threads"][0]["historyId"].toString(), QString::number(box().threadHistoryId("tc")));
    }

    // Search syntax that the fake does not evaluate. A silently wrong result could let a client
    // test pass for the wrong reason, so such a query has to leave a trace.
    void unsupportedSearch_isAViolation_data()
    {
        QTest::addColumn<QString>("q");
        QTest::newRow("OR") << "lunch OR dinner";
        QTest::newRow("parentheses") << "(lunch dinner)";
        QTest::newRow("unknown is:") << "is:muted";
        QTest::newRow("unknown category") << "category:travel";
        QTest::newRow("bad age unit") << "newer_than:3w";
        QTest::newRow("operator not evaluated") << "larger:5M";
    }

    void unsupportedSearch_isAViolation()
    {
        QFETCH(QString, q);
        QCOMPARE(send("GET", "threads", {{"q", q}}).status, 200);
        // The answer itself is a normal 200; the violation shows in the server's list, which
        // cleanup() reads after this flag is set.
        expectViolations = true;
    }

    void paging_coversEveryThreadOnceNewestFirst_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<Query>("query");
        QTest::newRow("threads, all") << "threads" << Query {};
        // The 30-day window cuts the 60-day sample, so paging is also checked on a list narrowed
        // by both a label and a query.
        QTest::newRow("threads, inbox window") << "threads" << Query {{"labelIds", "INBOX"}, {"q", "newer_than:30d"}};
        QTest::newRow("messages, inbox") << "messages" << Query {{"labelIds", "INBOX"}};
    }

    void paging_coversEveryThreadOnceNewestFirst()
    {
        QFETCH(QString, what);
        QFETCH(Query, query);
        SampleMailboxes::Options o;
        o.accounts = 1;
        o.threadsPerAccount = 400;
        o.daySpan = 60;
        // Registered under its own token, so the six threads from init() do not mix into the
        // counts.
        server->addAccount("token-sample", SampleMailboxes::build(o, 0));
        const FakeMailbox &sample = server->mailboxFor("token-sample");

        // Ask one big page for the reference, then walk 40 at a time.
        QStringList all;
        QString token;
        int pages = 0;
        Query first = query;
        // 500 is the largest page served. Should a sample hold more matches, the reference would
        // be cut short, and the comparison with the estimate below would reveal it.
        first.append(qMakePair(QString("maxResults"), QString("500")));
        const auto fetch = [&](const Query &q) { return send("GET", what, q, {}, "token-sample"); };
        const Reply whole = fetch(first);
        const QStringList reference = ids(whole.json[what].toArray());
        // More than 80 entries mean at least three pages of 40, so a middle page with a token on
        // both sides is covered.
        QVERIFY(reference.size() > 80);
        QCOMPARE(whole.json["resultSizeEstimate"].toInt(), reference.size());
        do {
            // Filters are repeated on each page and the token is passed back as received, without
            // looking into it.
            Query q = query;
            q.append(qMakePair(QString("maxResults"), QString("40")));
            if (!token.isEmpty())
                q.append({"pageToken", token});
            const Reply r = fetch(q);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.json["resultSizeEstimate"].toInt(), reference.size());
            const QStringList page = ids(r.json[what].toArray());
            QVERIFY(page.size() <= 40);
            all += page;
            token = r.json["nextPageToken"].toString();
            // The limit of 100 pages ends the loop if the server keeps handing out tokens; the
            // comparisons after it then fail instead of the test hanging.
            ++pages;
        } while (!token.isEmpty() && pages < 100);
        // Equality with the single big page rules out gaps, repeats and a changed order at once.
        QCOMPARE(all, reference);
        // Rounds up: 81 entries give (81 + 39) / 40 = 3 pages, and 80 give 2, so an exact fit must
        // not add an empty last page.
        QCOMPARE(pages, int((reference.size() + 39) / 40));
        // Starts at the largest value so that the first entry passes. Equal dates are allowed; a
        // later date after an earlier one is not.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const QString &id : all) {
            // A thread is ordered by its thread date, a message by its own internalDate.
            const qint64 date = what == u"threads" ? sample.threadDate(id) : sample.message(id)->internalDate;
            QVERIFY2(date <= previous, qPrintable(id));
            previous = date;
        }
    }

    void paging_staysStableWhenTheMailboxChangesBetweenPages()
    {
        // The inbox holds ta, tb and tf, so two per page leaves tf for the second.
        const Reply first = send("GET", "threads", {{"labelIds", "INBOX"}, {"maxResults", "2"}});
        QCOMPARE(ids(first.json["threads"].toArray()), (QStringList {"ta", "tb"}));
        // Archive a row already shown and add a newer one: the next page neither repeats nor skips.
        QCOMPARE(send("POST", "threads/ta/modify", {}, {{"removeLabelIds", QJsonArray {"INBOX"}}}).status, 200);
        // The inbox is now tg, tb, tf. Continuing from the token must give tf alone: tb was
        // already shown, and tg is newer than the point reached, so it has to wait for a fresh
        // listing.
        box().addThread({message("mg1", "New <n@example.com>", "Fresh", "fresh", hoursAgo(1), {"INBOX"})}, "tg");
        const Reply second = send("GET", "threads", {{"labelIds", "INBOX"}, {"maxResults", "2"}, {"pageToken", first.json["nextPageToken"].toString()}});
        QCOMPARE(ids(second.json["threads"].toArray()), QStringList {"tf"});
        QVERIFY(!second.json.contains("nextPageToken"));
    }

    // Both are refused instead of being replaced by a default, so a client that builds a wrong
    // query notices.
    void badPagingArguments_are400_data()
    {
        QTest::addColumn<Query>("query");
        QTest::newRow("token not ours") << Query {{"pageToken", "garbage"}};
        QTest::newRow("maxResults not a number") << Query {{"maxResults", "many"}};
    }

    void badPagingArguments_are400()
    {
        QFETCH(Query, query);
        const Reply r = send("GET", "threads", query);
        QCOMPARE(r.status, 400);
        // The code is repeated inside the JSON error object, where a client may read it instead of
        // the HTTP status.
        QCOMPARE(r.json["error"]["code"].toInt(), 400);
    }

    void maxResults_isCappedAt500()
    {
        SampleMailboxes::Options o;
        o.threadsPerAccount = 700;
        // The default listing hides spam and trash; with a share of either, fewer than the 700
        // threads would be counted below.
        o.spamShare = o.trashShare = 0;
        server->addAccount("token-sample", SampleMailboxes::build(o, 1));
        const Reply r = send("GET", "threads", {{"maxResults", "1000"}}, {}, "token-sample");
        // The excessive 1000 is lowered to 500, not rejected. The estimate still counts 700, and
        // the token leads to the other 200. Without maxResults a page holds 100.
        QCOMPARE(r.json["threads"].toArray().size(), 500);
        QCOMPARE(r.json["resultSizeEstimate"].toInt(), 700);
        QVERIFY(r.json.contains("nextPageToken"));
        QCOMPARE(send("GET", "threads", {}, {}, "token-sample").json["threads"].toArray().size(), 100);
    }

    void labelCounts_followModifyAndTrash()
    {
        // Returns total messages, unread messages, total threads and unread threads, in that
        // order, fetched anew on each call.
        const auto counts = [&](const QString &label) {
            const QJsonObject l = send("GET", "labels/" + label).json;
            return QList<int> {l["messagesTotal"].toInt(), l["messagesUnread"].toInt(), l["threadsTotal"].toInt(), l["threadsUnread"].toInt()};
        };
        // ta, tb and tf have one message each, and ta and tf are unread. Label_2 below has two
        // messages in one thread, so there the two kinds of total differ.
        QCOMPARE(counts("INBOX"), (QList<int> {3, 2, 3, 2}));
        QCOMPARE(counts("Label_2"), (QList<int> {2, 0, 1, 0}));
        // History ids arrive as decimal strings and are converted before comparing, since as text
        // "10" would sort before "9".
        const QString before = send("GET", "threads/ta", {{"format", "minimal"}}).json["historyId"].toString();
        const quint64 mailboxBefore = box().historyId();

        // Mark read: one answer in minimal form, the history moves for the thread and the mailbox.
        const Reply read = send("POST", "threads/ta/modify", {}, {{"addLabelIds", QJsonArray {}}, {"removeLabelIds", QJsonArray {"UNREAD"}}});
        QCOMPARE(read.status, 200);
        // The remaining labels keep their order, and the empty addLabelIds list in the request is
        // accepted as no change.
        QCOMPARE(read.json["messages"][0]["labelIds"].toArray(), (QJsonArray {"INBOX", "CATEGORY_PERSONAL"}));
        QVERIFY(!read.json["messages"][0].toObject().contains("payload"));
        QVERIFY(box().historyId() > mailboxBefore);
        QVERIFY(send("GET", "threads/ta", {{"format", "minimal"}}).json["historyId"].toString().toULongLong() > before.toULongLong());
        QCOMPARE(counts("INBOX"), (QList<int> {3, 1, 3, 1}));
        // Once ta is read, tf alone is unread.
        QCOMPARE(counts("UNREAD"), (QList<int> {1, 1, 1, 1}));

        // A label change that changes nothing leaves the history alone.
        const quint64 settled = box().historyId();
        QCOMPARE(send("POST", "threads/ta/modify", {}, {{"removeLabelIds", QJsonArray {"UNREAD"}}}).status, 200);
        QCOMPARE(box().historyId(), settled);

        // Trash takes the thread out of INBOX into TRASH; untrash does not put it back.
        QCOMPARE(send("POST", "threads/tb/trash").status, 200);
        // ta is read and tf unread, so one of the two left is unread. TRASH below counts td and
        // the newly moved tb.
        QCOMPARE(counts("INBOX"), (QList<int> {2, 1, 2, 1}));
        QCOMPARE(counts("TRASH"), (QList<int> {2, 0, 2, 0}));
        QCOMPARE(ids(send("GET", "threads", {{"q", "in:inbox"}}).json["threads"].toArray()), (QStringList {"ta", "tf"}));
        QCOMPARE(send("POST", "threads/tb/untrash").status, 200);
        QCOMPARE(counts("TRASH"), (QList<int> {1, 0, 1, 0}));
        // INBOX stays gone after untrash, while the other labels survived the trip. This list is
        // sorted by name, unlike the label list of a single message, which keeps its own order.
        QCOMPARE(box().threadLabelIds("tb"), (QStringList {"CATEGORY_SOCIAL", "IMPORTANT", "STARRED"}));

        // One message of a two-message thread: message counts move by one, thread counts stay.
        QCOMPARE(send("POST", "messages/mc2/modify", {}, {{"addLabelIds", QJsonArray {"UNREAD"}}}).json["labelIds"].toArray(),
                 (QJsonArray {"SENT", "Label_2", "UNREAD"}));
        // One unread message makes the thread unread, so both unread counts are 1 although the
        // other message is read.
        QCOMPARE(counts("Label_2"), (QList<int> {2, 1, 1, 1}));
        // Trashes one message and keeps its other labels. The search that follows still finds tc,
        // because mc2 is outside the trash and also carries Label_2.
        QCOMPARE(send("POST", "messages/mc1/trash").json["labelIds"].toArray(), (QJsonArray {"Label_2", "CATEGORY_PERSONAL", "TRASH"}));
        QCOMPARE(ids(send("GET", "threads", {{"q", "label:projects-zorvel"}}).json["threads"].toArray()), QStringList {"tc"});

        // batchModify: 204, every id changed.
        const Reply batch = send("POST", "messages/batchModify", {}, {{"ids", QJsonArray {"ma1", "mf1"}}, {"addLabelIds", QJsonArray {"Label_1"}}});
        QCOMPARE(batch.status, 204);
        // ma1 was marked read further up and mf1 is still unread, hence two messages and one
        // unread.
        QCOMPARE(counts("Label_1"), (QList<int> {2, 1, 2, 1}));
    }

    void badModify_changesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown label") << "threads/ta/modify" << QJsonObject {{"addLabelIds", QJsonArray {"Label_99"}}} << 400;
        QTest::newRow("label ids not a list") << "messages/ma1/modify" << QJsonObject {{"addLabelIds", "UNREAD"}} << 400;
        // The valid id comes first, so a server that applied changes one at a time would already
        // have altered ma1 when it met the unknown one.
        QTest::newRow("batch with one unknown id") << "messages/batchModify"
                                                   << QJsonObject {{"ids", QJsonArray {"ma1", "nope"}}, {"removeLabelIds", QJsonArray {"INBOX"}}}
                                                   << 400;
        // An unknown id in the path is 404, while an unknown id or label in the body is 400.
        QTest::newRow("unknown thread") << "threads/nope/modify" << QJsonObject {{"addLabelIds", QJsonArray {"STARRED"}}} << 404;
    }

    void badModify_changesNothing()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // The history counter catches a change anywhere in the mailbox. The label comparison at
        // the end checks ma1, the message most of these rows aim at.
        const quint64 history = box().historyId();
        const Reply r = send("POST", path, {}, body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.json["error"]["code"].toInt(), status);
        QCOMPARE(box().historyId(), history);
        QCOMPARE(box().message("ma1")->labelIds, (QStringList {"INBOX", "UNREAD", "CATEGORY_PERSONAL"}));
    }

    void metadataFormat_filtersHeaders()
    {
        // Header names in the filter ignore case, and one that the message lacks is left out
        // without an error. The answer uses the message's own spelling and order.
        const Reply r = send("GET", "messages/ma1", {{"format", "metadata"}, {"metadataHeaders", "from"}, {"metadataHeaders", "SUBJECT"},
                                                     {"metadataHeaders", "X-Absent"}});
        QCOMPARE(headerNames(r.json["payload"]), (QStringList {"From", "Subject"}));
        QVERIFY(!r.json["payload"].toObject().contains("parts"));
        QVERIFY(!r.json["payload"].toObject().contains("body"));
        // Snippets are HTML-escaped, so the apostrophe comes as an entity and a client must
        // unescape it before showing plain text.
        QCOMPARE(r.json["snippet"].toString(), QString("See you at noon, Ada&#39;s treat."));
        // Milliseconds since the epoch, sent as a string.
        QCOMPARE(r.json["internalDate"].toString(), QString::number(hoursAgo(24)));

        // Without metadataHeaders the headers come unfiltered, including Date and Content-Type,
        // which message() did not set and the mailbox supplies.
        const QStringList all = headerNames(send("GET", "messages/ma1", {{"format", "metadata"}}).json["payload"]);
        for (const char *name : {"From", "To", "Subject", "Message-ID", "Date", "Content-Type"})
            QVERIFY2(all.contains(name), name);

        // The client's thread metadata request, mask included.
        const Reply thread = send("GET", "threads/tc",
                                  {{"format", "metadata"}, {"metadataHeaders", "From"}, {"metadataHeaders", "Subject"},
                                   {"metadataHeaders", "To"}, {"metadataHeaders", "Cc"},
                                   {"fields", "id,historyId,messages(id,threadId,labelIds,snippet,internalDate,payload/headers)"}});
        // QJsonObject returns its keys sorted, so the expected lists are alphabetical and not in
        // the order of the mask.
        QCOMPARE(thread.json.keys(), (QStringList {"historyId", "id", "messages"}));
        const QJsonObject second = thread.json["messages"][1].toObject();
        QCOMPARE(second.keys(), (QStringList {"id", "internalDate", "labelIds", "payload", "snippet", "threadId"}));
        // "payload/headers" keeps one member of the payload and drops its siblings.
        QCOMPARE(second["payload"].toObject().keys(), QStringList {"headers"});
        // Cc was asked for but the message has none. To comes before Subject, as in the message,
        // although the request names them the other way round.
        QCOMPARE(headerNames(second["payload"]), (QStringList {"From", "To", "Subject"}));
    }

    void fieldsMask_cutsListsAndRejectsNonsense()
    {
        // One of four threads fits on the page, so a token exists for the mask to keep. The names
        // in parentheses apply to each entry of the list.
        const Reply r = send("GET", "threads", {{"maxResults", "1"}, {"fields", "threads(id,historyId),nextPageToken"}});
        QCOMPARE(r.json.keys(), (QStringList {"nextPageToken", "threads"}));
        QCOMPARE(r.json["threads"][0].toObject().keys(), (QStringList {"historyId", "id"}));
        const Reply m = send("GET", "messages", {{"fields", "messages/id,nextPageToken"}});
        // The whole result fits on one page. Naming the absent nextPageToken in the mask is no
        // error and does not create the member.
        QCOMPARE(m.json.keys(), QStringList {"messages"});
        QCOMPARE(m.json["messages"][0].toObject().keys(), QStringList {"id"});
        // Comparing the whole object also shows that the other counts are gone and that the number
        // stays a number.
        QCOMPARE(send("GET", "labels/INBOX", {{"fields", "id,name,threadsUnread"}}).json,
                 (QJsonObject {{"id", "INBOX"}, {"name", "INBOX"}, {"threadsUnread", 2}}));
        // The parenthesis is not closed; a mask that cannot be parsed is refused, not ignored.
        QCOMPARE(send("GET", "threads", {{"fields", "threads(id"}}).status, 400);
    }

    void fullFormat_hasGmailsMimeTree()
    {
        const QJsonObject m = send("GET", "threads/ta", {{"format", "full"}}).json["messages"][0].toObject();
        const QJsonObject root = m["payload"].toObject();
        // The root part has an empty id and children are numbered from 0 under their parent:
        // related is "0", alternative "0.0", plain text "0.0.0" and the PDF "1".
        QCOMPARE(root["partId"].toString(), QString(""));
        QCOMPARE(root["mimeType"].toString(), QString("multipart/mixed"));
        QVERIFY(headerValue(root, "Content-Type").startsWith("multipart/mixed; boundary="));
        QCOMPARE(headerValue(root, "subject"), QString("Lunch on Thursday"));
        QVERIFY(!headerValue(root, "Date").isEmpty());

        // From the outside in: mixed holds the related group and the file, related holds the
        // alternative group and the inline image, and alternative holds plain text before HTML.
        const QJsonObject related = root["parts"][0].toObject();
        const QJsonObject alternative = related["parts"][0].toObject();
        QCOMPARE(related["mimeType"].toString(), QString("multipart/related"));
        QCOMPARE(alternative["mimeType"].toString(), QString("multipart/alternative"));
        QCOMPARE(alternative["partId"].toString(), QString("0.0"));
        const QJsonObject plain = alternative["parts"][0].toObject(), html = alternative["parts"][1].toObject();
        QCOMPARE(plain["partId"].toString(), QString("0.0.0"));
        QCOMPARE(plain["mimeType"].toString(), QString("text/plain"));
        QCOMPARE(QString::fromUtf8(fromBase64Url(plain["body"]["data"])), QString("See you at noon, Ada's treat."));
        QCOMPARE(html["mimeType"].toString(), QString("text/html"));
        QVERIFY(fromBase64Url(html["body"]["data"]).contains("cid:logo@x"));
        QVERIFY(!plain["body"]["data"].toString().contains(u'=')); // base64url without padding, as Gmail sends

        const QJsonObject image = related["parts"][1].toObject();
        QCOMPARE(image["mimeType"].toString(), QString("image/png"));
        QCOMPARE(image["filename"].toString(), QString(""));
        // The header adds angle brackets around the stored id, while the cid reference in the HTML
        // has none; a client has to strip them to match the two.
        QCOMPARE(headerValue(image, "Content-ID"), QString("<logo@x>"));
        QCOMPARE(image["body"]["size"].toInt(), int(png.size()));

        const QJsonObject file = root["parts"][1].toObject();
        QCOMPARE(file["partId"].toString(), QString("1"));
        QCOMPARE(file["filename"].toString(), QString("report.pdf"));
        QVERIFY(headerValue(file, "Content-Disposition").startsWith("attachment"));
        QCOMPARE(file["body"]["size"].toInt(), int(pdf.size()));
        // File content is not sent along with the message. The part gives its size and an
        // attachmentId, which the loop below uses to fetch the bytes.
        QVERIFY(!file["body"].toObject().contains("data"));

        // Attachments come back as base64url bytes under their ids.
        for (const auto &[part, bytes] : {std::pair {file, pdf}, std::pair {image, png}}) {
            const Reply a = send("GET", "messages/ma1/attachments/" + part["body"]["attachmentId"].toString());
            QCOMPARE(a.status, 200);
            // The size counts decoded bytes, not base64 characters, and the comparison covers the
            // non-text bytes at the end of the PDF.
            QCOMPARE(fromBase64Url(a.json["data"]), bytes);
            QCOMPARE(a.json["size"].toInt(), int(bytes.size()));
        }

        // Default format is full; minimal has no payload.
        QCOMPARE(send("GET", "messages/ma1").json["payload"].toObject()["mimeType"].toString(), QString("multipart/mixed"));
        QVERIFY(!send("GET", "messages/ma1", Query {{"format", "minimal"}}).json.contains("payload"));
        // The estimate takes the attachments into account, although their data is not part of this
        // answer.
        QVERIFY(send("GET", "messages/ma1").json["sizeEstimate"].toInt() > pdf.size());
    }

    void fullFormat_singleBodyAndBodyAsAttachment()
    {
        // A message with one body has no parts: the root itself is text/plain and carries the
        // data.
        const QJsonObject single = send("GET", "messages/mb1").json["payload"].toObject();
        QCOMPARE(single["mimeType"].toString(), QString("text/plain"));
        QCOMPARE(single["partId"].toString(), QString(""));
        QCOMPARE(QString::fromUtf8(fromBase64Url(single["body"]["data"])), QString("3 new posts"));

        FakeMailbox::Message big = message("", "Big <b@example.com>", "Big", "long text", hoursAgo(2), {"INBOX"});
        // Derives the HTML from the plain text by wrapping it in div elements, as the last
        // comparison spells out.
        big.htmlFromText = true;
        // Bodies are then served like attachments, as Gmail may do with large ones, so a client
        // cannot count on finding the text inside the message.
        big.bodiesAsAttachments = true;
        const QString thread = box().addThread({big});
        // The message was added without an id, so the one assigned by the mailbox is read back for
        // the request.
        const QString id = box().thread(thread)->messageIds.first();
        const QJsonObject payload = send("GET", "messages/" + id).json["payload"].toObject();
        QCOMPARE(payload["mimeType"].toString(), QString("multipart/alternative"));
        const QJsonObject htmlPart = payload["parts"][1].toObject();
        QVERIFY(!htmlPart["body"].toObject().contains("data"));
        const Reply body = send("GET", "messages/" + id + "/attachments/" + htmlPart["body"]["attachmentId"].toString());
        QCOMPARE(QString::fromUtf8(fromBase64Url(body.json["data"])), QString("<div dir=\"ltr\"><div>long text</div></div>"));
    }

    // Reads and changes are both covered, as is a known message with an unknown attachment. The
    // reason "notFound" in the error object lets a client recognise the case without relying on
    // the text.
    void unknownIds_are404_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::newRow("thread") << QByteArray("GET") << "threads/nope";
        QTest::newRow("message") << QByteArray("GET") << "messages/nope";
        QTest::newRow("label") << QByteArray("GET") << "labels/nope";
        QTest::newRow("attachment") << QByteArray("GET") << "messages/ma1/attachments/nope";
        QTest::newRow("attachment of unknown message") << QByteArray("GET") << "messages/nope/attachments/x";
        QTest::newRow("trash thread") << QByteArray("POST") << "threads/nope/trash";
        QTest::newRow("untrash message") << QByteArray("POST") << "messages/nope/untrash";
    }

    void unknownIds_are404()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        const Reply r = send(verb, path);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.json["error"]["code"].toInt(), 404);
        QCOMPARE(r.json["error"]["errors"][0]["reason"].toString(), QString("notFound"));
    }

    void everyAnswer_fitsTheDeclaredResponseRecord()
    {
        Schemas schemas;
        // Skipping keeps the suite usable on machines without the API description.
        if (!schemas.loaded())
            QSKIP("gmail.v1.json not found (ZORVEL_REFERENCE_DIR)");
        // Adds an alias with a signature, so the sendAs answer has an entry of this kind to check.
        box().addSendAs("ada@work.example.com", "Ada", "<b>Ada</b>", false);
        struct Call
        {
            QByteArray verb;
            QString path;
            Query query;
            QJsonObject body;
        };
        // The calls run in this order on one mailbox: Label_1 is added to tb and then taken off
        // its message, and each trash is followed by its untrash.
        const QList<Call> calls {
            {"GET", "threads", {{"maxResults", "2"}}, {}},
            {"GET", "messages", {{"maxResults", "2"}}, {}},
            {"GET", "threads/ta", {}, {}},
            {"GET", "threads/tc", {{"format", "metadata"}}, {}},
            {"GET", "messages/ma1", {}, {}},
            {"GET", "messages/mc2", {{"format", "minimal"}}, {}},
            {"GET", "labels", {}, {}},
            {"GET", "labels/Label_1", {}, {}},
            {"GET", "settings/sendAs", {}, {}},
            {"GET", "messages/ma1/attachments/" + box().message("ma1")->attachments[1].attachmentId, {}, {}},
            {"POST", "threads/tb/modify", {}, {{"addLabelIds", QJsonArray {"Label_1"}}}},
            {"POST", "messages/mb1/modify", {}, {{"removeLabelIds", QJsonArray {"Label_1"}}}},
            {"POST", "threads/tb/trash", {}, {}},
            {"POST", "threads/tb/untrash", {}, {}},
            {"POST", "messages/mf1/trash", {}, {}},
            {"POST", "messages/mf1/untrash", {}, {}},
        };
        for (const Call &c : calls) {
            const Reply r = send(c.verb, c.path, c.query, c.body);
            // Checked ahead of the schema, since an error object would otherwise be reported as a
            // confusing list of undeclared members.
            QVERIFY2(r.status == 200, qPrintable(c.path + " " + QString::number(r.status)));
            const QString schema = schemas.responseOf(c.verb, c.path);
            // An empty name means that the path matched no method in the description; without this
            // check the members would be blamed instead.
            QVERIFY2(!schema.isEmpty(), qPrintable(c.path));
            const QStringList problems = schemas.problems(r.json, schema, c.path);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        }
    }

    void accounts_areToldApartByToken()
    {
        // Held by a shared pointer, so the test can still look into the mailbox after the server
        // has received it.
        auto grace = std::make_shared<FakeMailbox>("grace@example.com");
        grace->addThread({message("g1", "Ada <ada@example.com>", "Hi Grace", "hi", hoursAgo(1), {"INBOX"})}, "tg1");
        server->addAccount("token-grace", grace);
        QCOMPARE(ids(send("GET", "threads", {}, {}, "token-grace").json["threads"].toArray()), QStringList {"tg1"});
        // ta exists in the other account, but here it is as unknown as an id that was never used.
        QCOMPARE(send("GET", "threads/ta", {}, {}, "token-grace").status, 404);
        // The default account still lists its four visible threads, untouched by the second one.
        QCOMPARE(send("GET", "threads", {}, {}, "token-ada").json["threads"].toArray().size(), 4);
        QCOMPARE(send("POST", "threads/tg1/trash", {}, {}, "token-grace").status, 200);
        QVERIFY(grace->message("g1")->labelIds.contains("TRASH"));
    }

    void sample_isDeterministicAndRealistic()
    {
        SampleMailboxes::Options o;
        o.accounts = 2;
        o.threadsPerAccount = 600;
        o.seed = 42;
        // Two runs with equal options have to agree, or tests built on the samples would not be
        // repeatable.
        const auto first = SampleMailboxes::buildAll(o);
        const auto again = SampleMailboxes::buildAll(o);
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0]->email(), QString("ada.lovelace@example.com"));
        QCOMPARE(first[1]->email(), QString("grace.hopper@example.com"));
        for (int a = 0; a < 2; ++a) {
            QCOMPARE(first[a]->threadIds(), again[a]->threadIds());
            // The full form includes headers and bodies, so equality goes well beyond matching
            // ids. The first 50 threads of each account are compared.
            for (const QString &t : first[a]->threadIds().mid(0, 50))
                QCOMPARE(first[a]->threadJson(t, FakeMailbox::Format::Full), again[a]->threadJson(t, FakeMailbox::Format::Full));
        }
        // Accounts may share thread ids, so differing content in the first thread is accepted as
        // proof that they are not copies.
        QVERIFY(first[0]->threadIds() != first[1]->threadIds() || first[0]->threadJson(first[0]->threadIds().first(), FakeMailbox::Format::Full)
                                                                     != first[1]->threadJson(first[1]->threadIds().first(), FakeMailbox::Format::Full));
        // The mailboxes in first were built earlier and keep seed 42; the changed seed must show
        // in the content of the same thread.
        o.seed = 43;
        QVERIFY(SampleMailboxes::build(o, 0)->threadJson(first[0]->threadIds().first(), FakeMailbox::Format::Minimal)
                != first[0]->threadJson(first[0]->threadIds().first(), FakeMailbox::Format::Minimal));

        const FakeMailbox &box = *first[0];
        QCOMPARE(box.threadCount(), 600);
        int nonAscii = 0, encoded = 0, unsubscribe = 0, references = 0, files = 0, inlineImages = 0, escaped = 0;
        QSet<QString> labels;
        QSet<int> sizes;
        for (const QString &t : box.threadIds()) {
            const FakeMailbox::Thread *thread = box.thread(t);
            sizes.insert(int(thread->messageIds.size()));
            for (const QString &id : thread->messageIds) {
                const FakeMailbox::Message &m = *box.message(id);
                const QString subject = m.header("Subject");
                // Adds 1 when the subject contains a raw character beyond ASCII. The next line
                // counts headers already written as MIME encoded words, so both forms have to
                // occur.
                nonAscii += std::any_of(subject.begin(), subject.end(), [](QChar c) { return c.unicode() > 127; });
                encoded += subject.startsWith("=?UTF-8?B?") || m.header("From").startsWith("=?UTF-8?");
                unsubscribe += !m.header("List-Unsubscribe").isEmpty();
                references += !m.header("References").isEmpty();
                escaped += m.snippet.contains("&#39;") || m.snippet.contains("&amp;") || m.snippet.contains("&lt;");
                // A content id marks an image that the HTML refers to; without one the attachment
                // counts as a file.
                for (const auto &a : m.attachments)
                    (a.contentId.isEmpty() ? files : inlineImages) += 1;
                for (const QString &l : m.labelIds)
                    labels.insert(l);
            }
        }
        // One occurrence of each feature is enough. The aim is that a client tested on the sample
        // meets them all.
        for (int n : {nonAscii, encoded, unsubscribe, references, files, inlineImages, escaped})
            QVERIFY(n > 0);
        // Each thread length from one to four occurs, and none is longer.
        QCOMPARE(sizes, (QSet<int> {1, 2, 3, 4}));
        for (const char *l : {"INBOX", "UNREAD", "STARRED", "IMPORTANT", "SENT", "SPAM", "TRASH", "CATEGORY_PERSONAL", "CATEGORY_SOCIAL",
                              "CATEGORY_UPDATES", "CATEGORY_FORUMS", "CATEGORY_PROMOTIONS"})
            QVERIFY2(labels.contains(l), l);
        QVERIFY(!box.labelIdByName("Projects/Zorvel").isEmpty());
        // With 600 threads, more than 60 and fewer than 180 must be unread; the bounds are
        // exclusive.
        const double unread = box.counts("UNREAD").threadsTotal / 600.0;
        QVERIFY2(unread > 0.1 && unread < 0.3, qPrintable(QString::number(unread)));
        QCOMPARE(box.sendAs.size(), 3);
        // The sample includes an alias that is not verified yet, so clients meet that state too.
        QCOMPARE(box.sendAs[2]["verificationStatus"].toString(), QString("pending"));
        // Every thread is served and its newest message sits inside the date span.
        const qint64 oldest = o.now.addDays(-o.daySpan - 1).toMSecsSinceEpoch();
        // The lower limit allows one day beyond the span, while the upper one is strict: no thread
        // may lie in the future of the sample's own clock.
        for (const QString &t : box.threadIds())
            QVERIFY(box.threadDate(t) > oldest && box.threadDate(t) <= o.now.toMSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestFakeMailbox)
#include "tst_fakemailbox.moc"
