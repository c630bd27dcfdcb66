/*
 * Tests the mail model's value types: their JSON form, equality, hashing, ids and the sharing of
 * repeated text. Data-driven slots come in pairs, where the _data function fills a table and the
 * slot of the same name runs once for each row. Round trips go through toJson, Json::compact,
 * Json::parse and fromJson, so the written text is covered as well as the object tree. Decoding
 * failures surface as a DecodingError, whose path or reason is compared with the row. The slots
 * keep no shared state, so they can run alone or in any order.
 */
#include "model/CompactText.h"
#include "model/Contact.h"
#include "model/Json.h"
#include "model/ListKey.h"
#include "model/LocalEdit.h"
#include "model/MailAccount.h"
#include "model/MailLabel.h"
#include "model/Mailbox.h"
#include "model/MessageDetail.h"
#include "model/Page.h"
#include "model/SendAsAlias.h"
#include "model/ThreadSummary.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// JSON with single quotes keeps the test tables readable.
QByteArray js(const char *s)
{
    // Replaces each single quote, so a text passed here cannot hold an apostrophe of its own:
    // {'a':1} becomes {"a":1}.
    return QByteArray(s).replace('\'', '"');
}

// Leaves messageID and sender unset, which the tests of id() and of absent optionals rely on.
ThreadSummary sampleThread()
{
    ThreadSummary t;
    t.account = QStringLiteral("a@x.com");
    t.threadID = QStringLiteral("T1");
    t.historyID = QStringLiteral("99");
    t.subject = QStringLiteral("Hello");
    t.snippet = QStringLiteral("Hi there");
    t.participants = QStringLiteral("Ann, Bob");
    // The value has an exact binary form, so a round trip shows whether the fraction survives JSON
    // and not how a decimal gets rounded.
    t.date = Date(787654321.125);
    t.labelIDs = { QStringLiteral("INBOX"), QStringLiteral("UNREAD") };
    t.messageCount = 3;
    return t;
}

// Decodes by type name so one table can cover every value type's failure rules.
using Decoder = std::function<void(const QJsonValue &)>;
// Returns an empty function for a name it does not know. decode() checks for that, so a misspelt
// type in a row fails with a plain message instead of std::bad_function_call. The lambdas drop the
// decoded value, since only success or the reported path matters.
Decoder decoderFor(const QString &type)
{
    if (type == u"MailAccount")
        return [](const QJsonValue &v) { MailAccount::fromJson(v); };
    if (type == u"MailLabel")
        return [](const QJsonValue &v) { MailLabel::fromJson(v); };
    if (type == u"SendAsAlias")
        return [](const QJsonValue &v) { SendAsAlias::fromJson(v); };
    if (type == u"Contact")
        return [](const QJsonValue &v) { Contact::fromJson(v); };
    if (type == u"ThreadSummary")
        return [](const QJsonValue &v) { ThreadSummary::fromJson(v); };
    if (type == u"ListKey")
        return [](const QJsonValue &v) { ListKey::fromJson(v); };
    if (type == u"Page")
        return [](const QJsonValue &v) { Page::fromJson(v); };
    return {};
}

// Rows derive broken variants from this text with QByteArray::replace, which matches exact
// substrings. A change of spacing or of a value here could make a replace find nothing and leave
// the row testing valid JSON. The text must also keep a single closing brace, because one row
// inserts a key before each brace it finds.
const char *threadJson
    = "{\"account\":\"a@x.com\",\"threadID\":\"T\",\"historyID\":\"1\",\"subject\":\"s\","
      "\"snippet\":\"p\",\"participants\":\"A\",\"date\":1.5,\"labelIDs\":[\"INBOX\"],\"messageCount\":1}";

} // namespace

// Qt Test finds the slots through the meta-object, which is why the generated .moc file is
// included at the end of the source.
class TestValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void threadSummaryId_separatesMessageRows()
    {
        ThreadSummary t = sampleThread();
        QCOMPARE(t.id(), QStringLiteral("a@x.com/T1"));
        // Once messageID is set, the id takes the form account/m/messageID and the thread ID drops
        // out, so a message row and a thread row of one conversation have different ids.
        t.messageID = QStringLiteral("M7");
        QCOMPARE(t.id(), QStringLiteral("a@x.com/m/M7"));
    }

    void identities()
    {
        SendAsAlias a { QStringLiteral("a@x.com"), QStringLiteral("e@y.com"), {}, {}, false };
        SendAsAlias b = a;
        // Only the account differs, so one address set up under two accounts must still give two
        // ids.
        b.account = QStringLiteral("b@x.com");
        QCOMPARE(a.id(), QStringLiteral("a@x.com|e@y.com"));
        QCOMPARE(b.id(), QStringLiteral("b@x.com|e@y.com"));
        QCOMPARE(
            (AttachmentInfo { QStringLiteral("m1"), QStringLiteral("att"), {}, {}, 0 }.id()), QStringLiteral("m1/att"));
    }

    void roundTrip_keepsEveryField()
    {
        // The photo URL contains a space, so writer and reader must agree on its encoding for the
        // accounts to compare equal.
        MailAccount account { QStringLiteral("a@x.com"), QStringLiteral("Ann"),
            QUrl(QStringLiteral("https://p.example/a b.jpg")), 4 };
        QCOMPARE(MailAccount::fromJson(Json::parse(Json::compact(account.toJson()))), account);

        MailLabel label { QStringLiteral("Label_1"), QStringLiteral("Work/Tax"), QStringLiteral("user"), true, 12,
            QStringLiteral("#ff0000") };
        QCOMPARE(MailLabel::fromJson(Json::parse(Json::compact(label.toJson()))), label);

        SendAsAlias alias { QStringLiteral("a@x.com"), QStringLiteral("me@y.com"), QStringLiteral("Me"),
            QStringLiteral("<b>sig</b>"), true };
        QCOMPARE(SendAsAlias::fromJson(Json::parse(Json::compact(alias.toJson()))), alias);

        Contact contact { QStringLiteral("c@z.com"), QStringLiteral("Cé"), 2.75, Date(123456.789) };
        QCOMPARE(Contact::fromJson(Json::parse(Json::compact(contact.toJson()))), contact);

        ThreadSummary thread = sampleThread();
        // Sets the two optionals that sampleThread() leaves out. The page below holds a row of
        // each kind, so both states pass through the round trip.
        thread.messageID = QStringLiteral("M1");
        thread.sender = QStringLiteral("bob@y.com");
        QCOMPARE(ThreadSummary::fromJson(Json::parse(Json::compact(thread.toJson()))), thread);

        ListKey key { QStringLiteral("a@x.com"), QStringLiteral("?in:inbox is:unread") };
        QCOMPARE(ListKey::fromJson(Json::parse(Json::compact(key.toJson()))), key);

        Page page { { sampleThread(), thread }, QStringLiteral("tok"), Date(5), true };
        // Comparing the fields one at a time shows which of them was lost when the test fails.
        const Page back = Page::fromJson(Json::parse(Json::compact(page.toJson())));
        QCOMPARE(back.threads, page.threads);
        QCOMPARE(back.nextPageToken, page.nextPageToken);
        QCOMPARE(back.refreshed, page.refreshed);
        QCOMPARE(back.older, true);
    }

    void compactText_keepsTheText_data()
    {
        QTest::addColumn<QString>("text");
        // This is a null QString. QString's comparison treats null and empty as equal, so the row
        // passes whichever of the two toString() returns.
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("Please find the latest numbers attached");
        QTest::newRow("accents and CJK") << QStringLiteral("Grüße aus München, 李雷");
        // The emoji takes a surrogate pair in UTF-16 and four bytes in UTF-8, so a conversion that
        // worked on one QChar at a time would break it.
        QTest::newRow("outside the BMP") << QStringLiteral("Party 🎉 tonight");
    }

    // Takes each text through conversion in both directions, then the lifetime of copies, then
    // move, self-assignment and clear. The object named compact is left alone throughout and
    // checked again at the end.
    void compactText_keepsTheText()
    {
        QFETCH(QString, text);
        CompactText compact = text;
        QCOMPARE(compact.toString(), text);
        QCOMPARE(compact.isEmpty(), text.isEmpty());
        QVERIFY(compact == text);
        // The view points into a temporary QByteArray that lives only until the end of this
        // statement, so it must not be kept in a variable.
        QCOMPARE(compact.utf8(), QByteArrayView(text.toUtf8()));
        // Texts built from UTF-16 and from UTF-8 must be equal and hash alike under the same seed,
        // or a set could hold one text twice.
        QVERIFY(compact == CompactText::fromUtf8(text.toUtf8()));
        QCOMPARE(qHash(compact, 7), qHash(CompactText::fromUtf8(text.toUtf8()), 7));

        // Copies share one block and outlive the text they were copied from.
        auto original = std::make_unique<CompactText>(compact);
        CompactText copy = *original;
        // The casts make QCOMPARE compare addresses. Two const char pointers would be compared as
        // C strings, and separate copies with equal content would then pass.
        QCOMPARE(static_cast<const void *>(copy.utf8().data()), static_cast<const void *>(original->utf8().data()));
        original.reset();
        CompactText moved = std::move(copy);
        // Reads the moved-from object on purpose: it is required to be empty, not merely valid.
        QVERIFY(copy.isEmpty());
        QCOMPARE(moved.toString(), text);
        moved = moved; // self-assignment keeps it
        QCOMPARE(moved.toString(), text);
        moved.clear();
        QVERIFY(moved.isEmpty() && moved.toString().isEmpty());
        QCOMPARE(compact.toString(), text);
    }

    // Rows cross threads (read off the GUI thread, written back on another): copies are made and
    // dropped on many threads at once, and the last one frees the text once.
    void compactText_copiesAcrossThreads()
    {
        const CompactText shared = QStringLiteral("shared between threads");
        // The threads only count mismatches, and the main thread checks the total after joining. A
        // QCOMPARE inside the lambda would return from the lambda alone and not end the test.
        std::atomic<int> unequal = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Capturing by reference holds because every thread is joined before these locals go
            // out of scope.
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    CompactText a = shared;
                    CompactText b = a;
                    // Drops one copy while b still reads the same text, so a reference count that
                    // went wrong would free it too early. With 8 threads of 20000 passes this
                    // happens 160000 times.
                    a = CompactText();
                    if (!(b == shared))
                        ++unequal;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(unequal.load(), 0);
        QCOMPARE(shared.toString(), QStringLiteral("shared between threads"));
    }

    // The rows of one cached list hold one copy of each repeated text.
    void pageRowsShareRepeatedTexts()
    {
        ThreadSummary a = sampleThread();
        a.sender = QStringLiteral("bob@y.com");
        // b gets other labels but still has INBOX, while c differs from a only in its thread ID.
        // So a and c can share a whole label list, and a and b just the one label text.
        ThreadSummary b = a;
        b.threadID = QStringLiteral("T2");
        b.labelIDs = { QStringLiteral("INBOX"), QStringLiteral("STARRED") };
        ThreadSummary c = a;
        c.threadID = QStringLiteral("T3");
        const Page page { { a, b, c }, std::nullopt, std::nullopt, false };
        // The JSON text repeats the values in each row, so sharing found afterwards was set up
        // while decoding and not inherited from a, b and c.
        const Page back = Page::fromJson(Json::parse(Json::compact(page.toJson())));
        QCOMPARE(back.threads, page.threads);
        const ThreadSummary &x = back.threads[0], &y = back.threads[1], &z = back.threads[2];
        QVERIFY(x.account.isSharedWith(y.account) && x.account.isSharedWith(z.account));
        QVERIFY(x.participants.isSharedWith(z.participants));
        QVERIFY(x.sender->isSharedWith(*z.sender));
        // constData() does not detach a list, so equal pointers mean one buffer and different
        // pointers mean two.
        QVERIFY(x.labelIDs.constData() == z.labelIDs.constData()); // equal label sets: one list
        QVERIFY(x.labelIDs.constData() != y.labelIDs.constData());
        QVERIFY(x.labelIDs.first().isSharedWith(y.labelIDs.first())); // and one copy of each id
    }

    void absentOptionals_areLeftOut()
    {
        const MailAccount account { QStringLiteral("a@x.com"), QStringLiteral("Ann"), std::nullopt, 0 };
        QVERIFY(!account.toJson().contains(u"photoURL"));
        const QJsonObject thread = sampleThread().toJson();
        QVERIFY(!thread.contains(u"messageID"));
        QVERIFY(!thread.contains(u"sender"));
        const QJsonObject page = Page {}.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever the
        // order of insertion. An empty page still writes its empty threads array; only the
        // optionals go.
        QCOMPARE(page.keys(), (QStringList { QStringLiteral("older"), QStringLiteral("threads") }));
        // The round trip above builds a label from six values, so five keys mean that the unset
        // optional one is left out.
        QCOMPARE(MailLabel {}.toJson().size(), 5);
    }

    void accountPhoto_missingOrNull_isAbsent()
    {
        const MailAccount missing
            = MailAccount::fromJson(Json::parse("{\"email\":\"a\",\"name\":\"n\",\"colorIndex\":1}"));
        const MailAccount null
            = MailAccount::fromJson(Json::parse("{\"email\":\"a\",\"name\":\"n\",\"colorIndex\":1,\"photoURL\":null}"));
        QVERIFY(!missing.photoURL);
        // A null must give a value equal to the one from a missing key, in all that equality
        // compares and not just in lacking a photo.
        QCOMPARE(null, missing);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("json");
        // Nested keys are joined by a dot and array elements given by index:
        // threads[1].labelIDs[1] is the second label of the second row.
        QTest::addColumn<QString>("failPath"); // empty: decodes

        QTest::newRow("label with unknown key")
            << "MailLabel" << js("{'id':'L','name':'n','type':'user','hidden':false,'unread':0,'color':'red'}") << "";
        // The count must be a whole number: 1.5 is rejected, not cut down to 1.
        QTest::newRow("label unread fractional")
            << "MailLabel" << js("{'id':'L','name':'n','type':'user','hidden':false,'unread':1.5}") << "unread";
        QTest::newRow("label hidden as string")
            << "MailLabel" << js("{'id':'L','name':'n','type':'user','hidden':'no','unread':0}") << "hidden";
        QTest::newRow("thread ok") << "ThreadSummary" << QByteArray(threadJson) << "";
        // The removed text includes its comma, so the JSON stays well formed and the missing key
        // is the only thing that can fail.
        QTest::newRow("thread without historyID")
            << "ThreadSummary" << QByteArray(threadJson).replace("\"historyID\":\"1\",", "") << "historyID";
        // Element 0 is good and element 1 is bad, which shows that the reported index belongs to
        // the bad element.
        QTest::newRow("thread labelIDs holds a number")
            << "ThreadSummary" << QByteArray(threadJson).replace("[\"INBOX\"]", "[\"INBOX\",3]") << "labelIDs[1]";
        // Null is accepted for an optional key such as messageID, while for a required one such as
        // the account name below it is a failure.
        QTest::newRow("thread messageID null")
            << "ThreadSummary" << QByteArray(threadJson).replace("}", ",\"messageID\":null}") << "";
        QTest::newRow("account photoURL not a string")
            << "MailAccount" << js("{'email':'a','name':'n','colorIndex':0,'photoURL':7}") << "photoURL";
        // The JSON type is right but the value is not: the IPv6 host lacks its closing bracket, so
        // QUrl cannot parse it.
        QTest::newRow("account photoURL unreadable")
            << "MailAccount" << js("{'email':'a','name':'n','colorIndex':0,'photoURL':'http://[::1'}") << "photoURL";
        QTest::newRow("account name null") << "MailAccount" << js("{'email':'a','name':null,'colorIndex':0}") << "name";
        QTest::newRow("contact score as string")
            << "Contact" << js("{'email':'a','name':'','score':'1','last':0}") << "score";
        // Score and last are real numbers, so a fraction and a negative value are valid here,
        // unlike in the label's unread count.
        QTest::newRow("contact fractional score")
            << "Contact" << js("{'email':'a','name':'','score':0.25,'last':-3.5}") << "";
        QTest::newRow("alias missing isDefault")
            << "SendAsAlias" << js("{'account':'a','email':'e','displayName':'','signature':''}") << "isDefault";
        QTest::newRow("array where object expected") << "MailAccount" << QByteArray("[]") << "<root>";
        QTest::newRow("list key missing label") << "ListKey" << js("{'account':'a'}") << "label";
        QTest::newRow("page missing older") << "Page" << js("{'threads':[]}") << "older";
        QTest::newRow("page missing threads") << "Page" << js("{'older':false}") << "threads";
        // The first row is good, yet one bad row fails the whole page instead of being dropped.
        // The second row lacks several keys and threadID is the one reported, so this expectation
        // depends on the order in which ThreadSummary reads its keys.
        QTest::newRow("page with bad row fails whole")
            << "Page" << js("{'older':false,'threads':[") + QByteArray(threadJson) + js(",{'account':'a'}]}")
            << "threads[1].threadID";
        QTest::newRow("page with bad label in a row")
            << "Page" << js("{'older':false,'threads':[") + QByteArray(threadJson) + ","
                + QByteArray(threadJson).replace("[\"INBOX\"]", "[\"INBOX\",3]") + "]}"
            << "threads[1].labelIDs[1]";
        QTest::newRow("page refreshed as string")
            << "Page" << js("{'older':false,'threads':[],'refreshed':'2024'}") << "refreshed";
    }
    void decode()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, json);
        QFETCH(QString, failPath);
        const Decoder decode = decoderFor(type);
        QVERIFY(decode);
        try {
            decode(Json::parse(json));
            // Reached only when nothing was thrown. Without it, a row that should fail but decodes
            // would pass unnoticed.
            QVERIFY2(failPath.isEmpty(), "decoded, expected a failure");
        } catch (const DecodingError &e) {
            QVERIFY2(!failPath.isEmpty(), qPrintable(e.logText()));
            // An error at the top level has an empty path. It is renamed before comparing, because
            // an empty failPath already means that the row decodes.
            QCOMPARE(e.path().isEmpty() ? QStringLiteral("<root>") : e.path(), failPath);
        }
    }

    void mailboxDecode_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Mailbox>("expected");
        QTest::addColumn<QString>("reason");
        // Reasons are compared as whole strings, so a change to the wording of DecodingError's
        // reasons has to be repeated in this table.
        const QString keys = QStringLiteral("Invalid number of keys found, expected one.");

        QTest::newRow("unified") << js("{'unified':{}}") << true << Mailbox::unified() << "";
        // Only known case names are counted, so x does not make a second case. What unified
        // contains is ignored too, but it must be an object, as the boolean row shows.
        QTest::newRow("unified with unrelated key") << js("{'unified':{},'x':1}") << true << Mailbox::unified() << "";
        QTest::newRow("unified content ignored") << js("{'unified':{'a':1}}") << true << Mailbox::unified() << "";
        QTest::newRow("label") << js("{'label':{'account':'a@x.com','labelID':'L1','x':0}}") << true
                               << Mailbox::label(QStringLiteral("a@x.com"), QStringLiteral("L1")) << "";
        QTest::newRow("folder") << js("{'folder':{'labelID':'SENT'}}") << true
                                << Mailbox::folder(QStringLiteral("SENT")) << "";
        // Two known cases and none at all give the same reason, since both miss the required count
        // of one.
        QTest::newRow("two cases") << js("{'unified':{},'label':{'account':'a','labelID':'b'}}") << false << Mailbox()
                                   << keys;
        QTest::newRow("empty object") << QByteArray("{}") << false << Mailbox() << keys;
        QTest::newRow("folder without labelID")
            << js("{'folder':{}}") << false << Mailbox() << "required key is missing";
        QTest::newRow("unified not an object")
            << js("{'unified':true}") << false << Mailbox() << "expected an object, found a boolean";
        QTest::newRow("label account number")
            << js("{'label':{'account':1,'labelID':'b'}}") << false << Mailbox() << "expected a string, found a number";
    }
    void mailboxDecode()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        // Compared only after a successful decode, so the Mailbox() in a failing row has no
        // influence.
        QFETCH(Mailbox, expected);
        QFETCH(QString, reason);
        try {
            const Mailbox m = Mailbox::fromJson(Json::parse(json));
            QVERIFY(ok);
            QCOMPARE(m, expected);
        } catch (const DecodingError &e) {
            QVERIFY2(!ok, qPrintable(e.logText()));
            QCOMPARE(e.reason(), reason);
        }
    }

    void mailboxEncode_writesCaseObject()
    {
        QCOMPARE(Json::compact(Mailbox::unified().toJson()), js("{'unified':{}}"));
        // The comparison is by bytes, so key order counts. QJsonObject keeps its keys sorted,
        // which puts account before labelID.
        QCOMPARE(Json::compact(Mailbox::label(QStringLiteral("a"), QStringLiteral("L")).toJson()),
            js("{'label':{'account':'a','labelID':'L'}}"));
        QCOMPARE(Json::compact(Mailbox::folder(QStringLiteral("SENT")).toJson()), js("{'folder':{'labelID':'SENT'}}"));
    }

    void mailboxEquality_needsSameCase()
    {
        // Both hold INBOX and neither names an account, so the case alone has to keep them apart.
        QVERIFY(Mailbox::folder(QStringLiteral("INBOX")) != Mailbox::label(QString(), QStringLiteral("INBOX")));
        QVERIFY(Mailbox::label(QStringLiteral("a"), QStringLiteral("L"))
            == Mailbox::label(QStringLiteral("a"), QStringLiteral("L")));
        QCOMPARE(qHash(Mailbox::label(QStringLiteral("a"), QStringLiteral("L"))),
            qHash(Mailbox::label(QStringLiteral("a"), QStringLiteral("L"))));
        // unified is listed twice, so three entries give a size of 2. That needs qHash and
        // operator== to agree.
        QSet<Mailbox> set { Mailbox::unified(), Mailbox::folder(QStringLiteral("SENT")), Mailbox::unified() };
        QCOMPARE(set.size(), 2);
    }

    void equality_comparesEveryFieldInOrder()
    {
        MessageDetail a;
        a.id = QStringLiteral("m");
        a.labelIDs = { QStringLiteral("INBOX"), QStringLiteral("UNREAD") };
        a.attachments = { AttachmentInfo { QStringLiteral("m"), QStringLiteral("a1"), QStringLiteral("f.pdf"),
            QStringLiteral("application/pdf"), 10 } };
        a.inlineParts = { InlinePart { QStringLiteral("img1"), a.attachments.first() } };
        MessageDetail b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // The same labels in another order: the lists are compared as sequences, not as sets.
        b.labelIDs = { QStringLiteral("UNREAD"), QStringLiteral("INBOX") };
        QVERIFY(a != b);
        b = a;
        b.cidBody = QString(); // present but empty differs from absent
        QVERIFY(a != b);
        b = a;
        // Changes 10 to 11 in the inline part's own info only. The attachments list still matches,
        // so the comparison has to descend into the nested value.
        b.inlineParts[0].info.size = 11;
        QVERIFY(a != b);

        // NaN is not equal to itself, and a contact holding one inherits that, so equality may not
        // take a shortcut for comparing an object with itself.
        const Contact nan { QStringLiteral("c"), QString(), std::nan(""), Date() };
        QVERIFY(!(nan == nan));

        ThreadSummary t1 = sampleThread();
        ThreadSummary t2 = sampleThread();
        QCOMPARE(qHash(t1, 7), qHash(t2, 7));
        t2.sender = QString();
        QVERIFY(t1 != t2);

        LocalEdit e1 { { QStringLiteral("STARRED") }, {}, false, 1, Date(3), std::nullopt };
        LocalEdit e2 = e1;
        QVERIFY(e1 == e2);
        e2.pending = 0;
        QVERIFY(e1 != e2);
    }

    void listKey_hashesInSets()
    {
        // The first two keys are equal and the third differs only in its account, so the account
        // has to take part in the comparison.
        QSet<ListKey> keys { { QStringLiteral("a"), QStringLiteral("INBOX") },
            { QStringLiteral("a"), QStringLiteral("INBOX") }, { QStringLiteral("b"), QStringLiteral("INBOX") } };
        QCOMPARE(keys.size(), 2);
        QVERIFY((ListKey { QStringLiteral("a"), QStringLiteral("?in:inbox") }).isSearch());
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
