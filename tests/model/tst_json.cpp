/*
 * Checks how JSON text becomes typed values and how a failure names its place. The cases feed
 * literal bytes to Json::parse, read the result through JsonObjectReader or JsonCodable::decode,
 * and compare either the value or the path carried by the DecodingError. The tests share no state,
 * so they can run alone or in any order.
 */
#include "model/Json.h"
#include "model/JsonCodable.h"

#include <QTest>

class TestJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void integer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QByteArray(R"({"n":42})") << true << qint64(42);
        QTest::newRow("negative") << QByteArray(R"({"n":-7})") << true << qint64(-7);
        // A number counts as an integer by its value, not its spelling: 3.0 reads as 3, while 1.5
        // in the next row is refused rather than cut to 1.
        QTest::newRow("whole double") << QByteArray(R"({"n":3.0})") << true << qint64(3);
        QTest::newRow("fraction") << QByteArray(R"({"n":1.5})") << false << qint64(0);
        QTest::newRow("string") << QByteArray(R"({"n":"1"})") << false << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"n":null})") << false << qint64(0);
        QTest::newRow("missing") << QByteArray(R"({})") << false << qint64(0);
        // 1e300 is whole but far above the qint64 limit of about 9.2e18, so it has to fail instead
        // of overflowing.
        QTest::newRow("huge") << QByteArray(R"({"n":1e300})") << false << qint64(0);
    }
    void integer()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // One body serves both kinds of row: a row that decodes must have ok set, and one that
        // throws must not. The base path is empty, so the reported path is the bare key.
        try {
            const qint64 n = JsonObjectReader(Json::parse(json), {}).integer(u"n");
            QVERIFY(ok);
            QCOMPARE(n, value);
        } catch (const DecodingError &e) {
            QVERIFY2(!ok, qPrintable(e.logText()));
            QCOMPARE(e.path(), QStringLiteral("n"));
        }
    }

    // Readers name the place of a failure only once it happens, from the outside in.
    void failurePathsThroughContainers()
    {
        const auto pathOf = [](auto read) {
            try {
                read();
            } catch (const DecodingError &e) {
                return e.path();
            }
            return QStringLiteral("decoded");
        };
        // The "x" sits at index 1 of the list under "b", hence b[1]; the good list under "a"
        // leaves no trace in the path.
        QCOMPARE(pathOf([] { JsonCodable::decode<QHash<QString, QList<qint64>>>(Json::parse(R"({"a":[1],"b":[2,"x"]})")); }),
                 QStringLiteral("b[1]"));
        QCOMPARE(pathOf([] { JsonCodable::decode<QList<QList<QString>>>(Json::parse(R"([["a"],["b",2]])")); }),
                 QStringLiteral("[1][1]"));
        // A path handed to the reader becomes the prefix, joined to the key with a dot.
        QCOMPARE(pathOf([] { JsonObjectReader(Json::parse(R"({"s":1})"), QStringLiteral("outer")).string(u"s"); }),
                 QStringLiteral("outer.s"));
        QCOMPARE(pathOf([] { JsonObjectReader(Json::parse(R"({"l":["a",{}]})"), QStringLiteral("o")).stringList(u"l"); }),
                 QStringLiteral("o.l[1]"));
    }

    void optionalNullIsAbsent()
    {
        const JsonObjectReader r(Json::parse(R"({"a":null})"), {});
        QVERIFY(!r.optionalString(u"a"));
        QVERIFY(!r.optionalString(u"b"));
        // The argument of value_or is evaluated before the call, so r.string runs regardless and
        // throws: the null that an optional read takes as absent is an error for a required one.
        QVERIFY_THROWS_EXCEPTION(DecodingError, r.optionalString(u"a").value_or(r.string(u"a")));
    }

    void malformedJsonThrows()
    {
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::parse("{\"a\":"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::parse(""));
    }

    void dateKeepsExactDouble()
    {
        const double exact = 787654321.123456789;
        const QByteArray bytes = Json::compact(QJsonObject{{QStringLiteral("d"), Json::fromDate(Date(exact))}});
        QCOMPARE(JsonObjectReader(Json::parse(bytes), {}).date(u"d").secondsSinceReference(), exact);
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
