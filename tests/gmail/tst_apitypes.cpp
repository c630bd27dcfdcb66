/*
 * Checks how Gmail answers turn from JSON into typed records, how outgoing records are written
 * back, and how base64 bodies and millisecond dates are parsed. Where a slot has a partner ending
 * in _data, Qt Test runs that partner first to fill a table, then calls the slot once per row, and
 * QFETCH reads the row's columns by name. The remaining slots carry their inputs inline. A decode
 * reports failure as an empty optional, so the tests look at has_value() as well as at the decoded
 * fields. No state is shared between slots, so each can run alone.
 */
#include "gmail/ApiTypes.h"
#include "model/Json.h"

#include <QTest>

class TestApiTypes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("id and threadId only") << QByteArray(R"({"id":"m","threadId":"t"})") << true;
        // Both id and threadId are required, and a null counts as missing. For optional fields
        // null means absent, but a value of the wrong type still fails the whole message.
        QTest::newRow("no threadId") << QByteArray(R"({"id":"m"})") << false;
        QTest::newRow("null threadId") << QByteArray(R"({"id":"m","threadId":null})") << false;
        // The date has to arrive as a JSON string of digits; a bare number is a type mismatch.
        QTest::newRow("internalDate as number") << QByteArray(R"({"id":"m","threadId":"t","internalDate":1000})") << false;
        QTest::newRow("null optional") << QByteArray(R"({"id":"m","threadId":"t","snippet":null,"payload":null})") << true;
        QTest::newRow("mistyped optional") << QByteArray(R"({"id":"m","threadId":"t","labelIds":"INBOX"})") << false;
        // The header two part levels below the payload has a name but no value. That one failure
        // must travel up through both parts and the payload and reject the message.
        QTest::newRow("bad header deep in tree")
            << QByteArray(R"({"id":"m","threadId":"t","payload":{"parts":[{"parts":[{"headers":[{"name":"a"}]}]}]}})") << false;
        QTest::newRow("unknown keys") << QByteArray(R"({"id":"m","threadId":"t","sizeEstimate":5,"x":{}})") << true;
    }
    void message()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto m = Json::decode<APIMessage>(json);
        QCOMPARE(m.has_value(), ok);
        // The closing brace in the pattern limits this check to the row with nothing but the two
        // ids, where every optional must be unset. The other accepted rows have more keys after
        // threadId.
        if (ok && json.contains("\"id\":\"m\",\"threadId\":\"t\"}")) {
            QVERIFY(!m->labelIds && !m->snippet && !m->internalDate && !m->payload);
        }
    }

    void fullMessageTree()
    {
        // moc cannot read raw strings that span lines.
        const QByteArray json = R"({"id":"m","threadId":"t","labelIds":["INBOX","UNREAD"],)"
                                R"("internalDate":"1700000000123","payload":{"mimeType":"multipart/mixed",)"
                                R"("headers":[{"name":"Subject","value":"Hi"}],)"
                                R"("parts":[{"partId":"0","mimeType":"text/plain","body":{"size":3,"data":"SGk_"}},)"
                                R"({"partId":"1","filename":"a.pdf","body":{"attachmentId":"att","size":10}}]}})";
        const auto m = Json::decode<APIMessage>(json);
        QVERIFY(m);
        QCOMPARE(m->labelIds, QStringList({"INBOX", "UNREAD"}));
        // The size is checked before the parts are indexed, because a failed QCOMPARE leaves the
        // function at once.
        QCOMPARE(m->payload->parts.size(), 2);
        QCOMPARE(m->payload->parts[0].body->data, QStringLiteral("SGk_"));
        QCOMPARE(m->payload->parts[1].body->attachmentId, QStringLiteral("att"));
        // The final 123 shows that the milliseconds survive the conversion to a date and back.
        QCOMPARE(m->date().unixMilliseconds(), qint64(1700000000123));
    }

    void threadListWithoutThreadsIsEmptyLastPage()
    {
        // An answer without a threads key is a valid empty page, and the missing nextPageToken
        // marks it as the last one.
        const auto l = Json::decode<APIThreadList>("{}");
        QVERIFY(l);
        QVERIFY(l->threads.isEmpty());
        QVERIFY(!l->nextPageToken);
        const auto t = Json::decode<APIThreadList>(R"({"threads":[{"id":"a","historyId":"9"}],"nextPageToken":"p"})");
        QCOMPARE(t->threads.first().historyId, QStringLiteral("9"));
        QCOMPARE(t->nextPageToken, QStringLiteral("p"));
    }

    void oneBadLabelFailsTheList()
    {
        // The second label has no name. The list is refused as a whole rather than returned with
        // just the good entry.
        QVERIFY(!Json::decode<APILabelsAnswer>(R"({"labels":[{"id":"INBOX","name":"INBOX"},{"id":"L1"}]})"));
        const QByteArray labels = R"({"labels":[{"id":"L1","name":"Work","threadsUnread":3,"color":{"backgroundColor":"#fb4c2f","textColor":"#fff"}}]})";
        const auto ok = Json::decode<APILabelsAnswer>(labels);
        QVERIFY(ok);
        QCOMPARE(ok->labels.first().color->backgroundColor, QStringLiteral("#fb4c2f"));
        QCOMPARE(ok->labels.first().threadsUnread, qint64(3));
        QVERIFY(Json::decode<APILabelsAnswer>("{}")->labels.isEmpty());
    }

    void headerValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // null: absent
        // Both names match "subject" when case is ignored, so the result depends on order: the
        // first header wins and "second" is not returned.
        const QByteArray two = R"({"headers":[{"name":"Subject","value":"first"},{"name":"SUBJECT","value":"second"}]})";
        QTest::newRow("first of two, any case") << two << "subject" << "first";
        QTest::newRow("missing") << two << "From" << QString();
        QTest::newRow("no headers") << QByteArray("{}") << "subject" << QString();
        QTest::newRow("empty headers") << QByteArray(R"({"headers":[]})") << "subject" << QString();
        QTest::newRow("not trimmed") << QByteArray(R"({"headers":[{"name":"Subject ","value":"x"}]})") << "Subject" << QString();
        QTest::newRow("children not searched")
            << QByteArray(R"({"parts":[{"headers":[{"name":"Subject","value":"x"}]}]})") << "Subject" << QString();
    }
    void headerValue()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The decoded part is dereferenced without a check, so every row needs JSON that decodes
        // as APIPart. An empty object qualifies.
        const auto v = Json::decode<APIPart>(json)->headerValue(name);
        QCOMPARE(v.has_value(), !expected.isNull());
        if (v)
            QCOMPARE(*v, expected);
    }

    void internalDate_data()
    {
        QTest::addColumn<QString>("text"); // null: absent
        QTest::addColumn<double>("seconds");
        QTest::newRow("absent") << QString() << 0.0;
        QTest::newRow("one second") << "1000" << 1.0;
        // The text is in milliseconds and the result in seconds: 1500.5 / 1000 = 1.5005, with the
        // half millisecond kept.
        QTest::newRow("fraction of a millisecond stays") << "1500.5" << 1.5005;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("leading space") << " 1000" << 0.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("exponent") << "1e3" << 0.0;
        QTest::newRow("hex") << "0x10" << 0.0;
        // 400 nines exceed the largest double, about 1.8e308, so a plain conversion would overflow
        // to infinity. The expected result is 0, as for unreadable text.
        QTest::newRow("huge digits stay finite") << QString(400, u'9') << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("dot only") << "." << 0.0;
    }
    void internalDate()
    {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        // A null QString in the table stands for a missing date and becomes nullopt. The "empty"
        // row is not null, so it reaches the function as an empty string.
        const double s = internalDateUnixSeconds(text.isNull() ? std::nullopt : std::optional(text));
        QVERIFY(std::isfinite(s));
        QCOMPARE(s, seconds);
    }

    void errorBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // null: does not decode
        QTest::newRow("google error") << QByteArray(R"({"error":{"code":404,"message":"Not Found","status":"NOT_FOUND"}})") << "Not Found";
        QTest::newRow("error is a string") << QByteArray(R"({"error":"invalid_grant"})") << QString();
        QTest::newRow("no message") << QByteArray(R"({"error":{"code":500}})") << QString();
        QTest::newRow("not json") << QByteArray("<html>502</html>") << QString();
    }
    void errorBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const auto m = APIErrorRecord::messageOf(body);
        // The presence check comes first, so an unexpected empty result fails here and a null
        // expectation skips the text comparison.
        QCOMPARE(m.has_value(), !message.isNull());
        if (m)
            QCOMPARE(*m, message);
    }

    void answers()
    {
        QVERIFY(!Json::decode<APIIdAnswer>("{}"));
        // The empty message object does not matter here, since the id alone is enough. A draft
        // list is stricter: each draft needs its message.
        QCOMPARE(Json::decode<APIIdAnswer>(R"({"id":"d1","message":{}})")->id, QStringLiteral("d1"));
        QVERIFY(!Json::decode<APIDataAnswer>(R"({"size":3})"));
        const auto drafts = Json::decode<APIDraftListAnswer>(R"({"drafts":[{"id":"d","message":{"id":"m","threadId":"t"}}]})");
        QCOMPARE(drafts->drafts.first().message.id, QStringLiteral("m"));
        QVERIFY(!Json::decode<APIDraftListAnswer>(R"({"drafts":[{"id":"d"}]})"));
        const auto list = Json::decode<APIMessageListAnswer>(R"({"resultSizeEstimate":0})");
        QVERIFY(list && list->messages.isEmpty() && !list->nextPageToken);
        QVERIFY(Json::decode<APISendAsAnswer>(R"({"sendAs":[{"sendAsEmail":"a@b","isDefault":true}]})")->sendAs.first().isDefault.value());
        QVERIFY(!Json::decode<APISendAsAnswer>(R"({"sendAs":[{"sendAsEmail":"a@b","isDefault":"yes"}]})"));
    }

    void writtenRecords()
    {
        // Output is compared byte for byte, so key order and spacing count. An empty label list is
        // still written as [], while unset optionals below are left out entirely.
        QCOMPARE(Json::compact(APILabelChange{{}, {"UNREAD"}}.toJson()), QByteArray(R"({"addLabelIds":[],"removeLabelIds":["UNREAD"]})"));
        QCOMPARE(Json::compact(APIMessageMeta{}.toJson()), QByteArray("{}"));
        QCOMPARE(Json::compact(APIMessageMeta{"t1"}.toJson()), QByteArray(R"({"threadId":"t1"})"));
        QCOMPARE(Json::compact(APIDraftMeta{}.toJson()), QByteArray("{}"));
        // A message that is set but has no thread is written as {}, unlike an unset message, which
        // leaves no key.
        QCOMPARE(Json::compact(APIDraftMeta{"d1", APIMessageMeta{}}.toJson()), QByteArray(R"({"id":"d1","message":{}})"));
        QCOMPARE(Json::compact(APIDraftMeta{std::nullopt, APIMessageMeta{"t"}}.toJson()), QByteArray(R"({"message":{"threadId":"t"}})"));
    }

    void base64Url()
    {
        // "SGk_" gives the three bytes "Hi?", and the tail "-w" holds 12 bits, of which the first
        // 8 are 0xfb. This decoder takes the URL alphabet with or without padding, but refuses "/"
        // and "+", which decodeGmailBase64 accepts.
        QCOMPARE(decodeBase64Url(u"SGk_-w"), std::optional(QByteArray("Hi?\xfb")));
        QCOMPARE(decodeBase64Url(u"SGk_-w=="), std::optional(QByteArray("Hi?\xfb")));
        QVERIFY(!decodeBase64Url(u"SGk/+w"));
        QVERIFY(!decodeBase64Url(u"S Gk"));
    }

    void gmailBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        const std::optional<QByteArray> hi("Hi?\xfb");
        const std::optional<QByteArray> none;
        QTest::newRow("url alphabet") << "SGk_-w" << hi;
        QTest::newRow("standard alphabet") << "SGk/+w" << hi;
        QTest::newRow("both alphabets") << "SGk_+w" << hi;
        QTest::newRow("padded") << "SGk_-w==" << hi;
        // Six characters would need two pads to fill the quad; a single one is tolerated, but
        // three are refused below.
        QTest::newRow("half padded") << "SGk_-w=" << hi;
        QTest::newRow("whole quad, one pad") << "SGk=" << std::optional<QByteArray>("Hi");
        QTest::newRow("quads then a tail") << "SGVsbG8gd29ybGQ" << std::optional<QByteArray>("Hello world");
        // Empty text is a success with zero bytes, which is distinct from the nullopt used for bad
        // input.
        QTest::newRow("empty") << "" << std::optional<QByteArray>(QByteArray());
        // The tail "-wA" carries 18 bits, giving 0xfb and 0x00. The explicit length 5 is needed
        // because QByteArray would otherwise stop at the zero byte.
        QTest::newRow("one character too many") << "SGk_-wA" << std::optional(QByteArray("Hi?\xfb\x00", 5));
        // One leftover character carries 6 bits, too few for a byte, so the text is rejected
        // instead of being cut to "Hi?".
        QTest::newRow("stray last character") << "SGk_-" << none;
        QTest::newRow("padding then more") << "SGk_-w=x" << none;
        QTest::newRow("padding inside") << "SG=k" << none;
        QTest::newRow("only padding") << "====" << none;
        QTest::newRow("three pads") << "SGk_-w===" << none;
        QTest::newRow("space") << "S Gk" << none;
        QTest::newRow("line break") << "SGk_\n-w" << none;
        QTest::newRow("not ASCII") << u"SGk\u00e9"_qs << none;
    }

    // Gmail's data: either alphabet, padding optional, nothing else.
    void gmailBase64()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QByteArray>, bytes);
        // Comparing whole optionals checks success and content together, so a rejected text and an
        // empty result cannot be confused.
        QCOMPARE(decodeGmailBase64(text), bytes);
    }
};

// Runs the slots under QCoreApplication, so no display is needed. The moc include below has to
// follow the class, because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestApiTypes)
#include "tst_apitypes.moc"
