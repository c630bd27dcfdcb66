/*
 * Checks how the store learns contacts from mail: sightings are read from message headers, merged
 * into a table keyed by address, trimmed when it grows too large and written to the cache. Seeding
 * runs the same path once per account, over its sent mail, and leaves a flag file behind. The
 * tables spell sightings and contacts as one line of text, which small helpers convert both ways.
 * Learning changes the table at once but writes the file in the background, so tests wait for
 * contactsWrite() before they read the file. Tests that talk to the fake host get it from rig(),
 * and cleanup() checks it afterwards.
 */
#include "StoreGmailRig.h"
#include "support/MailStoreTesting.h"

#include "gmail/ApiTypes.h"
#include "model/Json.h"
#include "store/ContactRules.h"
#include "kit/TaskHelpers.h"

#include <QPromise>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The flag is kept per account, under the address, so seeding one account says nothing about
// another.
const QString seededKey = StoreGmailRig::email + QStringLiteral("/contacts-seeded");

// "email|name|score|unix seconds" of a sighting, and the reverse for table input.
QString describe(const ContactSighting &s)
{
    // Fifteen digits keep a time such as 1700000000 in plain figures. The default precision of six
    // would print it as 1.7e+09 and match no table row.
    return QStringLiteral("%1|%2|%3|%4").arg(s.email, s.name).arg(s.score).arg(s.date.unixSeconds(), 0, 'g', 15);
}

QString describe(const Contact &c)
{
    // Uses the same layout as for a sighting, with the contact's latest date in the last field, so
    // both kinds can be written alike in the tables.
    return QStringLiteral("%1|%2|%3|%4").arg(c.email, c.name).arg(c.score).arg(c.last.unixSeconds(), 0, 'g', 15);
}

ContactSighting sighting(const QString &line)
{
    const QStringList f = line.split(u'|');
    return { f.at(0), f.at(1), f.at(2).toDouble(), Date::fromUnixSeconds(f.at(3).toDouble()) };
}

// Reads back what describe() writes for a contact. The address is taken as it stands, so table
// rows must spell it in lower case to match the table's keys.
Contact contact(const QString &line)
{
    const QStringList f = line.split(u'|');
    return Contact { f.at(0), f.at(1), f.at(2).toDouble(), Date::fromUnixSeconds(f.at(3).toDouble()) };
}

QList<APIMessage> messages(const QByteArray &json)
{
    QList<APIMessage> out;
    for (const QJsonValue &v : Json::parse(json).toArray())
        out.append(APIMessage::fromJson(v));
    return out;
}

// Both arguments are pasted into the JSON as they are. A date given as text must bring its own
// quotes, while null goes without them, and quotes inside the sender must be escaped. The default
// date is in milliseconds and shows up as 1700000000 seconds in the expected rows.
QByteArray received(const char *from, const char *internalDate = "\"1700000000000\"")
{
    return QByteArray(R"({"id":"m","threadId":"t","labelIds":["INBOX"],"internalDate":)") + internalDate
        + R"(,"payload":{"headers":[{"name":"From","value":")" + from + R"("}]}})";
}

// Fixtures of the harvest table.
QByteArray sentToAndCc()
{
    // The header names vary in case and Cc stands before To, yet the recipients of To must come
    // out first. The second To header is ignored, and so is From, because the SENT label decides
    // even though INBOX is there too.
    return R"([{"id":"m1","threadId":"t1","labelIds":["SENT","INBOX"],"internalDate":"1700000000000",
        "payload":{"headers":[{"name":"From","value":"Ada <ada@example.com>"},
                              {"name":"CC","value":"c@x.com"},
                              {"name":"to","value":"Ann <Ann@X.com>, \"Doe, Jo\" <JO@x.com>"},
                              {"name":"To","value":"second@x.com"}]}}])";
}

QByteArray noReplies()
{
    QByteArray out = "[";
    const char *senders[] = { "noreply@x.com", "no-reply@x.com", "Do-Not-Reply@x.com", "donotreply@x.com",
        "mailer-daemon@x.com", "bounce@x.com", "x-noreply@x.com", "news-bounces@x.com", "hello@noreply.x.com",
        "ab@bounce.x.com", "no_reply@x.com", "Team", "undisclosed-recipients:;" };
    for (const char *s : senders)
        out += received(s) + ",";
    // Removes the comma after the last message, which JSON does not allow.
    out.chop(1);
    return out + "]";
}

QByteArray oddDates()
{
    // Covers a null date, a text that is no number, and a time before 1970. The last one is
    // readable: -1500 milliseconds become -1.5 seconds and are not cut to 0.
    return "[" + received("a@x.com", "null") + "," + received("b@x.com", "\"abc\"") + ","
        + received("c@x.com", "\"-1500\"") + "]";
}

QByteArray nothingToHarvest()
{
    // Each message lacks a different piece: labels and payload, the payload of a sent mail, the
    // recipients of a sent mail, the From header, and the header list itself.
    return R"([{"id":"m1","threadId":"t1"},
               {"id":"m2","threadId":"t2","labelIds":["SENT"]},
               {"id":"m3","threadId":"t3","labelIds":["SENT"],"payload":{"headers":[{"name":"From","value":"ada@example.com"}]}},
               {"id":"m4","threadId":"t4","payload":{"headers":[{"name":"Subject","value":"no sender"}]}},
               {"id":"m5","threadId":"t5","payload":{}}])";
}

FakeMailbox::Message mail(QStringList labels, QList<FakeMailbox::Header> headers, qint64 internalDate)
{
    FakeMailbox::Message m;
    m.labelIds = std::move(labels);
    m.headers = std::move(headers);
    m.internalDate = internalDate;
    m.text = QStringLiteral("hi");
    return m;
}

// Sent mail to Ann and Bob (Cc Carl) and to a no-reply address; received mail from Dora.
void fillSeedMailbox(FakeMailbox &box)
{
    // Ann is written to twice, with different names and different case in the address, so the seed
    // has to merge her. The no-reply recipient and the received mail from Dora must leave no
    // contact.
    const QString from = QStringLiteral("From"), to = QStringLiteral("To"), cc = QStringLiteral("Cc");
    box.addThread({ mail({ "SENT" },
        { { from, "ada@example.com" }, { to, "Ann <Ann@x.com>, bob@x.com" }, { cc, "Carl <carl@x.com>" } },
        1700000000000) });
    box.addThread({ mail({ "SENT" }, { { from, "ada@example.com" }, { to, "Annie <ann@x.com>" } }, 1700000100000) });
    box.addThread({ mail({ "SENT" }, { { from, "ada@example.com" }, { to, "noreply@shop.com" } }, 1700000200000) });
    box.addThread({ mail({ "INBOX" }, { { from, "Dora <dora@x.com>" }, { to, "ada@example.com" } }, 1700000300000) });
}

QStringList describe(const QHash<QString, Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out.append(describe(c));
    // A QHash has no fixed order, so the lines are sorted to make the comparison repeatable.
    out.sort();
    return out;
}

} // namespace

class TestContacts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void harvest_data();
    void harvest();
    void learn_data();
    void learn();
    void learn_sameAddressReceivedAndSent_addsUp();
    void learn_nothing_changesAndSavesNothing();
    void learn_aboveLimit_keepsTheBest_data();
    void learn_aboveLimit_keepsTheBest();

    void save_waitsForThePreviousWrite();
    void save_quickSteps_fileEndsWithTheLast();

    void seed_learnsSentRecipientsOnce();
    void seed_flagFile_data();
    void seed_flagFile();
    void seed_listFails_silentAndRetriedLater();
    void seed_whileSeeding_runsOnce();
    void seed_accountRemoved_learnsNothing();

    void foldedName_data();
    void foldedName();
    void foldedName_followsNameChange();

private:
    // Held by the class and not by the test function, so that cleanup() can still look at it after
    // the test has returned, even when a check failed halfway.
    std::unique_ptr<StoreGmailRig> m_rig;
    // Every call builds a new rig and destroys the one before it, along with any reference to it.
    // A test should call this once and keep the result.
    StoreGmailRig &rig()
    {
        m_rig = std::make_unique<StoreGmailRig>();
        return *m_rig;
    }
};

// Qt Test runs this after each test function and each table row. Tests that never called rig()
// leave the pointer null, and there is nothing to check for them.
void TestContacts::cleanup()
{
    if (m_rig)
        QCOMPARE(m_rig->problems(), QStringList());
    m_rig.reset();
}

void TestContacts::harvest_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("received: sender, lowercased, weight 1") << "[" + received(R"(\"Grace Hopper\" <Grace@Example.COM>)")
            + "]" << QStringList { "grace@example.com|Grace Hopper|1|1700000000" };
    // A harvested bare address is its own name at this stage. The merge later treats such a name
    // as none.
    QTest::newRow("received: bare address names itself") << "[" + received("grace@example.com")
            + "]" << QStringList { "grace@example.com|grace@example.com|1|1700000000" };
    QTest::newRow("sent: first To, then first Cc, weight 2")
        << sentToAndCc()
        << QStringList { "ann@x.com|Ann|2|1700000000", "jo@x.com|Doe, Jo|2|1700000000",
               "c@x.com|c@x.com|2|1700000000" };
    QTest::newRow("no-reply and address-less senders dropped")
        << noReplies()
        << QStringList { "hello@noreply.x.com|hello@noreply.x.com|1|1700000000",
               "ab@bounce.x.com|ab@bounce.x.com|1|1700000000", "no_reply@x.com|no_reply@x.com|1|1700000000" };
    // The word is looked for in the part before the @, so addresses at domains with such names are
    // kept.
    QTest::newRow("senders that are no address dropped")
        << "[" + received("Mallory <mallory@evil.example <img src=http://host/x>") + "," + received("Eve <eve @x.com>")
            + "," + received("Bob <bob@x.com>") + "]"
        << QStringList { "bob@x.com|Bob|1|1700000000" };
    // An unreadable date does not drop the sighting. It counts as time 0, so a dated sighting of
    // the same address is newer.
    QTest::newRow("missing or unreadable dates read as 1970")
        << oddDates() << QStringList { "a@x.com|a@x.com|1|0", "b@x.com|b@x.com|1|0", "c@x.com|c@x.com|1|-1.5" };
    QTest::newRow("no part, no headers, no From, sent without recipients") << nothingToHarvest() << QStringList {};
}

void TestContacts::harvest()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const ContactSighting &s : harvestContacts(messages(json)))
        got.append(describe(s));
    // Compares lists, so the order of the sightings counts as well as their content.
    QCOMPARE(got, expected);
}

void TestContacts::learn_data()
{
    QTest::addColumn<QString>("stored"); // "" for none
    QTest::addColumn<QStringList>("sightings");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new contact") << "" << QStringList { "a@x.com|Ann|1|100" } << "a@x.com|Ann|1|100";
    QTest::newRow("new contact, bare address is no name")
        << "" << QStringList { "a@x.com|A@x.com|2|100" } << "a@x.com||2|100";
    QTest::newRow("newer personal name wins")
        << "a@x.com|Old|2|100" << QStringList { "a@x.com|New|1|200" } << "a@x.com|New|3|200";
    // On a tie of dates the sighting learned later wins, so Annie replaces Ann.
    QTest::newRow("same date counts as newer")
        << "a@x.com|Ann|1|100" << QStringList { "a@x.com|Annie|1|100" } << "a@x.com|Annie|2|100";
    QTest::newRow("newer bare address keeps the name, moves last")
        << "a@x.com|Ann|1|100" << QStringList { "a@x.com|a@x.com|1|200" } << "a@x.com|Ann|2|200";
    QTest::newRow("newer without name keeps the name")
        << "a@x.com|Ann|1|100" << QStringList { "a@x.com||1|200" } << "a@x.com|Ann|2|200";
    // The older sighting supplies the missing name and adds its score, giving 2, but the latest
    // date stays at 200.
    QTest::newRow("older personal name fills an empty one")
        << "a@x.com||1|200" << QStringList { "a@x.com|Ann|1|100" } << "a@x.com|Ann|2|200";
    QTest::newRow("older personal name does not replace")
        << "a@x.com|Ann|1|200" << QStringList { "a@x.com|Other|1|100" } << "a@x.com|Ann|2|200";
    // The merge checks the address itself and does not rely on the harvest for it. The valid
    // sighting in the same list is still learned.
    QTest::newRow("no address: not learned")
        << "" << QStringList { "img src=http://host/x|Mallory|2|100", "a@x.com|Ann|1|100" } << "a@x.com|Ann|1|100";
    // Traced: B enters with score 1 at 300. C is older and a name is already there, so just its
    // score counts, giving 3. The last one has no name but is newer, giving 3.5 at 400 with the
    // name B kept.
    QTest::newRow("steps in order") << "" << QStringList { "a@x.com|B|1|300", "a@x.com|C|2|100", "a@x.com||0.5|400" }
                                    << "a@x.com|B|3.5|400";
}

void TestContacts::learn()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, sightings);
    QFETCH(QString, expected);
    StoreFixture f;
    if (!stored.isEmpty()) {
        const Contact c = contact(stored);
        // Has to be written before the store is made, because the store starts from the contacts
        // it finds in the cache.
        f.cache.writeCacheFile(QHash<QString, Contact> { { c.email, c } }, QStringLiteral("contacts"));
    }
    const auto store = f.make();
    QList<ContactSighting> list;
    for (const QString &s : sightings)
        list.append(sighting(s));
    MailStoreTesting(*store).learnContacts(list);
    // The table in memory is right as soon as learnContacts() returns. The file is compared after
    // the wait that follows.
    QCOMPARE(describe(store->contacts()), QStringList { expected });
    MailStoreTesting(*store).contactsWrite().waitForFinished();
    QCOMPARE((f.cache.readCacheFile<QHash<QString, Contact>>(QStringLiteral("contacts"))), store->contacts());
}

void TestContacts::learn_sameAddressReceivedAndSent_addsUp()
{
    StoreFixture f;
    const auto store = f.make();
    // The received mail is newer and weighs 1, the sent one is older and weighs 2. Together they
    // give 3 with the newer name Grace, and the differing case of the two addresses must not split
    // them into two contacts.
    const QByteArray json = "[" + received(R"(Grace <GRACE@example.com>)", "\"1700000500000\"") + ","
        + R"({"id":"s","threadId":"s","labelIds":["SENT"],"internalDate":"1700000000000",
                                  "payload":{"headers":[{"name":"To","value":"Grace H <grace@Example.com>"}]}}])";
    MailStoreTesting(*store).learnContacts(harvestContacts(messages(json)));
    QCOMPARE(describe(store->contacts()), QStringList { "grace@example.com|Grace|3|1700000500" });
    // Lets the background write end before the store and its cache fixture go out of scope.
    MailStoreTesting(*store).contactsWrite().waitForFinished();
}

void TestContacts::learn_nothing_changesAndSavesNothing()
{
    StoreFixture f;
    const auto store = f.make();
    // Attached after the store is made, so signals from its start are not counted.
    SignalCounter counter(store.get());
    MailStoreTesting(*store).learnContacts({});
    QCOMPARE(counter.fired(), QStringList());
    // Without this wait a missing file could just mean that a write had not got there yet.
    MailStoreTesting(*store).contactsWrite().waitForFinished();
    QVERIFY(!f.cache.readBytes(QStringLiteral("contacts")));
}

void TestContacts::learn_aboveLimit_keepsTheBest_data()
{
    QTest::addColumn<int>("lowScored"); // stored contacts of score 1 besides the 1999 best and the tied pair
    QTest::addColumn<int>("expectedSize");
    // 1999 best, 2 tied, 498 low and 1 new contact make exactly 2500, which is still allowed. One
    // more low contact gives 2501, and the table is cut to 2000 and not back to 2500.
    QTest::newRow("2500 after learning: kept whole") << 498 << 2500;
    QTest::newRow("2501 after learning: cut to 2000") << 499 << 2000;
}

void TestContacts::learn_aboveLimit_keepsTheBest()
{
    QFETCH(int, lowScored);
    QFETCH(int, expectedSize);
    StoreFixture f;
    const auto store = f.make();
    QHash<QString, Contact> table;
    const auto add = [&](const QString &email, double score, double last) {
        table.insert(email, Contact { email, QString(), score, Date(last) });
    };
    for (int i = 0; i < 1999; ++i)
        add(QStringLiteral("best%1@x.com").arg(i), 100 + i, 0);
    // After the 1999 best there is one place left in a table of 2000. These two have the same
    // score and compete for it by date.
    add(QStringLiteral("tie-older@x.com"), 50, 10);
    add(QStringLiteral("tie-newer@x.com"), 50, 20);
    // The low contacts are more recent than the tied pair, and still must go first: the score is
    // compared before the date.
    for (int i = 0; i < lowScored; ++i)
        add(QStringLiteral("low%1@x.com").arg(i), 1, 30);
    // Puts the table in directly, so the learning step that follows is the one that crosses the
    // limit.
    MailStoreTesting(*store).setContacts(table);
    MailStoreTesting(*store).learnContacts({ sighting(QStringLiteral("new@x.com|New|1|40")) });

    const QHash<QString, Contact> &kept = store->contacts();
    QCOMPARE(kept.size(), expectedSize);
    QVERIFY(kept.contains(QStringLiteral("best0@x.com")) && kept.contains(QStringLiteral("best1998@x.com")));
    QVERIFY(kept.contains(QStringLiteral("tie-newer@x.com")));
    const bool cut = expectedSize == 2000;
    QCOMPARE(kept.contains(QStringLiteral("tie-older@x.com")), !cut); // equal score: the more recent stays
    QCOMPARE(kept.contains(QStringLiteral("new@x.com")), !cut);
    // Each entry must still sit under its own address after the cut.
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QCOMPARE(it.key(), it->email);
    MailStoreTesting(*store).contactsWrite().waitForFinished();
    QCOMPARE((f.cache.readCacheFile<QHash<QString, Contact>>(QStringLiteral("contacts"))->size()), expectedSize);
}

void TestContacts::save_waitsForThePreviousWrite()
{
    StoreFixture f;
    // Stands in for an earlier write that is still running. It is started but left unfinished
    // until the test releases it.
    QPromise<void> previous;
    previous.start();
    const QHash<QString, Contact> snapshot { { QStringLiteral("a@x.com"),
        contact(QStringLiteral("a@x.com|Ann|1|100")) } };
    QFuture<void> link = QtConcurrent::run(&saveContacts, previous.future(), snapshot, f.cache);
    // Gives a save that does not wait enough time to write the file and be caught by the next two
    // checks.
    QTest::qWait(100);
    QVERIFY(!link.isFinished());
    QVERIFY(!f.cache.readBytes(QStringLiteral("contacts")));
    // Must come before the wait below, since the save is blocked on this promise and would never
    // finish.
    previous.finish();
    link.waitForFinished();
    QCOMPARE((f.cache.readCacheFile<QHash<QString, Contact>>(QStringLiteral("contacts"))), snapshot);
}

void TestContacts::save_quickSteps_fileEndsWithTheLast()
{
    StoreFixture f;
    const auto store = f.make();
    QHash<QString, Contact> table;
    for (int i = 0; i < 2000; ++i) // big enough that the writes take a while
        table.insert(QStringLiteral("c%1@x.com").arg(i), contact(QStringLiteral("c%1@x.com|Person %1|1|100").arg(i)));
    MailStoreTesting(*store).setContacts(table);
    // Every step queues another write while earlier ones may still be running. If they were not
    // chained, an older snapshot could land last.
    for (int step = 0; step < 20; ++step)
        MailStoreTesting(*store).learnContacts({ sighting(QStringLiteral("step%1@x.com|Step|1|200").arg(step)) });
    // Waiting for the latest write is enough, because each one waits for the write before it.
    MailStoreTesting(*store).contactsWrite().waitForFinished();
    // 2000 and 20 more stay below the limit of 2500, so no contact is trimmed here.
    QCOMPARE(store->contacts().size(), 2020);
    QCOMPARE((f.cache.readCacheFile<QHash<QString, Contact>>(QStringLiteral("contacts"))), store->contacts());
    // The next launch reads it back whole.
    QCOMPARE(f.make()->contacts(), store->contacts());
}

void TestContacts::seed_learnsSentRecipientsOnce()
{
    StoreGmailRig &r = rig();
    fillSeedMailbox(r.mailbox());
    MailStore &store = r.start();
    QVERIFY(settled(store.seedContacts(StoreGmailRig::email)).ok());

    // Ann has two sent mails of weight 2, hence 4, with the name and date of the later one. Bob
    // was written to by bare address, so his name is empty. Carl counts although he was only in
    // Cc.
    QCOMPARE(describe(store.contacts()),
        (QStringList { "ann@x.com|Annie|4|1700000100", "bob@x.com||2|1700000000", "carl@x.com|Carl|2|1700000000" }));
    QCOMPARE(r.f.cache.readBytes(seededKey), std::optional<QByteArray>("true"));
    const auto lists = r.gmail.requests("GET", FakeGmailServer::restPath(QStringLiteral("messages")));
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.first().queryItem(QStringLiteral("labelIds")), QStringLiteral("SENT"));
    QCOMPARE(lists.first().queryItem(QStringLiteral("maxResults")), QStringLiteral("50"));
    // The account must leave the set when the seed ends, or a later call would take it for one
    // still running.
    QCOMPARE(store.seeding(), QSet<QString>());
    MailStoreTesting(store).contactsWrite().waitForFinished();
    QCOMPARE((r.f.cache.readCacheFile<QHash<QString, Contact>>(QStringLiteral("contacts"))), store.contacts());

    // The flag stops the second run before it lists any mail. A repeated harvest would raise Ann's
    // score from 4 to 8.
    QVERIFY(settled(store.seedContacts(StoreGmailRig::email)).ok());
    QCOMPARE(r.gmail.requests("GET", FakeGmailServer::restPath(QStringLiteral("messages"))).size(), 1);
    QCOMPARE(store.contacts().value(QStringLiteral("ann@x.com")).score, 4.0);
}

void TestContacts::seed_flagFile_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("runs");
    QTest::newRow("true") << QByteArray("true") << false;
    // Any readable Boolean marks the account as seeded, whatever its value. Content that does not
    // read as one counts as no flag, and the seed runs.
    QTest::newRow("false: also counts as seeded") << QByteArray("false") << false;
    QTest::newRow("not a Boolean") << QByteArray("\"yes\"") << true;
    QTest::newRow("broken file") << QByteArray("tru") << true;
}

void TestContacts::seed_flagFile()
{
    QFETCH(QByteArray, flag);
    QFETCH(bool, runs);
    StoreGmailRig &r = rig();
    fillSeedMailbox(r.mailbox());
    // Stored before the store starts, so the flag is in place when the seed looks for it.
    r.f.write(seededKey, flag);
    MailStore &store = r.start();
    QVERIFY(settled(store.seedContacts(StoreGmailRig::email)).ok());
    QCOMPARE(r.gets(QStringLiteral("messages")), runs ? 1 : 0);
    QCOMPARE(store.contacts().isEmpty(), !runs);
}

void TestContacts::seed_listFails_silentAndRetriedLater()
{
    StoreGmailRig &r = rig();
    fillSeedMailbox(r.mailbox());
    // Scripts one failure for the list request. The second seed gets the normal answer from the
    // mailbox.
    r.gmail.enqueue("GET", FakeGmailServer::restPath(QStringLiteral("messages")),
        FakeGmailServer::error(500, QStringLiteral("Backend Error")));
    MailStore &store = r.start();
    // The task itself ends without an error although the request failed. A seed is background
    // work, so the failure sets no message either.
    QVERIFY(settled(store.seedContacts(StoreGmailRig::email)).ok());
    QVERIFY(store.contacts().isEmpty());
    // The flag must not be written after a failure, because it would block the second attempt
    // below for good.
    QVERIFY(!r.f.cache.readBytes(seededKey));
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(store.seeding(), QSet<QString>());

    QVERIFY(settled(store.seedContacts(StoreGmailRig::email)).ok());
    QCOMPARE(store.contacts().size(), 3);
    QVERIFY(r.f.cache.readBytes(seededKey));
}

void TestContacts::seed_whileSeeding_runsOnce()
{
    StoreGmailRig &r = rig();
    fillSeedMailbox(r.mailbox());
    MailStore &store = r.start();
    // Holds back the answers, so the first seed stays in the middle of its list request while the
    // second one is tried.
    r.gmail.setHolding(true);
    auto first = settle(store.seedContacts(StoreGmailRig::email));
    // The request must have reached the host before the second call; otherwise the test would not
    // show what happens during a running seed.
    QTRY_COMPARE_WITH_TIMEOUT(r.gets(QStringLiteral("messages")), 1, 5000);
    QCOMPARE(store.seeding(), QSet<QString> { StoreGmailRig::email });
    auto second = store.seedContacts(StoreGmailRig::email);
    // The second call returns at once and does not wait for the first. It sends nothing, which the
    // request count confirms after the release.
    QVERIFY(second.isReady());
    r.gmail.setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(first.isReady(), 5000);
    QCOMPARE(r.gets(QStringLiteral("messages")), 1);
    QCOMPARE(store.contacts().value(QStringLiteral("ann@x.com")).score, 4.0);
}

void TestContacts::seed_accountRemoved_learnsNothing()
{
    StoreGmailRig &r = rig();
    fillSeedMailbox(r.mailbox());
    MailStore &store = r.start();
    r.gmail.setHolding(true);
    auto seeding = settle(store.seedContacts(StoreGmailRig::email));
    QTRY_COMPARE_WITH_TIMEOUT(r.gets(QStringLiteral("messages")), 1, 5000);
    // The account goes away while its list request is open, so the answer arrives for an account
    // the store no longer has.
    MailStoreTesting(store).setAccounts({});
    r.gmail.setHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(seeding.isReady(), 5000);
    QVERIFY(store.contacts().isEmpty());
    // The flag stays absent too, so the removed account is not recorded as seeded.
    QVERIFY(!r.f.cache.readBytes(seededKey));
    QCOMPARE(store.seeding(), QSet<QString>());
}

void TestContacts::foldedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("words");
    // The first entry is the whole folded name with its hyphen, followed by the separate words. A
    // search can therefore match "mary-jo" as well as "jo".
    QTest::newRow("hyphen") << "Mary-Jo Smith" << QStringList { "mary-jo smith", "mary", "jo", "smith" };
    // The letter đ has no Unicode decomposition, so removing accents alone would leave it as it
    // is. It needs its own step to become d.
    QTest::newRow("đ and accents") << QString::fromUtf8("Đorđe Balašević")
                                   << QStringList { "dorde balasevic", "dorde", "balasevic" };
    QTest::newRow("dots and underscore") << QString::fromUtf8("J.R._ÉMILE")
                                         << QStringList { "j.r._emile", "j", "r", "emile" };
    // The full name keeps its outer spaces, but runs of separators must not produce empty words.
    QTest::newRow("runs of separators") << "  Ann  " << QStringList { "  ann  ", "ann" };
    // An empty name still gives one entry, the empty full name, and no words after it.
    QTest::newRow("empty") << "" << QStringList { "" };
}

void TestContacts::foldedName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, words);
    StoreFixture f;
    const auto store = f.make();
    QCOMPARE(store->foldedName(Contact { QStringLiteral("a@x.com"), name, 1, Date(0) }), words);
}

void TestContacts::foldedName_followsNameChange()
{
    StoreFixture f;
    const auto store = f.make();
    Contact c { QStringLiteral("a@x.com"), QStringLiteral("Zoë"), 1, Date(0) };
    // A name of one word appears twice, as the full name and as its single word.
    QCOMPARE(store->foldedName(c), (QStringList { "zoe", "zoe" }));
    // The address stays the same, so a cached result looked up by address alone would return the
    // old words. The name has to be compared too.
    c.name = QStringLiteral("Zoë Ångström");
    QCOMPARE(store->foldedName(c), (QStringList { "zoe angstrom", "zoe", "angstrom" }));
    // The stored entry must have been replaced, not just bypassed, so it now carries the new name.
    QCOMPARE(MailStoreTesting(*store).foldedNames().value(c.email).name, c.name);
}

QTEST_GUILESS_MAIN(TestContacts)
#include "tst_contacts.moc"
