// The direct reader of cached lists: every file it takes gives exactly what the checked JSON reader
// gives, and every file outside the writer's shape is left to the checked reader.
#include "model/JsonCodable.h"
#include "model/Page.h"
#include "model/PageReader.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Gives the checked reader's answer in the form readCachedPage uses, with nothing for a refusal.
// Only DecodingError counts as a refusal; another exception is not swallowed.
std::optional<Page> checked(const QByteArray &bytes)
{
    try {
        return JsonCodable::decode<Page>(JsonCodable::fromBytes(bytes));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

bool same(const Page &a, const Page &b)
{
    return a.threads == b.threads && a.nextPageToken == b.nextPageToken && a.refreshed == b.refreshed
        && a.older == b.older;
}

// Makes rows that differ by i and cover the optional fields in every combination within four rows:
// 0 has both messageID and sender, 1 neither, 2 only the sender, 3 only the messageID.
ThreadSummary row(int i)
{
    ThreadSummary t;
    t.account = QStringLiteral("ann@example.com");
    t.threadID = QStringLiteral("t%1").arg(i);
    t.historyID = QString::number(1000 + i);
    // Mixes characters that JSON must escape with ones that take two and four bytes in UTF-8, so
    // both the unescaping and the decoding of the direct reader are exercised.
    t.subject = QStringLiteral("Quote \" backslash \\ slash / tab \t line\nend, ctrl \x01, é, 😀 %1").arg(i);
    t.snippet = i % 2 ? QString() : QStringLiteral("Grüße — „Zitat“ 日本語 𝄞");
    t.participants = QStringLiteral("Bob, Carol");
    // A quarter is exact in binary, so the date can be compared with == after its trip through
    // text.
    t.date = Date(700000000.25 + i);
    t.labelIDs = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    t.messageCount = i + 1;
    if (i % 3 == 0)
        t.messageID = QStringLiteral("m%1").arg(i);
    if (i % 2 == 0)
        t.sender = QStringLiteral("bob@example.com");
    return t;
}

// The rows below edit this text by searching for exact pieces such as "S" or 1.5e8.
// QByteArray::replace does nothing when the piece is not found, so a change here must be carried
// over to those searches.
const QByteArray rowText = R"({"account":"a@x.com","threadID":"t1","historyID":"9","subject":"S","snippet":"","participants":"P","date":1.5e8,"labelIDs":["INBOX"],"messageCount":2})";

// Wraps one row in a complete page. The extra text goes in right after the value of "older", so it
// must bring its own leading comma.
QByteArray pageWith(const QByteArray &rowJson, const QByteArray &extra = {})
{
    return "{\"threads\":[" + rowJson + "],\"older\":false" + extra + "}";
}

} // namespace

class TestPageReader : public QObject
{
    Q_OBJECT
private slots:
    void writerFiles_readAsTheCheckedReaderDoes_data()
    {
        QTest::addColumn<bool>("indented");
        QTest::addColumn<bool>("optionals");
        QTest::newRow("compact, token and time") << false << true;
        QTest::newRow("indented, none") << true << false;
    }
    void writerFiles_readAsTheCheckedReaderDoes()
    {
        QFETCH(bool, indented);
        QFETCH(bool, optionals);
        Page page;
        for (int i = 0; i < 12; ++i)
            page.threads.append(row(i));
        if (optionals) {
            page.nextPageToken = QStringLiteral("next \"page\"");
            page.refreshed = Date(712345678.125);
            page.older = true;
        }
        // Qt's own writer makes the bytes, so both layouts, with and without line breaks and
        // indentation, are real output and not hand-written text.
        const QByteArray bytes
            = QJsonDocument(page.toJson()).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
        const std::optional<Page> direct = readCachedPage(bytes);
        // The direct reader must take these files itself. Falling back would still give a correct
        // page, so without this check a lost fast path would go unnoticed.
        QVERIFY(direct);
        QVERIFY(same(*direct, page));
        QVERIFY(same(*direct, *checked(bytes)));
        // Repeated texts are shared between rows, as with the checked reader.
        QCOMPARE(direct->threads[0].account.constData(), direct->threads[5].account.constData());
        // The list itself is one shared buffer, not just the strings in it.
        QCOMPARE(direct->threads[0].labelIDs.constData(), direct->threads[5].labelIDs.constData());
    }

    // A false in the second column says only that the direct reader declines the bytes, not that
    // they are bad JSON: the escaped key, for one, is valid.
    void otherFiles_leftToTheCheckedReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("direct"); // the direct reader takes it
        QTest::newRow("plain row") << pageWith(rowText) << true;
        // Position 1 is just past the opening brace, so the unknown key comes first in the row.
        // Its nested value has to be skipped whole, down to the brace that closes it.
        QTest::newRow("unknown keys") << pageWith(QByteArray(rowText).insert(1, R"("x":{"y":[1,{"z":null}],"w":-0.5e-3},)"),
                                              R"(,"extra":[true,false,"s"])")
                                      << true;
        QTest::newRow("spaces everywhere") << QByteArray(" \n{ \"threads\" : [ ] ,\t\"older\" : true , \"nextPageToken\" : null ,"
                                                         " \"refreshed\" : null }\r\n")
                                           << true;
        QTest::newRow("null optionals in a row") << pageWith(QByteArray(rowText).insert(1, R"("messageID":null,"sender":null,)"))
                                                 << true;
        QTest::newRow("escaped key") << QByteArray(R"({"thr\u0065ads":[],"older":true})") << false;
        QTest::newRow("duplicate key") << pageWith(QByteArray(rowText).insert(1, R"("subject":"first",)")) << false;
        QTest::newRow("count as 3.0") << pageWith(QByteArray(rowText).replace("\"messageCount\":2", "\"messageCount\":3.0"))
                                      << false;
        // This is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992.
        QTest::newRow("count beyond 2^53") << pageWith(QByteArray(rowText).replace("\"messageCount\":2", "\"messageCount\":9007199254740993"))
                                           << false;
        QTest::newRow("lone surrogate") << pageWith(QByteArray(rowText).replace("\"S\"", R"("\ud800x")")) << false;
        // The key is unknown and its value would be skipped, yet its bytes are still checked.
        QTest::newRow("bad UTF-8 in a key") << pageWith(rowText, ",\"ne\x99xt\":1") << false;
        // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
        QTest::newRow("bad UTF-8") << pageWith(QByteArray(rowText).replace("\"S\"", "\"\xc3\x28\"")) << false;
        QTest::newRow("raw control character") << pageWith(QByteArray(rowText).replace("\"S\"", "\"a\tb\"")) << false;
        // Even under an unknown key the nesting is bounded, and 200 levels are beyond what the
        // direct reader follows.
        QTest::newRow("deep nesting") << pageWith(rowText, ",\"x\":" + QByteArray(200, '[') + QByteArray(200, ']')) << false;
        QTest::newRow("missing field") << pageWith(QByteArray(rowText).replace("\"threadID\":\"t1\",", "")) << false;
        QTest::newRow("null field") << pageWith(QByteArray(rowText).replace("\"S\"", "null")) << false;
        QTest::newRow("string as number") << pageWith(QByteArray(rowText).replace("1.5e8", "\"1\"")) << false;
        // The value equals 1.5e8, but JSON does not allow a number to start with an extra zero.
        QTest::newRow("leading zero") << pageWith(QByteArray(rowText).replace("1.5e8", "0150000000")) << false;
        // Dropping three bytes leaves the text ending in "fal", in the middle of a literal.
        QTest::newRow("truncated") << pageWith(rowText).chopped(3) << false;
        QTest::newRow("trailing garbage") << pageWith(rowText) + " x" << false;
        QTest::newRow("no older") << QByteArray(R"({"threads":[]})") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void otherFiles_leftToTheCheckedReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, direct);
        const std::optional<Page> fast = readCachedPage(bytes);
        // Checked both ways: taking a file that should be left alone fails just like refusing one
        // it should take.
        QCOMPARE(fast.has_value(), direct);
        if (fast) {
            // Whatever the direct reader takes, the checked reader must take too and read the
            // same. For declined files the checked result is not looked at.
            const std::optional<Page> slow = checked(bytes);
            QVERIFY(slow);
            QVERIFY(same(*fast, *slow));
        }
    }
};

QTEST_GUILESS_MAIN(TestPageReader)
#include "tst_pagereader.moc"
