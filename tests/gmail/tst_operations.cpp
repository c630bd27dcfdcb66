/*
 * Checks the Gmail client's calls for listing, fetching, labelling, trashing, finding drafts and
 * reading attachments, by the exact request they send and by how they read the answer. Every test
 * starts with a fresh rig, queues an answer where the rig's sample data will not do, runs the call
 * to completion with settled() and then looks at the requests the fake server recorded. Afterwards
 * cleanup() fails the test if the fakes noticed a problem, even when the test's own checks passed.
 */
#include "gmail/APIError.h"
#include "kit/GmailRig.h"
#include "kit/TaskHelpers.h"

#include <QTest>

using Answer = FakeHttpServer::Answer;

namespace {

using Opt = std::optional<QString>;

// "name=value" per query item as the server decoded them, in order.
QStringList queryOf(const FakeHttpServer::Request &r)
{
    // A list rather than a map keeps repeated names, such as the four metadataHeaders items, and
    // makes a comparison fail when the order changes.
    QStringList out;
    for (const auto &item : r.query)
        out.append(item.first + u'=' + item.second);
    return out;
}

// Used both to queue an answer and to check the path that was sent, so the two sides share one
// prefix.
QString rest(const QString &relative)
{
    return FakeGmailServer::restPath(relative);
}

} // namespace

class OperationsTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt around each test function and each data row, so recorded requests and queued answers
    // do not carry over.
    std::unique_ptr<GmailRig> rig;

private slots:
    void init() { rig = std::make_unique<GmailRig>(); }

    void cleanup()
    {
        // A failed check returns before the reset; the old rig then stays until the next init()
        // replaces it.
        QVERIFY2(rig->problems().isEmpty(), qPrintable(rig->problems().join('\n')));
        rig.reset();
    }

    void listingQueries_data()
    {
        // The optional columns keep "not given" apart from "given but empty", which lead to
        // different queries.
        QTest::addColumn<bool>("threads");
        QTest::addColumn<Opt>("query");
        QTest::addColumn<Opt>("label");
        QTest::addColumn<Opt>("pageToken");
        QTest::addColumn<QStringList>("expected");

        // The field masks close each expected query. Threads also ask for historyId, while
        // messages ask for the id alone.
        const QString tf = "fields=threads(id,historyId),nextPageToken";
        const QString mf = "fields=messages/id,nextPageToken";
        QTest::newRow("threads: q right after maxResults")
            << true << Opt("is:unread") << Opt("INBOX") << Opt() << QStringList {"maxResults=40", "q=is:unread", "labelIds=INBOX", tf};
        QTest::newRow("messages: q after the label")
            << false << Opt("is:unread") << Opt("INBOX") << Opt() << QStringList {"maxResults=40", "labelIds=INBOX", "q=is:unread", mf};
        QTest::newRow("ALL sends no label") << true << Opt() << Opt("ALL") << Opt() << QStringList {"maxResults=40", tf};
        QTest::newRow("TRASH includes spam and trash")
            << false << Opt() << Opt("TRASH") << Opt("p2") << QStringList {"maxResults=40", "labelIds=TRASH", "includeSpamTrash=true", "pageToken=p2", mf};
        QTest::newRow("SPAM includes spam and trash")
            << true << Opt() << Opt("SPAM") << Opt() << QStringList {"maxResults=40", "labelIds=SPAM", "includeSpamTrash=true", tf};
        // "Trash" is passed on as an ordinary label. Only the exact upper-case TRASH and SPAM
        // bring includeSpamTrash with them.
        QTest::newRow("label case matters") << true << Opt() << Opt("Trash") << Opt() << QStringList {"maxResults=40", "labelIds=Trash", tf};
        // A plus sent bare may be decoded as a space on the server, so the client has to escape it
        // for "a+b" to arrive intact.
        QTest::newRow("search without label, plus kept")
            << true << Opt("a+b from:x@y") << Opt() << Opt("tok") << QStringList {"maxResults=40", "q=a+b from:x@y", "pageToken=tok", tf};
        // Compare the ALL row: a missing query leaves the item out, whereas an empty one is still
        // sent as "q=".
        QTest::newRow("empty strings count as given")
            << false << Opt("") << Opt("") << Opt() << QStringList {"maxResults=40", "labelIds=", "q=", mf};
    }

    void listingQueries()
    {
        QFETCH(bool, threads);
        QFETCH(Opt, query);
        QFETCH(Opt, label);
        QFETCH(Opt, pageToken);
        QFETCH(QStringList, expected);
        // A canned page: only the query is under test here.
        rig->gmail->enqueue("GET", rest(threads ? "threads" : "messages"), Answer::json(200, QJsonObject {}));
        if (threads)
            QVERIFY(settled(rig->client().listThreads(40, query, label, pageToken)).ok());
        else
            QVERIFY(settled(rig->client().listMessages(40, query, label, pageToken)).ok());
        // One listing must cost one request; a retry or an extra page would show up in this count.
        const auto sent = rig->gmail->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, rest(threads ? "threads" : "messages"));
        QCOMPARE(queryOf(sent.first()), expected);
    }

    void listingAnswers()
    {
        // There is no "messages" key here, yet the token is kept. An empty page is therefore not a
        // sign that the listing has ended.
        rig->gmail->enqueue("GET", rest("messages"), Answer::json(200, QJsonObject {{"nextPageToken", "n2"}, {"resultSizeEstimate", 0}}));
        const auto empty = settled(rig->client().listMessages(10));
        QVERIFY(empty.value->ids.isEmpty());
        QCOMPARE(empty.value->nextPageToken, QStringLiteral("n2"));

        rig->gmail->enqueue("GET", rest("messages"), Answer::json(200, QJsonObject {{"messages", QJsonArray {QJsonObject {{"id", "b"}}, QJsonObject {{"id", "a"}}}}, {"nextPageToken", "x"}}));
        // The ids keep the server's order, b before a, and the token "x" is not followed: the last
        // request has no pageToken. This call also puts the label before maxResults and sends no
        // field mask, unlike listMessages.
        const auto ids = settled(rig->client().messageIDs("SENT", 50));
        QCOMPARE(*ids.value, (QStringList {"b", "a"}));
        QCOMPARE(queryOf(rig->gmail->requests().last()), (QStringList {"labelIds=SENT", "maxResults=50"}));

        rig->gmail->enqueue("GET", rest("threads"), Answer::json(200, QJsonObject {{"resultSizeEstimate", 0}}));
        const auto threads = settled(rig->client().listThreads(5));
        QVERIFY(threads.value->threads.isEmpty());
        QVERIFY(!threads.value->nextPageToken);

        // A page that does not decode is an error, not an empty page.
        rig->gmail->enqueue("GET", rest("threads"), Answer::json(200, QJsonObject {{"threads", QJsonArray {QJsonObject {{"historyId", "1"}}}}}));
        // The entry has a historyId but no id, and that one entry fails the whole page instead of
        // being dropped.
        QVERIFY(settled(rig->client().listThreads(5)).errorAs<DecodingError>());
    }

    void threadFetches()
    {
        // Nothing is queued for t1 and t2, so these answers come from the sample mailbox the rig
        // fills in.
        const auto meta = settled(rig->client().threadMetadata("t1"));
        QCOMPARE(meta.value->id, QStringLiteral("t1"));
        QCOMPARE(queryOf(rig->gmail->requests().last()),
                 (QStringList {"format=metadata", "metadataHeaders=From", "metadataHeaders=Subject", "metadataHeaders=To", "metadataHeaders=Cc",
                               "fields=id,historyId,messages(id,threadId,labelIds,snippet,internalDate,payload/headers)"}));
        const auto full = settled(rig->client().threadFull("t2"));
        QCOMPARE(full.value->messages.first().id, QStringLiteral("m2"));
        QCOMPARE(queryOf(rig->gmail->requests().last()), QStringList {"format=full"});

        // An id is one segment: "a/b" does not reach another resource.
        QCOMPARE(settled(rig->client().threadFull("a/b")).errorAs<APIError>()->status(), 404);
        // The raw target is compared because a decoded path would show "a/b" whether or not the
        // slash had been escaped.
        QCOMPARE(rig->gmail->requests().last().target, QByteArray("/gmail/v1/users/me/threads/a%2Fb?format=full"));
        // Escaping does not help with "..", since dots are legal in a path and URL normalisation
        // would climb out of the threads resource. The id is refused before sending, which the
        // unchanged request count proves.
        const int before = int(rig->gmail->requests().size());
        QVERIFY(settled(rig->client().threadMetadata("..")).errorAs<InvalidIdError>());
        QCOMPARE(rig->gmail->requests().size(), before);

        // An empty answer reads as {} and lacks the required id.
        rig->gmail->enqueue("GET", rest("threads/t1"), Answer::empty(200));
        // The queued empty answer takes precedence over the sample's own t1.
        QVERIFY(settled(rig->client().threadFull("t1")).errorAs<DecodingError>());
    }

    void metadataQuery()
    {
        QCOMPARE(GmailClient::metadataQuery({}, "id"), (GmailClient::Query {{"format", QStringLiteral("metadata")}, {"fields", QStringLiteral("id")}}));
        // Repeated header names are not merged: format, two metadataHeaders items and fields make
        // 4.
        QCOMPARE(GmailClient::metadataQuery({"To", "To"}, "f").size(), 4);
    }

    void attachment_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QByteArray>("bytes"); // "ERROR" for a decoding error
        // Six characters leave a remainder of 2 when divided by 4, so "aGVsbA" is completed to
        // "aGVsbA==" and gives four bytes.
        QTest::newRow("length 6: two = added") << "aGVsbA" << QByteArray("hell");
        QTest::newRow("length 8: none added") << "aGVsbG8h" << QByteArray("hello!");
        QTest::newRow("url alphabet") << "-_-_" << QByteArray::fromBase64("+/+/");
        QTest::newRow("standard alphabet tolerated") << "+/+/" << QByteArray::fromBase64("+/+/");
        QTest::newRow("padded already") << "aGk=" << QByteArray("hi");
        QTest::newRow("empty") << "" << QByteArray();
        // Qt's base64 decoder skips foreign characters by default, which would return damaged
        // bytes as a success. This row and the next require strict decoding.
        QTest::newRow("outside the alphabet") << "aGVs*G8h" << QByteArray("ERROR");
        QTest::newRow("line break inside") << "aGVs\nbG8h" << QByteArray("ERROR");
        // Five characters leave one over, and its 6 bits cannot make a byte, so no padding can
        // complete it.
        QTest::newRow("one stray character") << "aGVsb" << QByteArray("ERROR");
    }

    void attachment()
    {
        QFETCH(QString, data);
        QFETCH(QByteArray, bytes);
        // The size of 3 is wrong for several rows, "hell" among them, and they still succeed: the
        // size is not compared with the data.
        rig->gmail->enqueue("GET", rest("messages/m1/attachments/a/1"), Answer::json(200, QJsonObject {{"size", 3}, {"data", data}}));
        const auto s = settled(rig->client().attachment("m1", "a/1"));
        if (bytes == "ERROR") {
            QVERIFY2(s.errorAs<DecodingError>(), qPrintable(s.errorText()));
        } else {
            QVERIFY2(s.ok(), qPrintable(s.errorText()));
            QCOMPARE(*s.value, bytes);
        }
        QVERIFY(rig->gmail->requests().last().query.isEmpty());
    }

    void labelChangeAndTrash_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // "" for none
        QTest::addColumn<QByteArray>("answer");
        // Both arrays are sent even when one is empty.
        QTest::newRow("modify thread, nothing to add")
            << "modifyThread" << "threads/t%2F1/modify" << QByteArray(R"({"addLabelIds":[],"removeLabelIds":["INBOX","UNREAD"]})") << QByteArray("{}");
        // An HTML body with status 200 still counts as success, because the call gives no value
        // and does not parse the answer.
        QTest::newRow("modify message, answer not read")
            << "modifyMessage" << "messages/m1/modify" << QByteArray(R"({"addLabelIds":["STARRED"],"removeLabelIds":[]})") << QByteArray("<html>");
        QTest::newRow("trash message") << "trashMessage" << "messages/m1/trash" << QByteArray() << QByteArray("");
        QTest::newRow("trash thread") << "trashThread" << "threads/t%2F1/trash" << QByteArray() << QByteArray("{\"id\":\"t/1\"}");
    }

    void labelChangeAndTrash()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        // Queued answers are looked up by decoded path, so "t%2F1" becomes "t/1" here, while the
        // check below compares the escaped form that was really sent.
        rig->gmail->enqueue("POST", QUrl::fromPercentEncoding(rest(path).toUtf8()), Answer::bytes(200, answer, "text/html"));
        // The task is awaited in a later statement than the one creating it, so the client has a
        // name to stay alive until then.
        const GmailClient c = rig->client();
        QCoro::Task<void> task = op == u"modifyThread"    ? c.modifyThread("t/1", {}, {"INBOX", "UNREAD"})
                                 : op == u"modifyMessage" ? c.modifyMessage("m1", {"STARRED"}, {})
                                 : op == u"trashMessage"  ? c.trashMessage("m1")
                                                          : c.trashThread("t/1");
        const auto s = settled(std::move(task));
        QVERIFY2(s.ok(), qPrintable(s.errorText()));
        const auto sent = rig->gmail->requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(QString::fromLatin1(sent.target), rest(path));
        QCOMPARE(sent.body, body);
        // A request without a body must not announce a content type either.
        QCOMPARE(sent.header("Content-Type"), body.isEmpty() ? QByteArray() : QByteArray("application/json"));
    }

    void modifyFailure_isThrown()
    {
        // Success answers are not read, but an error's body is: its text has to reach the caller
        // in message().
        rig->gmail->enqueue("POST", rest("messages/m1/modify"), FakeGmailServer::error(400, "Invalid label"));
        QCOMPARE(settled(rig->client().modifyMessage("m1", {"nope"}, {})).errorAs<APIError>()->message(), QStringLiteral("Invalid label"));
    }

    void draftSearch_data()
    {
        QTest::addColumn<QList<QJsonObject>>("pages");
        QTest::addColumn<QString>("found"); // "-" absent, "ERROR" APIError
        QTest::addColumn<QStringList>("tokensSent");

        const auto draft = [](const QString &id, const QString &message) { return QJsonObject {{"id", id}, {"message", QJsonObject {{"id", message}, {"threadId", "t"}}}}; };
        const QJsonObject p1 {{"drafts", QJsonArray {draft("r1", "x1")}}, {"nextPageToken", "A"}};
        const QJsonObject p2NoDrafts {{"nextPageToken", "B"}};
        const QJsonObject p3 {{"drafts", QJsonArray {draft("r2", "x2"), draft("r3", "target"), draft("r4", "target")}}};
        // The second page has no drafts but does have a token, so the search goes on. On the third
        // page r3 and r4 both hold the target and the earlier one wins.
        QTest::newRow("third page, first match") << QList<QJsonObject> {p1, p2NoDrafts, p3} << "r3" << QStringList {"", "A", "B"};
        QTest::newRow("not found after the last page") << QList<QJsonObject> {p1, QJsonObject {}} << "-" << QStringList {"", "A"};
        QTest::newRow("exact match only") << QList<QJsonObject> {QJsonObject {{"drafts", QJsonArray {draft("r5", "TARGET")}}}} << "-" << QStringList {""};
        // The tokens run A, C, A. The last differs from the one just before it, so the search must
        // remember every token it has used or it would loop for ever.
        QTest::newRow("repeated token stops")
            << QList<QJsonObject> {p1, QJsonObject {{"nextPageToken", "C"}}, QJsonObject {{"nextPageToken", "A"}}} << "-" << QStringList {"", "A", "C"};
        // The failing page is requested once: a 500 is passed on without a resend.
        QTest::newRow("error on a page is thrown") << QList<QJsonObject> {p1} << "ERROR" << QStringList {"", "A"};
    }

    void draftSearch()
    {
        QFETCH(QList<QJsonObject>, pages);
        QFETCH(QString, found);
        QFETCH(QStringList, tokensSent);
        // Answers queued for the same path are used up in this order, one per page request.
        for (const QJsonObject &page : pages)
            rig->gmail->enqueue("GET", rest("drafts"), Answer::json(200, page));
        if (found == u"ERROR")
            rig->gmail->enqueue("GET", rest("drafts"), FakeGmailServer::error(500, "Backend Error"));
        const auto s = settled(rig->client().findDraftID("target"));
        if (found == u"ERROR")
            QCOMPARE(s.errorAs<APIError>()->status(), 500);
        else
            QCOMPARE(s.value->value_or("-"), found);
        // The first request has no pageToken and is recorded as "", which is why each expected
        // list starts with an empty string. The item count tells a missing token from an empty
        // one.
        QStringList tokens;
        for (const auto &r : rig->gmail->requests("GET", rest("drafts"))) {
            QCOMPARE(r.queryItem("maxResults"), QStringLiteral("500"));
            QCOMPARE(r.query.size(), r.hasQueryItem("pageToken") ? 2 : 1);
            tokens.append(r.queryItem("pageToken"));
        }
        QCOMPARE(tokens, tokensSent);
    }

    void labelAndSendAsLists()
    {
        const auto labels = settled(rig->client().labels());
        QCOMPARE(labels.value->size(), 2);
        const auto aliases = settled(rig->client().sendAsList());
        QCOMPARE(aliases.value->first().sendAsEmail, QStringLiteral("ada@example.com"));
        // A missing list and an empty body both read as an empty list here, whereas a thread
        // without its id is an error.
        rig->gmail->enqueue("GET", rest("labels"), Answer::json(200, QJsonObject {}));
        rig->gmail->enqueue("GET", rest("settings/sendAs"), Answer::empty(200));
        QVERIFY(settled(rig->client().labels()).value->isEmpty());
        QVERIFY(settled(rig->client().sendAsList()).value->isEmpty());
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(OperationsTest)
#include "tst_operations.moc"
