/*
 * Checks how the client's metadata and label calls pack ids into multipart batch requests and put
 * the answers back into slots in input order. The round-trip tests go through rig->client() to a
 * fake Gmail host, whose batch switches reorder, drop or spoil parts, then compare the filled
 * slots with the batch calls and single GETs the host recorded. boundaryOf() and parse() feed raw
 * bytes straight to the static parsers. init() builds a new rig and resets the shared fallback
 * gauge, and cleanup() fails the test if the rig recorded problems.
 */
#include "gmail/GmailBatch.h"
#include "kit/GmailRig.h"
#include "kit/TaskHelpers.h"

#include <QTest>

using Answer = FakeHttpServer::Answer;
using Results = QList<std::optional<APIMessage>>;

Q_DECLARE_METATYPE(GmailBatch::PartResult)

namespace {

// Gives m0, m1 and so on. Results are checked by position, so the number in the id is also the
// slot in which that message must come back.
QStringList messageIds(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QStringLiteral("m%1").arg(i));
    return ids;
}

// Which slots hold the message with the matching id (the rest must be absent).
QList<int> presentSlots(const Results &results, const QStringList &ids)
{
    QList<int> present;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results.at(i)) {
            // A message in the wrong slot is an error, not an absence. QTest::qFail is called
            // directly because the QFAIL macro contains a bare return, which does not compile in a
            // function returning a value; the scan goes on after it.
            if (results.at(i)->id != ids.at(i))
                QTest::qFail(qPrintable(QStringLiteral("slot %1 holds %2").arg(i).arg(results.at(i)->id)), __FILE__, __LINE__);
            present.append(int(i));
        }
    }
    return present;
}

// The expected slot list: range(5, {3}) gives 0, 1, 2, 4.
QList<int> range(int n, QList<int> except = {})
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        if (!except.contains(i))
            out.append(i);
    return out;
}

const QStringList headers {QStringLiteral("From"), QStringLiteral("Subject")};

} // namespace

class BatchTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GmailRig> rig;

    // Registers messages under the same ids that messageIds() produces, so callers must pass the
    // same count to both.
    void addMessages(int count)
    {
        for (const QString &id : messageIds(count))
            rig->gmail->messages.insert(id, QJsonObject {{"id", id}, {"threadId", "t" + id}, {"labelIds", QJsonArray {"INBOX"}}});
    }

    // Counts GETs below messages/, which is how the fallback shows itself. The batch call is a
    // POST and is not included; each comparison adds 1 or 0.
    int singleGets() const
    {
        int n = 0;
        for (const auto &r : rig->gmail->requests())
            n += r.method == "GET" && r.path.startsWith(FakeGmailServer::restPath("messages/"));
        return n;
    }

private slots:
    void init()
    {
        rig = std::make_unique<GmailRig>();
        // The gauge is reached through a static function and outlives the rig, so a peak left by
        // an earlier test would otherwise show up in the next one.
        GmailBatch::fallbackGauge() = {};
    }

    void cleanup()
    {
        if (rig)
            QVERIFY2(rig->problems().isEmpty(), qPrintable(rig->problems().join('\n')));
        rig.reset();
    }

    void chunking_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("calls");
        QTest::newRow("120: 50, 50, 20") << 120 << QList<int> {50, 50, 20};
        QTest::newRow("51: 50, 1") << 51 << QList<int> {50, 1};
        QTest::newRow("2: one call") << 2 << QList<int> {2};
    }

    // Chunks go out one after the other, in order, Content-IDs counting from i0 in each, and
    // every answer lands in its own slot without a single GET.
    void chunking()
    {
        // Takes 120 ids through three calls of 50, 50 and 20, or 51 ids through 50 and 1. A last
        // chunk of one id still travels as a batch, although a list of one id does not.
        QFETCH(int, count);
        QFETCH(QList<int>, calls);
        addMessages(count);
        const QStringList ids = messageIds(count);
        const auto s = settled(rig->client().messagesMetadata(ids, headers));
        QVERIFY(s.ok());
        QCOMPARE(presentSlots(*s.value, ids), range(count));
        QCOMPARE(rig->gmail->itemsPerCall(), calls);
        QCOMPARE(singleGets(), 0);
        // Index of the first id of the current call: 0, 50 and 100 for the 120 row. Content-IDs
        // restart in each call, so the last parts there are named i49, i49 and i19.
        int first = 0;
        for (const auto &call : rig->gmail->batchCalls) {
            QCOMPARE(call.parts.first().id, ids.at(first));
            QCOMPARE(call.parts.last().contentId, "i" + QByteArray::number(call.parts.size() - 1));
            first += int(call.parts.size());
        }
        // A peak of one request at the host proves that a chunk waits for the answer to the one
        // before it.
        QCOMPARE(rig->gmail->maxInFlight(), 1);
    }

    void innerRequestTarget()
    {
        addMessages(2);
        // Two ids are needed, since a single one goes out as a plain GET with no inner request to
        // inspect. The slash in the second must be escaped, or it would split the id into two path
        // segments.
        QVERIFY(settled(rig->client().threadsMetadata({"t1", "a/b"})).ok());
        QCOMPARE(rig->gmail->batchCalls.size(), 1);
        const auto parts = rig->gmail->batchCalls.first().parts;
        QCOMPARE(parts.at(0).target,
                 QByteArray("/gmail/v1/users/me/threads/t1?format=metadata&metadataHeaders=From&metadataHeaders=Subject"
                            "&metadataHeaders=To&metadataHeaders=Cc&fields=id%2ChistoryId%2Cmessages%28id%2CthreadId%2C"
                            "labelIds%2Csnippet%2CinternalDate%2Cpayload/headers%29"));
        QVERIFY(parts.at(1).target.startsWith("/gmail/v1/users/me/threads/a%2Fb?"));
    }

    // Every way an answer can miss, with what reaches the caller and what was sent.
    void fallbacks_data()
    {
        // setup is a comma-separated list of switches decoded in fallbacks(). batchCalls and
        // singles count requests at the host, so a row pins down the route taken as well as the
        // result.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<int>("batchCalls");
        QTest::addColumn<int>("singles");

        QTest::newRow("empty list: nothing sent") << 0 << "" << QList<int> {} << 0 << 0;
        QTest::newRow("one item: a plain GET") << 1 << "" << range(1) << 0 << 1;
        QTest::newRow("parts in reverse order") << 5 << "reverse" << range(5) << 1 << 0;
        QTest::newRow("no Content-IDs: place decides") << 5 << "omitIds" << range(5) << 1 << 0;
        QTest::newRow("quoted boundary, further parameter") << 5 << "quoted" << range(5) << 1 << 0;
        QTest::newRow("part naming position 99 dropped") << 5 << "stray99" << range(5) << 1 << 0;
        QTest::newRow("missing part fetched singly") << 5 << "drop:m2" << range(5) << 1 << 1;
        // The part is reported as not found while the message exists, so the single GET finds it.
        // Adding gone:m3 in the next row removes the message itself, and slot 3 stays empty.
        QTest::newRow("404 part recovered singly") << 5 << "404:m3" << range(5) << 1 << 1;
        QTest::newRow("404 part, single 404 too: absent") << 5 << "404:m3,gone:m3" << range(5, {3}) << 1 << 1;
        QTest::newRow("200 with empty body fetched singly") << 5 << "empty:m1" << range(5) << 1 << 1;
        // The number after the x is how many whole batch calls fail. One failure is cured by
        // resending the chunk; two use up the resend and send the items singly.
        QTest::newRow("500 once: chunk resent") << 5 << "500x1" << range(5) << 2 << 0;
        QTest::newRow("500 twice: every item singly") << 5 << "500x2" << range(5) << 2 << 5;
        QTest::newRow("500 twice, one gone singly") << 5 << "500x2,gone:m0" << range(5, {0}) << 2 << 5;
        QTest::newRow("no boundary once: resent") << 5 << "json x1" << range(5) << 2 << 0;
        // Differs from the 500 rows: an answer that arrives but is not multipart is asked for once
        // more and then given up, with all five slots absent and no single GET.
        QTest::newRow("no boundary twice: absent, no singles") << 5 << "json x2" << QList<int> {} << 2 << 0;
    }

    void fallbacks()
    {
        QFETCH(int, count);
        QFETCH(QString, setup);
        QFETCH(QList<int>, present);
        QFETCH(int, batchCalls);
        QFETCH(int, singles);
        addMessages(count);
        auto &b = rig->gmail->batch;
        for (const QString &step : setup.split(u',', Qt::SkipEmptyParts)) {
            // Text after the first colon, such as m2 in drop:m2; empty for switches that take no
            // argument.
            const QString arg = step.section(u':', 1);
            if (step == u"reverse")
                b.reverse = true;
            else if (step == u"omitIds")
                b.omitContentIds = true;
            else if (step == u"quoted")
                b.quotedBoundary = true;
            else if (step == u"stray99")
                b.extraPositions = {99};
            else if (step.startsWith(u"drop:"))
                b.dropIds.insert(arg);
            else if (step.startsWith(u"404:"))
                b.notFoundIds.insert(arg);
            else if (step.startsWith(u"empty:"))
                b.emptyBodyIds.insert(arg);
            else if (step.startsWith(u"gone:"))
                rig->gmail->messages.remove(arg);
            else if (step.startsWith(u"500x"))
                b.failWhole = step.mid(4).toInt();
            else if (step.startsWith(u"json x"))
                b.nonMultipart = step.mid(6).toInt();
            else
                QFAIL(qPrintable("unknown setup " + step));
        }
        const QStringList ids = messageIds(count);
        const auto s = settled(rig->client().messagesMetadata(ids, headers));
        // The call as a whole succeeds even when items are missing. Absence is reported per slot,
        // and the result keeps the length of the input.
        QVERIFY(s.ok());
        QCOMPARE(s.value->size(), count);
        QCOMPARE(presentSlots(*s.value, ids), present);
        QCOMPARE(rig->gmail->batchCalls.size(), batchCalls);
        QCOMPARE(singleGets(), singles);
        if (batchCalls == 2) // the repeated call makes its own boundary
            QVERIFY(rig->gmail->batchCalls.at(0).boundary != rig->gmail->batchCalls.at(1).boundary);
    }

    // The fallback runs 8 single GETs at a time. The server can see at most 6 (the network
    // manager's connections per host), so the 8 are counted where the runner starts them.
    void fallback_atMostEightInFlight()
    {
        addMessages(20);
        // Both the first try and the resend must fail, as only then are all 20 items fetched
        // singly.
        rig->gmail->batch.failWhole = 2;
        // Holding answers back makes the GETs pile up. With instant answers the runner might not
        // reach its limit and the peak of 8 could not be checked.
        rig->gmail->setHolding(true);
        auto task = settle(rig->client().messagesMetadata(messageIds(20), headers));
        int held = 0;
        // A round gives the event loop 10 ms, checks the limit and lets held answers go. 500
        // rounds cap the wait at about 5 s, so a stuck task fails at the check below and does not
        // hang the run.
        while (!task.isReady() && held++ < 500) {
            QTest::qWait(10);
            QVERIFY(GmailBatch::fallbackGauge().inFlight <= 8);
            rig->gmail->releaseHeld();
        }
        QVERIFY(task.isReady());
        const auto s = QCoro::waitFor(task);
        QCOMPARE(presentSlots(*s.value, messageIds(20)), range(20));
        // Exactly 8: a lower peak would mean that the fallback does not use its full width. Back
        // at 0 afterwards, no start is left without its matching finish.
        QCOMPARE(GmailBatch::fallbackGauge().peak, 8);
        QCOMPARE(GmailBatch::fallbackGauge().inFlight, 0);
        QVERIFY(rig->gmail->maxInFlight() <= 8);
        QCOMPARE(singleGets(), 20);
    }

    void otherRecords_andUnusableIds()
    {
        rig->gmail->labels.append(QJsonObject {{"id", "Label_2"}, {"name", "Later"}, {"threadsUnread", 4}});
        // The unknown id sits in the middle to show that its gap is kept: Label_2 stays in slot 2
        // and does not move up.
        const auto labels = settled(rig->client().labelCounts({"INBOX", "nope", "Label_2"}));
        QCOMPARE(labels.value->size(), 3);
        QCOMPARE(labels.value->at(0)->name, QStringLiteral("INBOX"));
        QVERIFY(!labels.value->at(1));
        QCOMPARE(labels.value->at(2)->threadsUnread, 4);

        const auto threads = settled(rig->client().threadsMetadata({"t2", "..", "t1"}));
        QCOMPARE(threads.value->size(), 3);
        QCOMPARE(threads.value->at(0)->id, QStringLiteral("t2"));
        QVERIFY(!threads.value->at(1)); // never sent: ".." would leave the threads collection
        QCOMPARE(threads.value->at(2)->id, QStringLiteral("t1"));
        // Three labels went out in the first call, but two threads in the second, since the
        // unusable id was left out while still holding slot 1 in the result.
        QCOMPARE(rig->gmail->itemsPerCall(), (QList<int> {3, 2}));
    }

    void refreshesTokenOn401()
    {
        addMessages(3);
        // The 401 answers the whole batch call, not a part in it. The call is repeated with a new
        // token, so the two posts carry different Authorization headers and no item needs a single
        // GET.
        rig->gmail->enqueue("POST", FakeGmailHost::batchPath, FakeGmailServer::error(401, "Invalid Credentials"));
        const auto s = settled(rig->client().messagesMetadata(messageIds(3), headers));
        QCOMPARE(presentSlots(*s.value, messageIds(3)), range(3));
        const auto sent = rig->gmail->requests("POST", FakeGmailHost::batchPath);
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent.at(0).header("Authorization") != sent.at(1).header("Authorization"));
    }

    void boundaryOf_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("boundary"); // "-" for none
        QTest::newRow("plain") << QByteArray("multipart/mixed; boundary=batch_abc") << "batch_abc";
        // The value ends at the closing quote, so the charset is not taken in, and the blank
        // inside the quotes is trimmed.
        QTest::newRow("quoted, more parameters") << QByteArray("multipart/mixed; boundary=\" batch_abc\"; charset=UTF-8") << "batch_abc";
        QTest::newRow("JSON answer") << QByteArray("application/json; charset=UTF-8") << "-";
        QTest::newRow("empty value") << QByteArray("multipart/mixed; boundary=\"\"") << "-";
        QTest::newRow("name is case sensitive") << QByteArray("multipart/mixed; Boundary=x") << "-";
    }

    void boundaryOf()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, boundary);
        // Turns a missing boundary into the dash used in the table, so an empty value is seen to
        // count as none and not as an empty string.
        QCOMPARE(GmailBatch::boundaryOf(contentType).value_or(QStringLiteral("-")), boundary);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("statuses"); // per slot of 3
        QTest::addColumn<QStringList>("bodies");  // per slot; "-" absent

        const auto part = [](const QByteArray &head, const QByteArray &answer) { return "--B\r\n" + head + "\r\n\r\n" + answer + "\r\n"; };
        // Numbers decide the slot: i2 comes first in the body but fills slot 2. Nothing answers
        // for slot 1, so it keeps status 0 and no body. The preamble holds a different delimiter,
        // which must not start a part.
        QTest::newRow("numbered, any order, trimmed body")
            << QByteArray("preamble --X\r\n" + part("Content-ID: <response-i2>", "HTTP/1.1 200 OK\r\n\r\n  {\"a\":2}\r\n\r\n")
                          + part("Content-ID: <response-i0>", "HTTP/1.1 404 Not Found\r\nX: y\r\n\r\n{}") + "--B--\r\n")
            << QList<int> {404, 0, 200} << QStringList {"{}", "-", "{\"a\":2}"};
        // Bare line feeds are accepted as well as CRLF. The first part has no Content-ID and the
        // second has one that is not a number, so both fall back to their place in the body, 0 and
        // 1.
        QTest::newRow("LF only; place when unnumbered or non-numeric")
            << QByteArray("--B\nContent-Type: application/http\n\nHTTP/1.1 200 OK\n\nzero\n--B\nContent-ID: <response-iX>\n\nHTTP/1.1 201\n\none\n--B--")
            << QList<int> {200, 201, 0} << QStringList {"zero", "one", "-"};
        // i7 lies outside the three slots and is dropped, as is the part without a blank line. The
        // last part has a status line with no number: its slot keeps status 0 but does get a body,
        // an empty one.
        QTest::newRow("no blank line, out of range, unreadable status")
            << QByteArray(part("Content-ID: <response-i7>", "HTTP/1.1 200 OK\r\n\r\nfar") + "--B\r\nno blank line\r\n"
                          + part("Content-ID: <response-i2>", "\r\nHTTP/1.1 OK\r\n\r\n") + "--B--\r\n")
            << QList<int> {0, 0, 0} << QStringList {"-", "-", ""};
        // The second answer for slot 1 wins with both its status and its body. There is no closing
        // delimiter either, so the last part runs to the end of the data.
        QTest::newRow("later part replaces an earlier one")
            << QByteArray(part("Content-ID: <response-i1>", "HTTP/1.1 500 x\r\n\r\nfirst") + part("Content-ID: <response-i1>", "HTTP/1.1 200 OK\r\n\r\nsecond"))
            << QList<int> {0, 200, 0} << QStringList {"-", "second", "-"};
        QTest::newRow("no delimiter at all") << QByteArray("HTTP/1.1 200 OK\r\n\r\n{}") << QList<int> {0, 0, 0} << QStringList {"-", "-", "-"};
        // The lone byte ff is not valid UTF-8 and becomes the replacement character U+FFFD, which
        // is ef bf bd in UTF-8.
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray(part("", "HTTP/1.1 200 OK\r\n\r\n\xff")) << QList<int> {200, 0, 0} << QStringList {"\xef\xbf\xbd", "-", "-"};
    }

    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, bodies);
        // The trailing underscore is needed because Qt defines slots as a macro.
        const auto slots_ = GmailBatch::parseBatchResponse(body, "B", 3);
        QCOMPARE(slots_.size(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(slots_.at(k).status, statuses.at(k));
            // Keeps an absent body, shown as a dash, apart from one that is present but empty.
            QCOMPARE(slots_.at(k).body ? QString::fromUtf8(*slots_.at(k).body) : QStringLiteral("-"), bodies.at(k));
        }
    }
};

QTEST_GUILESS_MAIN(BatchTest)
#include "tst_batch.moc"
