// Opening a conversation against the fake Gmail host: parsing, the two passes and their bound,
// inline images, marking read; saving attachments into the attachments folder.
#include "gmail/APIError.h"
#include "model/CacheFolder.h"
#include "store/AttachmentSaveError.h"
#include "ThreadsRig.h"
#include "support/MailStoreTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// All messages get the same internalDate, so order within a thread comes from the list passed to
// addThread and not from time.
FakeMailbox::Message message(const QString &id, const QStringList &labels, const QString &html, const QString &text = {})
{
    FakeMailbox::Message m;
    m.id = id;
    m.labelIds = labels;
    m.internalDate = 1767225600000;
    m.headers = {{"From", "Grace <grace@example.org>"}, {"To", "ada@example.com"}, {"Subject", "Hello"}};
    m.html = html;
    m.text = text;
    return m;
}

// The labels here belong to the list row and may differ from those of the messages on the server,
// a difference the mark-read tests depend on. With a messageID the row stands for one message
// instead of the conversation.
ThreadSummary row(const QString &threadID, const QStringList &labels, std::optional<QString> messageID = std::nullopt)
{
    ThreadSummary t;
    t.account = ThreadsRig::email;
    t.threadID = threadID;
    t.historyID = QStringLiteral("1");
    t.labelIDs = labels;
    t.messageID = std::move(messageID);
    return t;
}

// Each entry of updates is the full message list as handed to one call of the callback, in order
// of arrival.
struct Opened
{
    QList<QList<MessageDetail>> updates;
    Settled<Done> outcome;
};

// Runs the load to its end and returns what was reported on the way. The callback owns its list
// through a shared pointer, since the store may hold it longer than this call lasts.
Opened open(ThreadsRig &rig, const ThreadSummary &thread)
{
    auto updates = std::make_shared<QList<QList<MessageDetail>>>();
    Opened o;
    o.outcome = settled(rig.store->openThread(thread, [updates](const QList<MessageDetail> &m) { updates->append(m); }));
    o.updates = *updates;
    return o;
}

// Filling parts with different characters makes their base64 differ, so a mix-up between parts
// shows.
QByteArray bytesOf(qsizetype size, char fill)
{
    return QByteArray(size, fill);
}

// Gmail answers the attachment "att1" of message "rm1" with `bytes`.
AttachmentInfo servedAttachment(ThreadsRig &rig, const QByteArray &bytes)
{
    // The answer has to be queued before the download starts. The data uses the URL-safe base64
    // alphabet, as the Gmail API does.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("messages/rm1/attachments/att1"),
                       FakeHttpServer::Answer::json(200, QJsonObject{{"size", bytes.size()},
                                                                     {"data", QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding))}}));
    return AttachmentInfo{"rm1", "att1", "report.pdf", "application/pdf", bytes.size()};
}

// An empty start, done without the code under test: a link at the folder goes as a link.
void resetAttachments()
{
    const QString root = attachmentsDirectory();
    // The link test comes first because removeRecursively on a linked folder would empty the
    // folder it points to. A folder that does not exist counts as removed. A failed check leaves
    // just this helper; the caller runs on with the failure recorded.
    if (QFileInfo(root).isSymLink())
        QVERIFY(QFile::remove(root));
    else
        QVERIFY(QDir(root).removeRecursively());
}

// QFile also reports what the current user may do, as separate flags. Masking them off leaves the
// nine owner, group and other bits, so the result can be compared with an exact mode.
QFile::Permissions modeOf(const QString &path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                                       | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// One inline or attached part of a test message.
struct Part
{
    // An empty filename makes an unnamed part, and an empty cid one that the HTML cannot refer to.
    QString filename;
    QString mime;
    qsizetype size = 10;
    QString cid;
    bool fails = false; // its fetch is refused
};

} // namespace

Q_DECLARE_METATYPE(QList<Part>)

class TestOpenThread : public QObject
{
    Q_OBJECT

    // The attachments folder is process-wide and test programs run in parallel: a private cache
    // home keeps them from emptying or linking each other's.
    QTemporaryDir m_cacheHome;

private slots:
    // Qt Test runs this before the tests, so the cache location is changed before a test asks for
    // the attachments folder.
    void initTestCase();
    void twoPasses_data();
    void twoPasses();
    void singleMessageRow_keepsOnlyThatMessage();
    void bodies_atMostFourInFlight();
    void inlineImages_data();
    void inlineImages();
    void inlineImage_emptyContentId_isNotInlined();
    void markRead_data();
    void markRead();
    void fetchFails_throwsAndMarksNothing();
    void callerStopsWaiting_loadRunsOn();
    void downloadAttachment_staysInsideFolder_data();
    void downloadAttachment_staysInsideFolder();
    void downloadAttachment_replacesFile();
    void downloadAttachment_fetchFails_throws();
    void downloadAttachment_refusesLinks_data();
    void downloadAttachment_refusesLinks();
    void downloadAttachment_tightensExistingFolders();
};

// Message labels oldest first; which messages carry their body in the first update; how many
// updates arrive in all.
void TestOpenThread::twoPasses_data()
{
    // The second column has one flag for each message, in the same order as the labels.
    QTest::addColumn<QList<QStringList>>("labels");
    QTest::addColumn<QList<bool>>("firstHasBody");
    QTest::addColumn<int>("updates");

    QTest::newRow("three read: only the last first") << QList<QStringList>{{"INBOX"}, {"INBOX"}, {"INBOX"}}
                                                     << QList<bool>{false, false, true} << 2;
    // A draft at the end does not hide the message it answers: both it and the newest message that
    // is no draft come with the first update, giving false, true, true.
    QTest::newRow("last is a draft: it and the last non-draft")
        << QList<QStringList>{{"INBOX"}, {"INBOX"}, {"DRAFT"}} << QList<bool>{false, true, true} << 2;
    QTest::newRow("an unread one in the middle") << QList<QStringList>{{"INBOX"}, {"UNREAD"}, {"INBOX"}}
                                                 << QList<bool>{false, true, true} << 2;
    // With all bodies already in the first pass nothing remains for a second one, so a single
    // update arrives.
    QTest::newRow("all unread: one update") << QList<QStringList>{{"UNREAD"}, {"UNREAD"}, {"UNREAD"}}
                                            << QList<bool>{true, true, true} << 1;
}

void TestOpenThread::twoPasses()
{
    QFETCH(QList<QStringList>, labels);
    QFETCH(QList<bool>, firstHasBody);
    QFETCH(int, updates);

    ThreadsRig rig;
    QList<FakeMailbox::Message> messages;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto m = message(QStringLiteral("m%1").arg(i), labels[i], QStringLiteral("<p>body %1</p>").arg(i));
        m.bodiesAsAttachments = true; // bodies must be fetched, so the passes show
        messages.append(m);
    }
    // The conversation's row carries no UNREAD label even where its messages do, which keeps
    // marking read out of this test.
    const QString t = rig.mailbox().addThread(messages, QStringLiteral("t1"));

    const Opened o = open(rig, row(t, {"INBOX"}));
    QVERIFY2(o.outcome.ok(), qPrintable(o.outcome.errorText()));
    QCOMPARE(o.updates.size(), updates);
    const QList<MessageDetail> &first = o.updates.first();
    // The first update already lists all messages with their headers; what may still be missing is
    // the body.
    QCOMPARE(first.size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QCOMPARE(first[i].id, QStringLiteral("m%1").arg(i));
        QCOMPARE(first[i].subject, QStringLiteral("Hello"));
        // Checked in both directions: a body that arrives too early fails as well as one that is
        // late.
        QCOMPARE(first[i].body.contains(QStringLiteral("body %1").arg(i)), firstHasBody[i]);
    }
    // In the last update no body may be missing. Where one update is expected, this is the same
    // list as the first.
    for (qsizetype i = 0; i < labels.size(); ++i)
        QVERIFY(o.updates.last()[i].body.contains(QStringLiteral("body %1").arg(i)));
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

void TestOpenThread::singleMessageRow_keepsOnlyThatMessage()
{
    ThreadsRig rig;
    // The row names the older of the two messages, so a load that simply kept the newest would
    // fail.
    const QString t = rig.mailbox().addThread({message("a1", {"INBOX"}, "<p>one</p>"), message("a2", {"INBOX"}, "<p>two</p>")}, "t1");
    const Opened o = open(rig, row(t, {"INBOX"}, QStringLiteral("a1")));
    QVERIFY(o.outcome.ok());
    // The single message is also the last one left, so its body belongs to the first pass and no
    // second update follows.
    QCOMPARE(o.updates.size(), 1);
    QCOMPARE(o.updates.last().size(), 1);
    QCOMPARE(o.updates.last().first().id, QStringLiteral("a1"));
}

void TestOpenThread::bodies_atMostFourInFlight()
{
    ThreadsRig rig;
    QList<FakeMailbox::Message> messages;
    for (int i = 0; i < 9; ++i) {
        // Marked unread so that all nine bodies fall into the same pass and compete for the four
        // places.
        auto m = message(QStringLiteral("b%1").arg(i), {"UNREAD"}, QStringLiteral("<p>%1</p>").arg(i));
        m.bodiesAsAttachments = true;
        messages.append(m);
    }
    const QString t = rig.mailbox().addThread(messages, "t1");
    rig.gmail->answerDelayMs = 80; // long enough for every started fetch to overlap

    const Opened o = open(rig, row(t, {"INBOX"}));
    QVERIFY(o.outcome.ok());
    // One request for each body. The conversation itself is fetched under another path and does
    // not count here.
    QCOMPARE(rig.rest("GET", "messages/").size(), 9);
    // An exact value, not an upper limit: fetching one body after another would fail just like
    // fetching all nine at once.
    QCOMPARE(rig.gmail->maxInFlight(), 4);
}

// Columns: the HTML body ("" makes a plain-text message), the parts, then what the final
// detail shows: content ids replaced by data: URLs, inline part names, offered attachments.
void TestOpenThread::inlineImages_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QList<Part>>("parts");
    QTest::addColumn<QStringList>("inlined");
    QTest::addColumn<QStringList>("inlineNames");
    QTest::addColumn<QStringList>("attachments");

    // The part has no filename, so its name is made from the type: image/png becomes "image.png".
    const Part logo{"", "image/png", 10, "logo"};
    QTest::newRow("small unnamed png") << "<img src=\"cid:logo\">" << QList<Part>{logo} << QStringList{"logo"}
                                       << QStringList{"image.png"} << QStringList{};
    // "cid:a" is also the beginning of "cid:ab". Replacing the short id wherever its text occurs
    // would damage the longer reference, so both images must come out whole. The two derived names
    // may be equal.
    QTest::newRow("a and ab both shown") << "<img src=\"cid:a\"><img src=\"cid:ab\">"
                                         << QList<Part>{{"", "image/gif", 5, "a"}, {"", "image/gif", 6, "ab"}}
                                         << QStringList{"ab", "a"} << QStringList{"image.gif", "image.gif"} << QStringList{};
    // This row and the next pin the limit: 2,999,999 bytes go into the body, 3,000,000 do not. The
    // larger image is still listed as an inline part and is also offered as an attachment, so the
    // reader can reach it.
    QTest::newRow("2,999,999 bytes inlined") << "<img src=\"cid:big\">" << QList<Part>{{"big.jpg", "image/jpeg", 2999999, "big"}}
                                             << QStringList{"big"} << QStringList{"big.jpg"} << QStringList{};
    QTest::newRow("3,000,000 bytes stays, offered") << "<img src=\"cid:big\">"
                                                    << QList<Part>{{"big.jpg", "image/jpeg", 3000000, "big"}} << QStringList{}
                                                    << QStringList{"big.jpg"} << QStringList{"big.jpg"};
    QTest::newRow("named, not referenced: offered") << "<p>no image</p>" << QList<Part>{{"chart.png", "image/png", 10, "chart"}}
                                                    << QStringList{} << QStringList{} << QStringList{"chart.png"};
    // The text of this message does contain "cid:chart", but without HTML there is no image
    // reference to fill in.
    QTest::newRow("plain text never inlines") << "" << QList<Part>{{"chart.png", "image/png", 10, "chart"}} << QStringList{}
                                              << QStringList{} << QStringList{"chart.png"};
    // A reference is not enough: the part is a PDF, so the link keeps its cid and the file is
    // offered.
    QTest::newRow("not an image type") << "<a href=\"cid:doc\">doc</a>"
                                       << QList<Part>{{"doc.pdf", "application/pdf", 10, "doc"}} << QStringList{} << QStringList{}
                                       << QStringList{"doc.pdf"};
    QTest::newRow("attached file beside an image") << "<img src=\"cid:logo\">"
                                                   << QList<Part>{logo, {"report.pdf", "application/pdf", 10, ""}}
                                                   << QStringList{"logo"} << QStringList{"image.png"} << QStringList{"report.pdf"};
    // Both images stay listed as inline parts after the refusal. The one with a filename is
    // offered for download; the unnamed one is not, although a name was derived for it.
    QTest::newRow("fetch refused: named offered, unnamed not")
        << "<img src=\"cid:photo\"><img src=\"cid:pic\">"
        << QList<Part>{{"", "image/jpeg", 10, "photo", true}, {"pic.png", "image/png", 10, "pic", true}} << QStringList{}
        << QStringList{"image.jpeg", "pic.png"} << QStringList{"pic.png"};
}

void TestOpenThread::inlineImages()
{
    QFETCH(QString, html);
    QFETCH(QList<Part>, parts);
    QFETCH(QStringList, inlined);
    QFETCH(QStringList, inlineNames);
    QFETCH(QStringList, attachments);

    ThreadsRig rig;
    // A row with empty HTML becomes a plain-text message that mentions a content id.
    auto m = message("i1", {"INBOX"}, html, html.isEmpty() ? QStringLiteral("plain cid:chart") : QString());
    char fill = 'a';
    for (const Part &p : parts)
        m.attachments.append({p.filename, p.mime, bytesOf(p.size, fill++), p.cid, {}});
    const QString t = rig.mailbox().addThread({m}, "t1");
    // The index counts parts in the order they were appended and has to match the attachment ids
    // the fake mailbox gives out, or the refusal would never be used.
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (parts[k].fails)
            rig.gmail->enqueue("GET", FakeGmailServer::restPath(QStringLiteral("messages/i1/attachments/ANGjdJ_i1_%1").arg(k)),
                               FakeHttpServer::Answer::json(404, QJsonObject{}));
    }

    const Opened o = open(rig, row(t, {"INBOX"}));
    QVERIFY2(o.outcome.ok(), qPrintable(o.outcome.errorText()));
    const MessageDetail d = o.updates.last().first();

    // Starts over at the same character, so the loop below rebuilds the bytes each part was given.
    fill = 'a';
    for (const Part &p : parts) {
        // Built before the check for a missing cid, because fill has to move on for each part.
        // Skipping first would give later parts the wrong bytes.
        const QString data = QStringLiteral("data:%1;base64,%2").arg(p.mime, QString::fromLatin1(bytesOf(p.size, fill++).toBase64()));
        if (p.cid.isEmpty())
            continue;
        const bool expected = inlined.contains(p.cid);
        QVERIFY2(d.body.contains(data) == expected, qPrintable(p.cid));
        // The closing quote is part of the search, so "cid:a" is not found inside "cid:ab". A
        // reference must survive exactly when the HTML had it and the part was not inlined.
        QVERIFY2(d.body.contains(QStringLiteral("cid:") + p.cid + u'"') == (!expected && html.contains("cid:" + p.cid)),
                 qPrintable(p.cid));
    }
    QStringList names;
    for (const InlinePart &ip : d.inlineParts) {
        names.append(ip.info.filename);
        QCOMPARE(ip.info.messageID, QStringLiteral("i1"));
        // An inline part reports size 0 whatever the part holds, 10 bytes in most rows here.
        QCOMPARE(ip.info.size, qint64(0));
    }
    QCOMPARE(names, inlineNames);
    // The body with its original references is kept exactly when inline parts are listed, even if
    // none was replaced, as with the image of 3,000,000 bytes.
    QCOMPARE(d.cidBody.has_value(), !inlineNames.isEmpty());
    // It must equal the HTML as sent, with the content ids still in place.
    if (d.cidBody)
        QCOMPARE(*d.cidBody, html);
    QStringList offered;
    for (const AttachmentInfo &a : d.attachments)
        offered.append(a.filename);
    QCOMPARE(offered, attachments);
}

// A Content-ID of "<>" names no image: "cid:" followed by nothing occurs in any body that
// refers to an image at all, so it must not be replaced.
void TestOpenThread::inlineImage_emptyContentId_isNotInlined()
{
    ThreadsRig rig;
    const QString html = QStringLiteral("<img src=\"cid:real\">");
    const auto b64 = [](const QByteArray &b) { return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding)); };
    // Written by hand as raw API JSON, to get a Content-ID header whose brackets hold nothing.
    const QJsonObject empty{{"partId", "1"}, {"mimeType", "image/png"}, {"filename", ""},
                            {"headers", QJsonArray{QJsonObject{{"name", "Content-ID"}, {"value", "<>"}},
                                                   QJsonObject{{"name", "Content-Type"}, {"value", "image/png"}}}},
                            {"body", QJsonObject{{"size", 3}, {"attachmentId", "att-empty"}}}};
    // An HTML body and the image side by side in a multipart/related message, the usual form for
    // inline images.
    const QJsonObject payload{{"partId", ""}, {"mimeType", "multipart/related"}, {"filename", ""},
                              {"headers", QJsonArray{QJsonObject{{"name", "Subject"}, {"value", "x"}}}},
                              {"body", QJsonObject{{"size", 0}}},
                              {"parts", QJsonArray{QJsonObject{{"partId", "0"}, {"mimeType", "text/html"}, {"filename", ""},
                                                               {"headers", QJsonArray{QJsonObject{{"name", "Content-Type"}, {"value", "text/html; charset=UTF-8"}}}},
                                                               {"body", QJsonObject{{"size", html.size()}, {"data", b64(html.toUtf8())}}}},
                                                   empty}}};
    // Put straight into the server's threads, past the mailbox model that the other tests use.
    rig.gmail->threads.insert("raw1", QJsonObject{{"id", "raw1"}, {"historyId", "5"},
                                                  {"messages", QJsonArray{QJsonObject{{"id", "r1"}, {"threadId", "raw1"}, {"labelIds", QJsonArray{"INBOX"}}, {"payload", payload}}}}});
    // The image can be fetched without error, so an unchanged body cannot be explained by a failed
    // request.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("messages/r1/attachments/att-empty"),
                       FakeHttpServer::Answer::json(200, QJsonObject{{"size", 3}, {"data", b64("PNG")}}), 2);

    const Opened o = open(rig, row("raw1", {"INBOX"}));
    QVERIFY2(o.outcome.ok(), qPrintable(o.outcome.errorText()));
    const MessageDetail d = o.updates.last().first();
    // Replacing the empty id would have turned "cid:real" into image data followed by "real".
    QCOMPARE(d.body, html);
    QVERIFY(d.inlineParts.isEmpty());
    QVERIFY(!d.cidBody);
}

// The cached row decides, not the fetched labels: a read row whose messages still say UNREAD
// sends nothing.
void TestOpenThread::markRead_data()
{
    // rowLabels are those of the cached row if there is one, otherwise those of the row passed to
    // openThread.
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QStringList>("rowLabels");
    QTest::addColumn<bool>("messageRow");
    QTest::addColumn<QString>("expectedPath"); // empty: no modify request

    QTest::newRow("cached unread conversation") << true << QStringList{"INBOX", "UNREAD"} << false << "threads/t1/modify";
    QTest::newRow("cached read, messages unread") << true << QStringList{"INBOX"} << false << "";
    QTest::newRow("not cached, given row unread") << false << QStringList{"UNREAD"} << false << "threads/t1/modify";
    // A row for one message marks that message through its own path and leaves the rest of the
    // conversation alone.
    QTest::newRow("message row") << true << QStringList{"UNREAD"} << true << "messages/u1/modify";
}

void TestOpenThread::markRead()
{
    QFETCH(bool, cached);
    QFETCH(QStringList, rowLabels);
    QFETCH(bool, messageRow);
    QFETCH(QString, expectedPath);

    ThreadsRig rig;
    rig.mailbox().addThread({message("u1", {"INBOX", "UNREAD"}, "<p>x</p>")}, "t1");
    // With a cached row the given one always says UNREAD. In the "cached read" case the two
    // therefore disagree, and silence proves that the cached row was asked.
    const ThreadSummary given = row("t1", cached ? QStringList{"UNREAD"} : rowLabels, messageRow ? std::optional<QString>("u1") : std::nullopt);
    if (cached) {
        ThreadSummary stored = given;
        stored.labelIDs = rowLabels;
        MailStoreTesting(*rig.store).setPages({{ListKey{ThreadsRig::email, "INBOX"}, Page{{stored}, std::nullopt, std::nullopt, false}}});
    }

    const Opened o = open(rig, given);
    QVERIFY(o.outcome.ok());
    // An empty path matches every POST, so a modify request to the wrong address would be counted
    // too.
    const auto modifies = rig.rest("POST", "");
    if (expectedPath.isEmpty()) {
        QVERIFY(modifies.isEmpty());
        return;
    }
    QCOMPARE(modifies.size(), 1);
    QCOMPARE(modifies.first().path, FakeGmailServer::restPath(expectedPath));
    QCOMPARE(modifies.first().json()["removeLabelIds"].toArray(), QJsonArray{"UNREAD"});
}

void TestOpenThread::fetchFails_throwsAndMarksNothing()
{
    ThreadsRig rig;
    const Opened o = open(rig, row("missing", {"UNREAD"}));
    // The failure reaches the caller as an exception. The row says UNREAD, yet nothing is posted,
    // and the store's own error message stays unset, so the error is not reported twice.
    QVERIFY(o.outcome.errorAs<APIError>());
    QVERIFY(o.updates.isEmpty());
    QVERIFY(rig.rest("POST", "").isEmpty());
    QVERIFY(!rig.store->errorMessage());
}

// The reading pane drops the task when another conversation is picked; the updates and the
// marking read still happen.
void TestOpenThread::callerStopsWaiting_loadRunsOn()
{
    ThreadsRig rig;
    // Slow answers keep the load unfinished while the task is being dropped.
    rig.gmail->answerDelayMs = 30;
    rig.mailbox().addThread({message("m0", {"INBOX", "UNREAD"}, "<p>a</p>"), message("m1", {"INBOX", "UNREAD"}, "<p>b</p>")}, "t1");
    const ListKey inbox{ThreadsRig::email, "INBOX"};
    const ThreadSummary given = row("t1", {"INBOX", "UNREAD"});
    MailStoreTesting(*rig.store).setPages({{inbox, Page{{given}, std::nullopt, std::nullopt, false}}});

    auto updates = std::make_shared<QList<QList<MessageDetail>>>();
    {
        // Destroying the task at the end of this block does not stop the coroutine. The callback
        // therefore outlives the block and shares ownership of the list instead of referring to a
        // local.
        QCoro::Task<void> dropped = rig.store->openThread(given, [updates](const QList<MessageDetail> &m) { updates->append(m); });
        QVERIFY(!dropped.isReady());
    }
    // Nothing had arrived by then, so what follows was delivered after the caller had gone.
    QVERIFY(updates->isEmpty());

    // Waits with the event loop running. Both messages are unread, so one update carries both
    // bodies.
    QTRY_COMPARE(updates->size(), 1);
    QCOMPARE(updates->first().size(), 2);
    QVERIFY(updates->first().last().body.contains(QStringLiteral("b")));
    QTRY_COMPARE(rig.rest("POST", "threads/t1/modify").size(), 1);
    // The cached row has lost its UNREAD label by the time the request is seen, with no need to
    // load the list again.
    QVERIFY(!rig.store->pages().value(inbox).threads.first().labelIDs.contains("UNREAD"));
    QTRY_VERIFY(!rig.store->labels().value(ThreadsRig::email).isEmpty()); // the label refresh after it
    QVERIFY(!rig.store->errorMessage());
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

// Every saved file lands in <attachments>/<message id>/ whatever the name tries.
void TestOpenThread::downloadAttachment_staysInsideFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved"); // empty: only check it stays inside

    QTest::newRow("plain") << "report.pdf" << "report.pdf";
    QTest::newRow("parent") << "../x" << "x";
    QTest::newRow("absolute") << "/etc/x" << "x";
    QTest::newRow("nested") << "a/b" << "b";
    // Backslashes separate folders as well, although they are ordinary characters in a Unix file
    // name.
    QTest::newRow("backslashes") << "..\\..\\report.pdf" << "report.pdf";
    // First the last path component is taken, "b:c.txt", then the colon is dropped, which leaves
    // "bc.txt".
    QTest::newRow("colon") << "a/b:c.txt" << "bc.txt";
    // Nothing usable remains of this name or of the empty one, so both fall back to "attachment".
    QTest::newRow("dot dot") << ".." << "attachment";
    QTest::newRow("empty") << "" << "attachment";
    // 404 characters in all. The name must be shortened to at most 240 bytes and keep its ending,
    // so the cut has to fall before ".pdf".
    QTest::newRow("very long") << QString(400, u'n') + ".pdf" << "";
}

void TestOpenThread::downloadAttachment_staysInsideFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, saved);

    ThreadsRig rig;
    auto m = message("", {"INBOX"}, "<p>x</p>");
    // In the empty case the mailbox stores a placeholder, while the info handed to the store below
    // keeps the empty name that is being tested.
    m.attachments.append({name.isEmpty() ? QStringLiteral("placeholder") : name, "application/pdf", "%PDF-1.7 bytes", {}, {}});
    const QString t = rig.mailbox().addThread({m});
    // Read back from the mailbox because the message was added with an empty id and the download
    // needs the ids in use there.
    const FakeMailbox::Message *stored = rig.mailbox().message(rig.mailbox().thread(t)->messageIds.first());
    const AttachmentInfo info{stored->id, stored->attachments.first().attachmentId, name, "application/pdf", 14};

    const auto result = settled(rig.store->downloadAttachment(info, ThreadsRig::email));
    QVERIFY2(result.ok(), qPrintable(result.errorText()));
    const QFileInfo file(result.value->toLocalFile());
    // Canonical paths resolve links and "..", so the comparison is about where the file really
    // lies and not how its path is spelled.
    const QString folder = QDir(attachmentsDirectory()).canonicalPath() + u'/' + stored->id;
    QCOMPARE(file.canonicalPath(), folder);
    if (!saved.isEmpty())
        QCOMPARE(file.fileName(), saved);
    else
        QVERIFY(file.fileName().endsWith(".pdf") && file.fileName().toUtf8().size() <= 240);
    QFile f(file.filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("%PDF-1.7 bytes"));
    // Group and others have no access, whatever the umask of the test run.
    QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

void TestOpenThread::downloadAttachment_replacesFile()
{
    ThreadsRig rig;
    const AttachmentInfo info{"rm1", "att1", "report.pdf", "application/pdf", 3};
    const QString path = FakeGmailServer::restPath("messages/rm1/attachments/att1");
    const auto b64 = [](const QByteArray &b) { return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding)); };
    // Queued answers are used in order: "old" for the first download, "new" for the second. Both
    // have 3 bytes, so size cannot tell them apart.
    rig.gmail->enqueue("GET", path, FakeHttpServer::Answer::json(200, QJsonObject{{"size", 3}, {"data", b64("old")}}));
    rig.gmail->enqueue("GET", path, FakeHttpServer::Answer::json(200, QJsonObject{{"size", 3}, {"data", b64("new")}}));

    QVERIFY(settled(rig.store->downloadAttachment(info, ThreadsRig::email)).ok());
    const auto second = settled(rig.store->downloadAttachment(info, ThreadsRig::email));
    QVERIFY(second.ok());
    // The second save reuses the same path; no numbered copy is made beside it.
    QCOMPARE(second.value->toLocalFile(), attachmentsDirectory() + "/rm1/report.pdf");
    QFile f(second.value->toLocalFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
}

void TestOpenThread::downloadAttachment_fetchFails_throws()
{
    ThreadsRig rig;
    const AttachmentInfo info{"nope", "att1", "lost.pdf", "application/pdf", 3};
    const auto result = settled(rig.store->downloadAttachment(info, ThreadsRig::email));
    QVERIFY(result.errorAs<APIError>());
    // The file must not exist under its final name when there was nothing to save.
    QVERIFY(!QFileInfo::exists(attachmentsDirectory() + "/nope/lost.pdf"));
    QVERIFY(!rig.store->errorMessage());
}

// A link at the attachments folder, the message folder or the file name would let the write
// land elsewhere: the download fails and nothing outside changes.
void TestOpenThread::downloadAttachment_refusesLinks_data()
{
    QTest::addColumn<QString>("at");     // relative to the attachments folder
    QTest::addColumn<QString>("target"); // relative to the outside folder; empty: a folder of another user
    // The target "." is the outside folder itself, so a write through the link would land beside
    // the file kept there.
    QTest::newRow("message folder") << "rm1" << ".";
    QTest::newRow("file name") << "rm1/report.pdf" << "report.pdf";
    // The target does not exist, so following this link would create it. The listing of the
    // outside folder at the end would show that.
    QTest::newRow("file name, dangling") << "rm1/report.pdf" << "new.pdf";
    QTest::newRow("attachments folder") << "" << ".";
    QTest::newRow("message folder of another user") << "rm1" << "";
}

void TestOpenThread::downloadAttachment_refusesLinks()
{
    QFETCH(QString, at);
    QFETCH(QString, target);

    ThreadsRig rig;
    const QString root = attachmentsDirectory();
    // Clears what an earlier row may have left: a check that fails midway returns before the
    // cleanup at the end.
    resetAttachments();
    QTemporaryDir outside;
    QFile kept(outside.filePath("report.pdf"));
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("keep") == 4);
    kept.close();
    // Makes both folders, so that each row starts from the normal layout and spoils one place in
    // it.
    QVERIFY(makePrivatePath(root + "/rm1"));
    const QString link = at.isEmpty() ? root : root + '/' + at;
    if (target.isEmpty()) {
        // Changing a folder's owner takes root rights, so without them this row is skipped and not
        // failed.
        if (::geteuid() != 0)
            QSKIP("needs root to give the folder to another user");
        QVERIFY(::chown(QFile::encodeName(link).constData(), 65534, 65534) == 0);
    } else {
        // Makes room for the link. With the file name there is nothing to remove yet, and that
        // counts as success.
        QVERIFY(QDir(link).removeRecursively());
        QVERIFY(QFile::link(outside.filePath(target), link));
    }

    const auto result = settled(rig.store->downloadAttachment(servedAttachment(rig, "new bytes"), ThreadsRig::email));
    // The type of the error matters: the fetch has an answer waiting, so an APIError would mean
    // the save was never reached.
    QVERIFY(result.errorAs<AttachmentSaveError>());
    // Hidden entries are listed as well, so a temporary file left outside would be noticed.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"report.pdf"});
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep"));
    // The link is still a link, neither followed nor replaced. In the row without a target it is a
    // real folder and must have stayed one.
    QCOMPARE(QFileInfo(link).isSymLink(), !target.isEmpty());
    resetAttachments();
}

// Folders left open by an older version or another umask are closed before the write.
void TestOpenThread::downloadAttachment_tightensExistingFolders()
{
    ThreadsRig rig;
    const QString root = attachmentsDirectory();
    resetAttachments();
    QVERIFY(QDir().mkpath(root + "/rm1"));
    QVERIFY(QFile::setPermissions(root, modeOf(root) | QFile::ReadOther | QFile::ExeOther));
    // Starts from the mode just given to the folder above and adds write access for group and
    // others, so the two folders differ and both need closing.
    QVERIFY(QFile::setPermissions(root + "/rm1", modeOf(root) | QFile::WriteGroup | QFile::WriteOther));

    const auto result = settled(rig.store->downloadAttachment(servedAttachment(rig, "bytes"), ThreadsRig::email));
    QVERIFY2(result.ok(), qPrintable(result.errorText()));
    const QFile::Permissions owner700 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // An exact comparison: the added rights must be gone and the owner must keep all three, or
    // later saves could not enter the folder.
    QCOMPARE(modeOf(root), owner700);
    QCOMPARE(modeOf(root + "/rm1"), owner700);
    resetAttachments();
}

void TestOpenThread::initTestCase()
{
    QVERIFY(m_cacheHome.isValid());
    // On Linux the cache location follows this variable. It is changed for this process alone, and
    // the folder goes away with the test object.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
}

// Runs without a display, on a core application whose event loop drives the fake server and the
// waits above.
QTEST_GUILESS_MAIN(TestOpenThread)
#include "tst_openthread.moc"
