// Sending against the fake upload endpoint: metadata per kind, contact learning, failures and
// when the lists reload.
#include "gmail/APIError.h"
#include "ThreadsRig.h"
#include "support/MailStoreTesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The one message most sends here share, shaped so that address parsing matters. To mixes a
// display name and odd letter case with a bare address, Cc has a quoted name containing a comma,
// and Bcc holds an address that must stay out of the contacts. The contact test depends on these
// exact spellings.
MIME::Outgoing outgoing()
{
    MIME::Outgoing m;
    m.fromName = QStringLiteral("Ada");
    m.fromEmail = ThreadsRig::email;
    m.to = QStringLiteral("Ann Example <Ann@Example.COM>, bob@example.net");
    m.cc = QStringLiteral("\"Lee, C.\" <lee@example.org>");
    m.bcc = QStringLiteral("hidden@example.com");
    m.subject = QStringLiteral("Quarterly numbers");
    m.text = QStringLiteral("See attached.");
    return m;
}

// Keys of the three lists the reload test watches, all for the rig's own account.
const ListKey inbox{ThreadsRig::email, QStringLiteral("INBOX")};
const ListKey drafts{ThreadsRig::email, QStringLiteral("DRAFT")};
const ListKey sent{ThreadsRig::email, QStringLiteral("SENT")};

} // namespace

// Each test builds its own ThreadsRig, so no uploads, contacts or lists carry over between tests
// or data rows. Calls on the store go through settled(), whose result holds either a value or the
// error to inspect.
class TestSend : public QObject
{
    Q_OBJECT

private slots:
    void metadataPerKind_data();
    void metadataPerKind();
    void learnsToAndCc_notBcc();
    void uploadFails_throwsLearnsAndReloadsNothing();
    void reload_awaitedOnlyForDrafts_data();
    void reload_awaitedOnlyForDrafts();
    void saveDraft_createsOrReplaces_data();
    void saveDraft_createsOrReplaces();
    void draftLookupAndAttachment_throughTheAccountsClient();
};

// An empty threadID or draftID stands for "not given"; the test turns it into nullopt before
// calling send. A draft ID alone switches the path from messages/send to drafts/send.
void TestSend::metadataPerKind_data()
{
    QTest::addColumn<QString>("threadID");
    QTest::addColumn<QString>("draftID");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("metadata");

    QTest::newRow("new") << "" << "" << "messages/send" << QByteArray("{}");
    QTest::newRow("reply") << "t9" << "" << "messages/send" << QByteArray(R"({"threadId":"t9"})");
    // The thread ID moves with the kind of send: at the top level for a plain reply, inside
    // "message" once a draft ID is present.
    QTest::newRow("draft reply") << "t9" << "r-12" << "drafts/send" << QByteArray(R"({"id":"r-12","message":{"threadId":"t9"}})");
    // Without a thread the "message" object is still expected, only empty.
    QTest::newRow("draft, new thread") << "" << "r-12" << "drafts/send" << QByteArray(R"({"id":"r-12","message":{}})");
}

void TestSend::metadataPerKind()
{
    QFETCH(QString, threadID);
    QFETCH(QString, draftID);
    QFETCH(QString, path);
    QFETCH(QByteArray, metadata);

    ThreadsRig rig;
    const auto result = settled(rig.store->send(outgoing(), ThreadsRig::email,
                                                threadID.isEmpty() ? std::nullopt : std::optional<QString>(threadID),
                                                draftID.isEmpty() ? std::nullopt : std::optional<QString>(draftID)));
    QVERIFY2(result.ok(), qPrintable(result.errorText()));
    QCOMPARE(rig.gmail->uploads.size(), 1);
    const auto &upload = rig.gmail->uploads.first();
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.path, path);
    // Both sides are parsed before comparing, so key order and spacing in the uploaded JSON don't
    // matter.
    QCOMPARE(QJsonDocument::fromJson(upload.metadata), QJsonDocument::fromJson(metadata));
    QVERIFY(upload.raw.contains("Subject: Quarterly numbers"));
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

// Two addresses from To and one from Cc give three contacts; the Bcc address must not become a
// fourth.
void TestSend::learnsToAndCc_notBcc()
{
    ThreadsRig rig;
    QVERIFY(settled(rig.store->send(outgoing(), ThreadsRig::email, std::nullopt, std::nullopt)).ok());

    const auto &contacts = rig.store->contacts();
    QCOMPARE(contacts.size(), 3);
    const Contact ann = contacts.value("ann@example.com");
    QCOMPARE(ann.name, QStringLiteral("Ann Example"));
    QCOMPARE(ann.score, 2.0);
    QCOMPARE(ann.last, rig.clock.now());
    // The quotes are gone from the name, and the comma inside them has not split the entry in two.
    QCOMPARE(contacts.value("lee@example.org").name, QStringLiteral("Lee, C."));
    QVERIFY(contacts.contains("bob@example.net"));
    QVERIFY(!contacts.contains("hidden@example.com"));
}

// A rejected upload reaches the caller as an APIError and leaves the store as it was: no contacts
// learned, the revision unchanged, no thread list requested and no error message set on the store.
void TestSend::uploadFails_throwsLearnsAndReloadsNothing()
{
    ThreadsRig rig;
    // The 400 answer has to be queued before send() runs, under the same method and path the
    // upload will use.
    rig.gmail->enqueue("POST", FakeGmailHost::uploadPath("messages/send"), FakeGmailServer::error(400, "Invalid To header"));
    const qint64 revision = rig.store->revision();

    const auto result = settled(rig.store->send(outgoing(), ThreadsRig::email, std::nullopt, std::nullopt));
    const auto error = result.errorAs<APIError>();
    QVERIFY2(error, qPrintable(result.errorText()));
    QCOMPARE(error->status(), 400);
    QVERIFY(rig.store->contacts().isEmpty());
    QCOMPARE(rig.store->revision(), revision);
    QVERIFY(rig.rest("GET", "threads").isEmpty());
    QVERIFY(!rig.store->errorMessage());
}

// A sent draft returns once the account's lists (inbox, and drafts and sent mail when cached)
// are reloaded; a plain send returns while the reload still runs.
void TestSend::reload_awaitedOnlyForDrafts_data()
{
    QTest::addColumn<bool>("draft");
    QTest::newRow("draft") << true;
    QTest::newRow("plain") << false;
}

// Both rows end in the same state; they differ in what is already true when send() settles. The
// checks right after the call capture that moment, and the QTRY checks then wait for the common
// end.
void TestSend::reload_awaitedOnlyForDrafts()
{
    QFETCH(bool, draft);
    ThreadsRig rig;
    // The mailbox takes its time from the rig's clock, so the mail dated below lies one hour in
    // the past for both.
    rig.mailbox().setNow(rig.clock.now().toDateTime());
    FakeMailbox::Message sentMail;
    sentMail.id = QStringLiteral("s1");
    sentMail.labelIds = {QStringLiteral("SENT")};
    // internalDate is in milliseconds: the clock's seconds less 3600, times 1000.
    sentMail.internalDate = qint64((rig.clock.now().unixSeconds() - 3600) * 1000);
    sentMail.headers = {{"From", "Ada <ada@example.com>"}, {"To", "bob@example.net"}, {"Subject", "Earlier"}};
    sentMail.text = QStringLiteral("hi");
    rig.mailbox().addThread({sentMail}, QStringLiteral("ts1"));
    ThreadSummary sentDraft; // the draft being sent, still listed until DRAFT reloads
    sentDraft.account = ThreadsRig::email;
    sentDraft.threadID = QStringLiteral("td1");
    sentDraft.historyID = QStringLiteral("1");
    sentDraft.labelIDs = {QStringLiteral("DRAFT")};
    // DRAFT starts with the stale draft and SENT with an empty page, so both count as cached.
    // INBOX is left out on purpose: its appearance in pages() shows that the reload has delivered.
    MailStoreTesting(*rig.store).setPages({{drafts, Page{{sentDraft}, std::nullopt, std::nullopt, false}}, {sent, Page{}}});
    // Slow answers keep the plain send's reload running while the checks below look at it.
    rig.gmail->answerDelayMs = 30;

    const auto result = settled(rig.store->send(outgoing(), ThreadsRig::email, std::nullopt,
                                                draft ? std::optional<QString>("r-1") : std::nullopt));
    QVERIFY(result.ok());
    // The revision has gone up by one in both rows, whether or not the reload was awaited.
    QCOMPARE(rig.store->revision(), 1);
    // For the draft row the inbox page is there and none of the three keys is loading; for the
    // plain row the page is missing and all three are loading.
    QCOMPARE(rig.store->pages().contains(inbox), draft);
    for (const ListKey &key : {inbox, drafts, sent})
        QCOMPARE(rig.store->loading().contains(key), !draft);
    // The plain row needs these waits to reach the end state; in the draft row they pass at once.
    // They also let the loads finish before the rig goes away.
    QTRY_VERIFY(rig.store->pages().contains(inbox));
    QTRY_VERIFY(rig.store->loading().isEmpty());
    // The fake mailbox holds no DRAFT message, so reloading removes td1, while SENT goes from
    // empty to the one thread added above.
    QVERIFY(rig.store->pages().value(drafts).threads.isEmpty());
    QCOMPARE(rig.store->pages().value(sent).threads.size(), 1);
    QCOMPARE(rig.store->pages().value(sent).threads.first().threadID, QStringLiteral("ts1"));
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

// "answered" is the draft ID that saveDraft hands back: r1 from the fake endpoint for a new draft,
// the ID passed in for a replaced one.
void TestSend::saveDraft_createsOrReplaces_data()
{
    QTest::addColumn<QString>("draftID");
    QTest::addColumn<QString>("threadID");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QString>("answered");

    QTest::newRow("new, alone") << "" << "" << QByteArray("POST") << "drafts" << QByteArray(R"({"message":{}})") << "r1";
    QTest::newRow("new, in thread") << "" << "t9" << QByteArray("POST") << "drafts"
                                    << QByteArray(R"({"message":{"threadId":"t9"}})") << "r1";
    // Replacing uses PUT and names the draft twice, in the path and in the metadata.
    QTest::newRow("replace") << "r-7" << "t9" << QByteArray("PUT") << "drafts/r-7"
                             << QByteArray(R"({"id":"r-7","message":{"threadId":"t9"}})") << "r-7";
}

void TestSend::saveDraft_createsOrReplaces()
{
    QFETCH(QString, draftID);
    QFETCH(QString, threadID);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, metadata);
    QFETCH(QString, answered);

    ThreadsRig rig;
    const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    const auto result = settled(rig.store->saveDraft(ThreadsRig::email, opt(draftID), opt(threadID), "Subject: x\r\n\r\nbody"));
    QVERIFY2(result.ok(), qPrintable(result.errorText()));
    QCOMPARE(*result.value, answered);
    QCOMPARE(rig.gmail->uploads.size(), 1);
    QCOMPARE(rig.gmail->uploads.first().method, method);
    QCOMPARE(rig.gmail->uploads.first().path, path);
    QCOMPARE(QJsonDocument::fromJson(rig.gmail->uploads.first().metadata), QJsonDocument::fromJson(metadata));
    // The message bytes must arrive unchanged, CRLF line ends included.
    QCOMPARE(rig.gmail->uploads.first().raw, QByteArray("Subject: x\r\n\r\nbody"));
    QCOMPARE(rig.store->revision(), 0); // the caller decides when lists reload
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

void TestSend::draftLookupAndAttachment_throughTheAccountsClient()
{
    ThreadsRig rig;
    FakeMailbox::Message m;
    m.headers = {{"From", "bob@example.net"}, {"To", ThreadsRig::email}, {"Subject", "Files"}};
    m.text = QStringLiteral("see file");
    // The explicit length matters: the data starts with a zero byte, so without it QByteArray
    // would stop there and be empty.
    m.attachments = {{QStringLiteral("a.bin"), QStringLiteral("application/octet-stream"), QByteArray("\x00\x01\xff", 3), {}, {}}};
    const QString thread = rig.mailbox().addThread({m});
    // The message is read back from the mailbox because addThread received a copy; the IDs needed
    // below are on the stored message, not on m.
    const FakeMailbox::Message *stored = rig.mailbox().message(rig.mailbox().thread(thread)->messageIds.first());

    const auto bytes = settled(rig.store->attachment(ThreadsRig::email, stored->id, stored->attachments.first().attachmentId));
    QVERIFY2(bytes.ok(), qPrintable(bytes.errorText()));
    QCOMPARE(*bytes.value, QByteArray("\x00\x01\xff", 3));

    // This local name hides the DRAFT list key declared at the top of the file.
    const QJsonObject drafts{{"drafts", QJsonArray{QJsonObject{{"id", "r-2"}, {"message", QJsonObject{{"id", "m-2"}}}}}}};
    // The final 2 lets the same answer serve both lookups that follow.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("drafts"), FakeHttpServer::Answer::json(200, drafts), 2);
    QCOMPARE(*settled(rig.store->findDraftID(ThreadsRig::email, "m-2")).value, std::optional<QString>("r-2"));
    // A message without a draft is a successful result holding an empty optional, unlike the 403
    // below, which makes the whole result fail.
    QCOMPARE(*settled(rig.store->findDraftID(ThreadsRig::email, "m-3")).value, std::optional<QString>());

    rig.gmail->enqueue("GET", FakeGmailServer::restPath("drafts"), FakeGmailServer::error(403, "Forbidden"));
    QVERIFY(!settled(rig.store->findDraftID(ThreadsRig::email, "m-2")).ok());
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

// Runs the tests with a QCoreApplication and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSend)
#include "tst_send.moc"
