// The compose session against a real store and the fake Gmail host: filling each kind from a
// message, the changed test, the outgoing message (re-read by Python's email package), and the
// draft and send life cycle as the upload endpoint sees it.
#include "gmail/AddressList.h"
#include "gmail/MimeBuilder.h"
#include "store/ThreadsRig.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/ComposeSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString ada = ThreadsRig::email;

// Takes the fields in order of how often tests set them; the account comes first in the struct but
// last here, and defaults to Ada's.
SendAsAlias alias(const QString &email, const QString &name = {}, const QString &signature = {}, bool isDefault = false,
    const QString &account = ThreadsRig::email)
{
    return SendAsAlias { account, email, name, signature, isDefault };
}

// Ada's identities: her own address and a team address, plus Ben's account with one of his.
void setAliases(ThreadsRig &rig)
{
    MailStoreTesting t(*rig.store);
    // The accounts carry fuller names than the aliases: a header showing "Ada" therefore comes
    // from the alias and not from "Ada Lovelace".
    t.setAccounts({ MailAccount { ada, QStringLiteral("Ada Lovelace"), std::nullopt, 0 },
        MailAccount { QStringLiteral("ben@example.org"), QStringLiteral("Ben"), std::nullopt, 1 } });
    // The first alias of each account is its default. The team address has neither name nor
    // signature.
    t.setAliases({ { ada, { alias(ada, "Ada", "<b>Ada</b>", true), alias("team@example.com", "", "") } },
        { "ben@example.org", { alias("ben@example.org", "Ben", "", true, "ben@example.org") } } });
}

// A received plain-text message with fixed id, thread, date and Message-ID. Tests change the
// fields they care about before opening a session on it.
MessageDetail message(const QString &from, const QString &to, const QString &subject)
{
    MessageDetail m;
    m.id = QStringLiteral("m1");
    m.threadID = QStringLiteral("t1");
    const MIME::Address a = MIME::parseAddress(from);
    // A bare address may be parsed with the address as its name. The name is then left empty, as
    // for a sender without a display name.
    m.fromName = a.name == a.email ? QString() : a.name;
    m.fromEmail = a.email;
    m.to = to;
    m.subject = subject;
    // Given in UTC to match the time zone set in prepared(), which yields the text in dateText.
    m.date = Date::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(15, 7), QTimeZone::utc()));
    m.body = QStringLiteral("Hello");
    m.messageIDHeader = QStringLiteral("<m1@example.net>");
    return m;
}

// Two messages by default, meaning a real conversation. A count of 1 stands for a draft alone in
// its thread, which the session treats differently when it sets the thread id.
ThreadSummary summary(qint64 count = 2)
{
    ThreadSummary t;
    t.account = ada;
    t.threadID = QStringLiteral("t1");
    t.messageCount = count;
    return t;
}

// The thread is set only together with a message, so a context for a new message has neither.
ComposeContext context(ComposeContext::Kind kind, std::optional<MessageDetail> m = std::nullopt)
{
    ComposeContext c;
    c.kind = kind;
    c.account = ada;
    if (m)
        c.thread = summary();
    // Moved only after the test above has looked at it.
    c.message = std::move(m);
    return c;
}

// The date format has to be set before prepare(), because a short quote, with its date line, is
// built there. Fixing locale and zone keeps the text the same on every machine.
std::unique_ptr<ComposeSession> prepared(ThreadsRig &rig, ComposeContext c)
{
    auto s = std::make_unique<ComposeSession>(*rig.store, std::move(c));
    s->setDateFormatting(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    s->prepare();
    return s;
}

// How the date of message() reads in US English and UTC. The blank before PM has to match the
// formatter's character exactly.
const QString dateText = QStringLiteral("Wednesday, March 4, 2026 at 3:07 PM");

// One interpreter for the run, as the MIME tests do.
QProcess *python = nullptr;

// Sends the length on a line of its own and then the raw bytes, since a message contains line
// breaks and could not be ended by one. The answer is a single line of JSON. After 30 seconds
// without output the result is an empty object.
QJsonObject parsedByPython(const QByteArray &raw)
{
    python->write(QByteArray::number(raw.size()) + "\n" + raw);
    while (!python->canReadLine()) {
        if (!python->waitForReadyRead(30000))
            return {};
    }
    return QJsonDocument::fromJson(python->readLine()).object();
}

// The headers come as pairs of name and value, so a header that occurs twice gives two entries.
// That lets a test count them and so notice an added line.
QStringList headerValues(const QJsonObject &parsed, const QString &name)
{
    QStringList out;
    for (const QJsonValue &h : parsed.value("headers").toArray()) {
        if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            out.append(h.toArray().at(1).toString());
    }
    return out;
}

// A fixture thread in the fake mailbox, opened through the store as the reading pane would.
struct Fixture
{
    // What the store was asked to open; the thread id is the one the fake mailbox gave out.
    ThreadSummary thread;
    // The messages as last reported by the store, or an empty list if opening failed. Callers
    // check the size before using them.
    QList<MessageDetail> messages;
};

// Takes the messages by value so that labels can be added without touching the caller's copies.
Fixture openFixture(ThreadsRig &rig, QList<FakeMailbox::Message> messages, const QStringList &labels = {})
{
    for (FakeMailbox::Message &m : messages)
        m.labelIds += labels;
    Fixture f;
    f.thread.account = ada;
    f.thread.threadID = rig.mailbox().addThread(messages);
    f.thread.historyID = QStringLiteral("1");
    f.thread.messageCount = messages.size();
    // Shared with the callback, so the list stays valid for as long as the store holds on to the
    // callback. It collects each report because there can be more than one while a thread opens.
    auto updates = std::make_shared<QList<QList<MessageDetail>>>();
    const auto opened
        = settled(rig.store->openThread(f.thread, [updates](const QList<MessageDetail> &m) { updates->append(m); }));
    if (opened.ok() && !updates->isEmpty())
        f.messages = updates->last();
    return f;
}

// All messages made here share one Message-ID and one date, the same moment as in message().
FakeMailbox::Message fakeMessage(const QString &from, const QString &to, const QString &subject)
{
    FakeMailbox::Message m;
    m.internalDate = 1772636820000; // 2026-03-04 15:07 UTC
    m.headers = { { "From", from }, { "To", to }, { "Subject", subject }, { "Message-ID", "<fx@example.net>" } };
    m.text = QStringLiteral("Body text");
    return m;
}

// Method and path in order of arrival, such as "PUT drafts/r-5", so one comparison fixes both
// which calls were made and their sequence.
QStringList uploadPaths(const ThreadsRig &rig)
{
    QStringList out;
    for (const auto &u : rig.gmail->uploads)
        out.append(QString::fromLatin1(u.method) + u' ' + u.path);
    return out;
}

// The JSON part of an upload, which travels beside the raw message and names the draft and the
// thread.
QJsonObject uploadMeta(const ThreadsRig &rig, int i)
{
    return QJsonDocument::fromJson(rig.gmail->uploads.at(i).metadata).object();
}

} // namespace

class TestComposeSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void changedTest_fieldsAndFileNamesOnly();
    void reply_recipientsAndSubject_data();
    void reply_recipientsAndSubject();
    void reply_quotesAndThreadingHeaders();
    void forward_subjectQuoteAndCarriedAttachments();
    void longQuote_builtAfterOpeningAndAwaitedBySend();
    void draft_restoresTextQuoteAndSignature_data();
    void draft_restoresTextQuoteAndSignature();
    void sender_choice_data();
    void sender_choice();
    void prepareTwice_keepsTheFirstFill();

    void outgoing_signatureRules_data();
    void outgoing_signatureRules();
    void outgoing_downloadsCarriedAndReferencedInline();
    void outgoing_downloadFailureStopsTheBuild();
    void outgoing_eachKindReadBackByPython_data();
    void outgoing_eachKindReadBackByPython();
    void outgoing_headerInjection_oneLineEach();

    void cancel_unchangedClosesChangedAsks();
    void draftLifecycle_saveUpdateSend();
    void draftLifecycle_threadAndDraftRules_data();
    void draftLifecycle_threadAndDraftRules();
    void failedSend_keepsStateAndRetriesLookup();
    void releasedWhileSending_finishesThenGoes();
};

void TestComposeSession::initTestCase()
{
    // The script is found through an environment variable, so the test has to be started with
    // ZORVEL_SOURCE_DIR set to the source tree.
    const QString script = qEnvironmentVariable("ZORVEL_SOURCE_DIR") + QStringLiteral("/tests/gmail/mime_check.py");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(), "python3 is needed");
    python = new QProcess(this);
    // One process serves all tests, which saves starting an interpreter for each message. It must
    // be up before the first call of parsedByPython().
    python->start(QStandardPaths::findExecutable(QStringLiteral("python3")), { script, QStringLiteral("--serve") });
    QVERIFY(python->waitForStarted());
}

void TestComposeSession::cleanupTestCase()
{
    // End of input tells the script to stop; the wait gives it up to 10 seconds to leave before
    // the object is destroyed.
    python->closeWriteChannel();
    python->waitForFinished(10000);
}

void TestComposeSession::changedTest_fieldsAndFileNamesOnly()
{
    ThreadsRig rig;
    setAliases(rig);
    // Built directly, since the helper would call prepare() at once and the state before it is
    // what is tested first.
    ComposeSession s(*rig.store, context(ComposeContext::Kind::newMessage));
    s.setTo(QStringLiteral("someone@example.net"));
    QVERIFY(!s.isChanged()); // not prepared yet

    s.prepare();
    QVERIFY(s.ready());
    // The recipient typed before prepare() is now part of the baseline and does not count as a
    // change.
    QVERIFY(!s.isChanged()); // the snapshot is taken after the fill
    QCOMPARE(s.from()->email, ada); // the default sender
    // The sender and the signature switch are not in the snapshot, so changing them alone does not
    // make the window ask before closing.
    s.setFrom(alias(QStringLiteral("team@example.com")));
    s.setUseSignature(false);
    QVERIFY(!s.isChanged());

    QVERIFY(s.addAttachment(QStringLiteral("a.txt"), QStringLiteral("text/plain"), "1"));
    QVERIFY(s.isChanged());
    const QString withA = s.snapshot();
    s.removeAttachments({ 0 });
    // Only the file name enters the snapshot. Replacing "1" by "22" under the same name therefore
    // leaves it equal.
    QVERIFY(s.addAttachment(QStringLiteral("a.txt"), QStringLiteral("text/plain"), "22"));
    QCOMPARE(s.snapshot(), withA); // same name, other bytes
    s.removeAttachments({ 0 });
    QVERIFY(!s.isChanged());

    s.setSubject(QStringLiteral("x"));
    QVERIFY(s.isChanged());
    // The separators keep fields apart: moving text between fields is a change.
    QVERIFY(s.snapshot() != QStringList({ "someone@example.net", "", "", "", "x", "" }).join(QChar(1)));
    // The snapshot joins six parts with the character U+0001, and the subject is the fourth. The x
    // one place further on, as in the comparison above, is a different snapshot.
    QCOMPARE(s.snapshot(), QStringList({ "someone@example.net", "", "", "x", "", "" }).join(QChar(1)));
}

void TestComposeSession::reply_recipientsAndSubject_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("replyTo");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("wantTo");
    QTest::addColumn<QString>("wantCc");
    QTest::addColumn<QString>("wantSubject");

    // The sender's bare address is the primary recipient.
    QTest::newRow("RE: in capitals kept") << false << "Bob <bob@example.net>"
                                          << "" << ada << ""
                                          << "RE: plans"
                                          << "bob@example.net"
                                          << ""
                                          << "RE: plans";
    // Only a reply prefix stops another one from being added; a forward prefix does not count as
    // one.
    QTest::newRow("Fwd: gets Re:") << false << "bob@example.net"
                                   << "" << ada << ""
                                   << "Fwd: plans"
                                   << "bob@example.net"
                                   << ""
                                   << "Re: Fwd: plans";
    // A Reply-To address replaces the sender and keeps its display name, whereas the sender above
    // is reduced to the bare address.
    QTest::newRow("reply-to wins") << false << "Bob <bob@example.net>"
                                   << "List <list@example.org>" << ada << ""
                                   << "x"
                                   << "List <list@example.org>"
                                   << ""
                                   << "Re: x";
    // Replying to one's own message continues the conversation with its recipients. The own team
    // address among them is kept, since a plain reply does not filter the list.
    QTest::newRow("own sender: the recipients, own kept") << false << "Ada <ada@example.com>"
                                                          << ""
                                                          << "Cy <cy@example.net>, team@example.com"
                                                          << ""
                                                          << "x"
                                                          << "Cy <cy@example.net>, team@example.com"
                                                          << ""
                                                          << "Re: x";
    // Bob is the primary recipient, so his second mention in capitals is dropped. Both own
    // addresses go, Cy is kept once from To, and Di comes from Cc.
    QTest::newRow("all: dedup across case, own dropped")
        << true << "Bob <bob@example.net>"
        << ""
        << "Ada <ADA@example.com>, Cy <cy@example.net>, BOB@example.net"
        << "cy@EXAMPLE.net, Di <di@example.net>, team@example.com"
        << "x"
        << "bob@example.net"
        << "Cy <cy@example.net>, Di <di@example.net>"
        << "Re: x";
    // The sender is the user, so the original To becomes the primary recipient, although it is an
    // own address too. The two Cc entries stay in Cc.
    QTest::newRow("all: primary dropped, first kept becomes To") << true << "Ada <ada@example.com>"
                                                                 << ""
                                                                 << "team@example.com"
                                                                 << "Cy <cy@example.net>, di@example.net"
                                                                 << "x"
                                                                 << "team@example.com"
                                                                 << "Cy <cy@example.net>, di@example.net"
                                                                 << "Re: x";
    // With no To left in the message there is no primary recipient, so the first usable Cc entry
    // moves up and Cc ends empty.
    QTest::newRow("all: own sender to own only") << true << "ada@example.com"
                                                 << ""
                                                 << ""
                                                 << "cy@example.net"
                                                 << "x"
                                                 << "cy@example.net"
                                                 << ""
                                                 << "Re: x";
    // A name with a comma is quoted again so that it stays one recipient, double quotes inside a
    // name become apostrophes, and a name equal to its address is left out.
    QTest::newRow("names: comma quoted, quote to apostrophe, equal bare")
        << true << "\"Doe, John\" <john@example.net>"
        << ""
        << "\"Al \\\"Q\\\" B\" <al@example.net>, ed@example.net <ed@example.net>, \"Lee, C.\" <lee@example.net>"
        << ""
        << "x"
        << "john@example.net"
        << "Al 'Q' B <al@example.net>, ed@example.net, \"Lee, C.\" <lee@example.net>"
        << "Re: x";
    // A malformed From can leave any text where the address belongs: no recipient is made of it.
    const QString mallory = QStringLiteral("Mallory <mallory@evil.example <img src=http://host/x>");
    // The address part of this sender contains a tag and not an address, so To stays empty and the
    // user has to fill it in.
    QTest::newRow("tag where the address belongs: empty To") << false << mallory << "" << ada << "" << "x" << "" << ""
                                                             << "Re: x";
    // The sender is unusable and Ada is an own address, so Cy moves up from Cc. The two other Cc
    // entries contain no address and are dropped.
    QTest::newRow("all: tag as sender, no address in Cc dropped")
        << true << mallory << "" << ada << "Cy <cy@example.net>, <script>, Undisclosed recipients"
        << "x"
        << "Cy <cy@example.net>"
        << ""
        << "Re: x";
    // One bad Reply-To entry does not spoil the others: only the usable address is taken, and the
    // sender is not used in its place.
    QTest::newRow("reply-to: the address kept, the text dropped")
        << false << "Bob <bob@example.net>"
        << "Bob <bob at example.net>, list@example.org" << ada << ""
        << "x"
        << "list@example.org"
        << ""
        << "Re: x";
    QTest::newRow("two at signs") << false << "Eve <eve@@example.net>" << "" << ada << "" << "x" << "" << "" << "Re: x";
    QTest::newRow("space inside") << false << "Eve <eve @example.net>" << "" << ada << "" << "x" << "" << "" << "Re: x";
    // A control character inside the domain disqualifies the address; it is not removed to rescue
    // the rest.
    QTest::newRow("control character") << false << QString("Eve <eve@exa\x07mple.net>") << "" << ada << ""
                                       << "x" << "" << "" << "Re: x";
    QTest::newRow("no domain") << false << "Eve <eve@>" << "" << ada << "" << "x" << "" << "" << "Re: x";
}

void TestComposeSession::reply_recipientsAndSubject()
{
    QFETCH(bool, all);
    QFETCH(QString, from);
    QFETCH(QString, replyTo);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, subject);
    ThreadsRig rig;
    setAliases(rig);
    MessageDetail m = message(from, to, subject);
    m.replyTo = replyTo;
    m.cc = cc;
    // Opened with the helper, so the fields compared below are exactly what prepare() filled in
    // from the message.
    auto s = prepared(rig, context(all ? ComposeContext::Kind::replyAll : ComposeContext::Kind::reply, m));
    QTEST(s->to(), "wantTo");
    QTEST(s->cc(), "wantCc");
    QTEST(s->subject(), "wantSubject");
    QCOMPARE(s->title(), QStringLiteral("Reply"));
    QVERIFY(s->attachments().isEmpty());
    // The filled fields are the baseline, so a reply opened and closed without an edit asks
    // nothing.
    QVERIFY(!s->isChanged());
}

void TestComposeSession::reply_quotesAndThreadingHeaders()
{
    ThreadsRig rig;
    setAliases(rig);
    // A plain-text message: blank lines quoted as "> ", markup escaped in the HTML quote, and a
    // From without a closing ">" taken whole and escaped, so it cannot put a tag into the reply.
    MessageDetail m = message("x", ada, "Plans");
    // Name and address are set directly, past the parser, to give the quote builder text that
    // holds markup.
    m.fromName = QStringLiteral("Eve <i>");
    m.fromEmail = QStringLiteral("eve@example.net <b>bold");
    m.body = QStringLiteral("a < b\n\nend");
    // The reply appends a blank and the Message-ID and trims afterwards. The leading tab goes, but
    // the blank after <r0@x> ends up inside, which explains the two blanks expected below.
    m.references = QStringLiteral("\t<r0@x> ");
    auto s = prepared(rig, context(ComposeContext::Kind::reply, m));
    // The plain quote is not HTML, so the angle brackets stay as they are; only the HTML version
    // escapes them.
    QCOMPARE(s->quotePlain(), "\n\nOn " + dateText + ", Eve <i> <eve@example.net <b>bold> wrote:\n> a < b\n> \n> end");
    QCOMPARE(s->quoteHTML(),
        "<br><div class=\"gmail_quote\"><div dir=\"ltr\" class=\"gmail_attr\">On " + dateText
            + ", Eve &lt;i&gt; &lt;eve@example.net &lt;b&gt;bold&gt; wrote:<br></div><blockquote class=\"gmail_quote\" "
              "style=\"margin:0px 0px 0px 0.8ex;border-left:1px solid rgb(204,204,204);padding-left:1ex\">"
              "a &lt; b<br><br>end</blockquote></div>");
    QCOMPARE(s->inReplyTo(), std::optional<QString>("<m1@example.net>"));
    QCOMPARE(s->references(), std::optional<QString>("<r0@x>  <m1@example.net>")); // only the ends trimmed

    // HTML with its small images already inlined: the quote comes from the cid body.
    MessageDetail h = message("bob@example.net", ada, "Pic");
    // Body and cidBody differ in the image source alone. The body shows the picture in the window,
    // while the reply must refer to it by content id to match the inline part sent along.
    h.isHTML = true;
    h.body = QStringLiteral("<p>see <img src=\"data:image/png;base64,AA\"></p>");
    h.cidBody = QStringLiteral("<p>see <img src=\"cid:pic1\"></p>");
    h.inlineParts
        = { InlinePart { QStringLiteral("pic1"), AttachmentInfo { "m1", "att1", "p.png", "image/png", 10 } } };
    // Without a Message-ID there is nothing to refer to, but the reply headers are still set, as
    // empty strings. A forward, in contrast, leaves them absent.
    h.messageIDHeader.clear();
    auto r = prepared(rig, context(ComposeContext::Kind::reply, h));
    QVERIFY(r->quoteHTML().contains(QLatin1String("<p>see <img src=\"cid:pic1\"></p></blockquote>")));
    // The image leaves no trace in the plain quote, and the blank in front of it is trimmed from
    // the end.
    QVERIFY(r->quotePlain().endsWith(QLatin1String("wrote:\n> see")));
    // The inline parts travel with the reply, because its quote still refers to them.
    QCOMPARE(r->inlineParts(), h.inlineParts);
    QCOMPARE(r->inReplyTo(), std::optional<QString>(QString())); // set even when empty
    QCOMPARE(r->references(), std::optional<QString>(QString()));
}

void TestComposeSession::forward_subjectQuoteAndCarriedAttachments()
{
    ThreadsRig rig;
    setAliases(rig);
    MessageDetail m = message("Bob <bob@example.net>", "Ada <ada@example.com>", "FWD: report");
    // Three attachments, of which the middle one is also listed as an inline part. That one
    // belongs to the quote and must not appear as a file.
    m.attachments = { AttachmentInfo { "m1", "a1", "report.pdf", "application/pdf", 1200 },
        AttachmentInfo { "m1", "in1", "logo.png", "image/png", 50 },
        AttachmentInfo { "m1", "a2", "data.csv", "text/csv", 30 } };
    m.inlineParts = { InlinePart { "logo", m.attachments.at(1) } };
    auto s = prepared(rig, context(ComposeContext::Kind::forward, m));
    QCOMPARE(s->title(), QStringLiteral("Forward"));
    // The prefix is recognised in capitals and kept as it is written.
    QCOMPARE(s->subject(), QStringLiteral("FWD: report"));
    QCOMPARE(s->to(), QString());
    QVERIFY(!s->inReplyTo());
    QCOMPARE(s->attachments().size(), 2);
    QCOMPARE(s->attachments().at(0).filename, QStringLiteral("report.pdf"));
    QCOMPARE(s->attachments().at(0).size, 1200);
    // A carried attachment starts as a description only: its bytes are fetched from Gmail when the
    // outgoing message is built.
    QVERIFY(!s->attachments().at(0).data);
    QCOMPARE(s->attachments().at(1).remote->attachmentID, QStringLiteral("a2"));
    // 1200 and 30; the 50 bytes of the inline logo are not counted.
    QCOMPARE(s->attachmentsTotal(), 1230);
    QCOMPARE(s->quotePlain(),
        "\n\n---------- Forwarded message ---------\nFrom: Bob <bob@example.net>\nDate: " + dateText
            + "\nSubject: FWD: report\nTo: Ada <ada@example.com>\n\nHello");
    QCOMPARE(s->quoteHTML(),
        "<br><div class=\"gmail_quote\">---------- Forwarded message ---------<br>From: Bob &lt;bob@example.net&gt;"
        "<br>Date: "
            + dateText + "<br>Subject: FWD: report<br>To: Ada &lt;ada@example.com&gt;<br><br>Hello</div>");
    QVERIFY(!s->isChanged());

    m.subject = QStringLiteral("Fw: report");
    // Fw: is not taken for a forward prefix, so another one is put in front of it.
    QCOMPARE(prepared(rig, context(ComposeContext::Kind::forward, m))->subject(), QStringLiteral("Fwd: Fw: report"));
}

void TestComposeSession::longQuote_builtAfterOpeningAndAwaitedBySend()
{
    ThreadsRig rig;
    setAliases(rig);
    MessageDetail m = message("Bob <bob@example.net>", ada, "Long");
    m.isHTML = true;
    // 20,000 paragraphs of 22 characters and a last one of 11 make 440,011 characters. The next
    // line makes sure that this is still above the limit if the limit changes.
    m.body = QStringLiteral("<p>line &amp; more</p>").repeated(20000) + QStringLiteral("<p>last</p>");
    QVERIFY(m.body.size() > ComposeSession::quickQuoteLimit);
    auto s = prepared(rig, context(ComposeContext::Kind::reply, m));
    // The spy can be attached after prepare() because the long quote does not arrive until the
    // event loop runs.
    QSignalSpy quoteIn(s.get(), &ComposeSession::quoteChanged);
    // Filled at once but for the quote, which the snapshot leaves out.
    QCOMPARE(s->to(), QStringLiteral("bob@example.net"));
    // With the quote outstanding both forms are empty, and the session says so through
    // quotePending() rather than showing a partial quote.
    QVERIFY(s->quotePending());
    QVERIFY(s->quotePlain().isEmpty() && s->quoteHTML().isEmpty());
    QVERIFY(!s->isChanged());

    // A send started before the quote is in waits for it and carries the whole of it.
    const auto out = settled(s->makeOutgoing(*s->from()), 20000);
    // Building the message had to wait for the quote, so by now it must also be in the session and
    // not just in the outgoing copy.
    QVERIFY(out.ok());
    QVERIFY(!s->quotePending());
    // The signal tells a view to fetch the quote that was missing when it opened.
    QCOMPARE(quoteIn.size(), 1);
    const QString quotePlain = "\n\nOn " + dateText + ", Bob <bob@example.net> wrote:\n"
        + QStringLiteral("> line & more\n").repeated(20000) + "> last";
    // The entity is decoded once in the plain text, and each paragraph becomes one quoted line.
    QCOMPARE(s->quotePlain(), quotePlain);
    QVERIFY(s->quoteHTML().endsWith(QLatin1String("<p>line &amp; more</p><p>last</p></blockquote></div>")));
    // The message text ends with exactly the quote the session holds, so the user sees what is
    // sent.
    QVERIFY(out.value->text.endsWith(quotePlain));
    QVERIFY(out.value->html.endsWith(s->quoteHTML()));
    QVERIFY(out.value->html.startsWith(QLatin1String("<div dir=\"ltr\">")));
    // Gives a second delivery of the same quote time to show up, so the unchanged count afterwards
    // means something.
    QTest::qWait(50);
    QCOMPARE(quoteIn.size(), 1); // taken once, whoever saw it first
}

void TestComposeSession::draft_restoresTextQuoteAndSignature_data()
{
    QTest::addColumn<bool>("isHTML");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signature");
    QTest::addColumn<QString>("quoteHTML");
    QTest::addColumn<QString>("quotePlain");

    // A plain draft carries no mark that tells a signature from typed text. The lines stay in the
    // text and the signature is switched off, so sending does not add it again.
    QTest::newRow("plain") << false << "Line one\n-- \nAda"
                           << "Line one\n-- \nAda" << false << ""
                           << "";
    QTest::newRow("html, no quote") << true << "<div dir=\"ltr\">Hi<br>there</div>"
                                    << "Hi\nthere" << false << ""
                                    << "";
    // The class names divide the draft: what stands before the signature block becomes the text,
    // the block turns the signature on, and the quote element is kept aside in HTML and plain
    // form. The breaks between the parts are dropped, since building the message puts them back.
    QTest::newRow("html, signature above quote")
        << true
        << "<div dir=\"ltr\">Hi</div><br clear=\"all\"><div><br></div><span class=\"gmail_signature_prefix\">-- "
           "</span><br>"
           "<div dir=\"ltr\" class=\"gmail_signature\">Ada</div><br><div class=\"gmail_quote\">On x wrote:<br>&gt; "
           "y</div>"
        << "Hi" << true << "<div class=\"gmail_quote\">On x wrote:<br>&gt; y</div>"
        << "\n\nOn x wrote:\n> y";
}

void TestComposeSession::draft_restoresTextQuoteAndSignature()
{
    QFETCH(bool, isHTML);
    QFETCH(QString, body);
    ThreadsRig rig;
    setAliases(rig);
    MessageDetail m = message("Team <TEAM@example.com>", "cy@example.net", "Draft subject");
    m.cc = QStringLiteral("di@example.net");
    m.bcc = QStringLiteral("hidden@example.net");
    m.isHTML = isHTML;
    m.body = body;
    m.inReplyTo = QStringLiteral("<p@x>");
    auto s = prepared(rig, context(ComposeContext::Kind::draft, m));
    QCOMPARE(s->title(), QStringLiteral("Draft"));
    // Ada's address is the default, so this shows that a draft keeps the sender it was saved with.
    QCOMPARE(s->from()->email, QStringLiteral("team@example.com")); // the draft's own sender
    QCOMPARE(s->to(), m.to);
    QCOMPARE(s->cc(), m.cc);
    QCOMPARE(s->bcc(), m.bcc);
    QCOMPARE(s->subject(), m.subject);
    QTEST(s->text(), "text");
    QTEST(s->useSignature(), "signature");
    QTEST(s->quoteHTML(), "quoteHTML");
    QTEST(s->quotePlain(), "quotePlain");
    QCOMPARE(s->inReplyTo(), std::optional<QString>("<p@x>"));
    QVERIFY(!s->references()); // empty stays absent
    // Splitting the body into its parts must not count as an edit, or closing an untouched draft
    // would ask to save it.
    QVERIFY(!s->isChanged());
}

void TestComposeSession::sender_choice_data()
{
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("deliveredTo");
    QTest::addColumn<QString>("chosen");

    // A substring test, as Gmail's own client does: ann@ is found inside joann@.
    QTest::newRow("substring") << QStringList { "ann@example.com", "joann@example.com" } << "joann@example.com"
                               << ""
                               << "ann@example.com";
    // The To field names a mailing list, so the address the message was delivered to decides,
    // compared without regard to case.
    QTest::newRow("delivered-to, any case")
        << QStringList { "ada@example.com", "team@example.com" } << "list@example.org"
        << "TEAM@example.com"
        << "team@example.com";
    // The default is listed second, so it is the default mark that counts here and not the first
    // position.
    QTest::newRow("none: the default") << QStringList { "x@example.com", "ada@example.com" } << "list@example.org"
                                       << ""
                                       << "ada@example.com";
}

void TestComposeSession::sender_choice()
{
    QFETCH(QStringList, aliases);
    QFETCH(QString, to);
    QFETCH(QString, deliveredTo);
    ThreadsRig rig;
    QList<SendAsAlias> list;
    // Only Ada's own address is marked as default. In the first row no alias is, so the match
    // alone decides.
    for (const QString &a : aliases)
        list.append(alias(a, {}, {}, a == ada));
    MailStoreTesting(*rig.store).setAliases({ { ada, list } });
    MessageDetail m = message("bob@example.net", to, "x");
    m.deliveredTo = deliveredTo;
    auto s = prepared(rig, context(ComposeContext::Kind::reply, m));
    QTEST(s->from()->email, "chosen");
}

void TestComposeSession::prepareTwice_keepsTheFirstFill()
{
    ThreadsRig rig;
    setAliases(rig);
    // The helper has already called prepare() once; the call below is the second.
    auto s = prepared(rig, context(ComposeContext::Kind::reply, message("bob@example.net", ada, "x")));
    s->setTo(QStringLiteral("edited@example.net"));
    QSignalSpy spy(s.get(), &ComposeSession::prepared);
    // Has no effect on a prepared session: neither the fields nor the baseline are touched, so the
    // edit still counts as a change, and no second signal is sent.
    s->prepare();
    QCOMPARE(s->to(), QStringLiteral("edited@example.net"));
    QVERIFY(s->isChanged());
    QCOMPARE(spy.count(), 0);
}

void TestComposeSession::outgoing_signatureRules_data()
{
    QTest::addColumn<bool>("useSignature");
    QTest::addColumn<QString>("aliasSignature");
    QTest::addColumn<bool>("useMobile");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("htmlTail");
    QTest::addColumn<QString>("textTail");
    QTest::addColumn<QString>("caption");

    // The opening of the signature block up to its content. Each row adds the content and the
    // closing tag.
    const QString block = "<br clear=\"all\"><div><br></div><span class=\"gmail_signature_prefix\">-- </span><br>"
                          "<div dir=\"ltr\" class=\"gmail_signature\">";
    const QString gmail = QStringLiteral("Synced from Gmail settings for ada@example.com.");
    // The caption describes where the signature would come from, so it is there even when the
    // signature is off.
    QTest::newRow("off") << false << "<b>Ada</b>" << false << ""
                         << ""
                         << "" << gmail;
    // An empty signature adds nothing at all, not even the separator line.
    QTest::newRow("empty signature") << true << "" << false << ""
                                     << ""
                                     << "" << gmail;
    QTest::newRow("gmail signature") << true << "<b>Ada</b> &amp; co" << false << ""
                                     << block + "<b>Ada</b> &amp; co</div>"
                                     << "\n\n-- \nAda & co" << gmail;
    // The text is trimmed at both ends first. The HTML form then escapes the < and turns the line
    // break into a tag, while the plain form keeps both as typed.
    QTest::newRow("mobile, escaped, two lines") << true << "<b>Ada</b>" << true << "  a<b\nsent on the go\n"
                                                << block + "a&lt;b<br>sent on the go</div>"
                                                << "\n\n-- \na<b\nsent on the go"
                                                << "Mobile signature from Settings.";
    // A mobile signature made of blanks counts as not set, so the one from Gmail is used and the
    // caption says so.
    QTest::newRow("blank mobile falls back") << true << "<b>Ada</b>" << true << " \n \n"
                                             << block + "<b>Ada</b></div>"
                                             << "\n\n-- \nAda" << gmail;
    // Unlike the mobile one, the Gmail signature is only tested for being empty. Two blanks
    // therefore still produce the block, and the plain text ends in the bare separator.
    QTest::newRow("blank gmail signature counts") << true << "  " << false << "" << block + "  </div>"
                                                  << "\n\n-- \n"
                                                  << gmail;
}

void TestComposeSession::outgoing_signatureRules()
{
    QFETCH(bool, useSignature);
    QFETCH(QString, aliasSignature);
    QFETCH(bool, useMobile);
    QFETCH(QString, mobile);
    ThreadsRig rig;
    AccountSettings settings;
    settings.useMobileSignature = useMobile;
    settings.mobileSignature = mobile;
    // Stored before the session is made, so its first look at the settings already finds them.
    MailStoreTesting(*rig.store).setAccountSettings({ { ada, settings } });
    const SendAsAlias from = alias(ada, {}, aliasSignature, true);
    MailStoreTesting(*rig.store).setAliases({ { ada, { from } } });

    auto s = prepared(rig, context(ComposeContext::Kind::newMessage));
    // With no text and no quote, the output consists of the empty text element and the signature,
    // which lets the rows state the tail exactly.
    s->setText(QString());
    s->setUseSignature(useSignature);
    const auto out = settled(s->makeOutgoing(from));
    QVERIFY(out.ok());
    QFETCH(QString, htmlTail);
    QCOMPARE(out.value->html, "<div dir=\"ltr\"></div>" + htmlTail); // an empty text still gives the div
    QTEST(out.value->text, "textTail");
    QTEST(s->signatureCaption(from), "caption");
    QCOMPARE(out.value->fromName, QStringLiteral("Ada")); // no display name: the account's name
}

void TestComposeSession::outgoing_downloadsCarriedAndReferencedInline()
{
    ThreadsRig rig;
    setAliases(rig);
    FakeMailbox::Message m = fakeMessage("Bob <bob@example.net>", ada, "Photos");
    // With the plain text gone, the HTML part is the body, and its cid references decide which
    // images the quote needs.
    m.text.clear();
    m.html = QStringLiteral("<p>one <img src=\"cid:one\"> two <img src=\"cid:two\"></p>");
    // Two files and two images that carry a content id. The images stand between the files, so the
    // check below also covers the order after filtering.
    m.attachments = { { "a.pdf", "application/pdf", QByteArray(3000, 'a'), {}, {} },
        { "one.png", "image/png", QByteArray(40, '1'), "one", {} },
        { "two.png", "image/png", QByteArray(40, '2'), "two", {} }, { "b.txt", "text/plain", "bee", {}, {} } };
    const Fixture f = openFixture(rig, { m });
    QCOMPARE(f.messages.size(), 1);

    // One more inline part that the quote does not name: it must not be fetched.
    MessageDetail md = f.messages.first();
    // Placed first and given an id the fake host does not know: any attempt to fetch it would fail
    // the build before the real parts were reached.
    md.inlineParts.prepend(InlinePart { "unused", AttachmentInfo { md.id, "no-such-part", "u.png", "image/png", 0 } });
    ComposeContext c = context(ComposeContext::Kind::forward);
    c.thread = f.thread;
    c.message = md;
    auto s = prepared(rig, c);
    QCOMPARE(s->attachments().size(), 2); // the inline images are not carried as attachments
    // Row 0 is a.pdf. It has not been downloaded yet, and after its removal it must not be
    // requested either.
    s->removeAttachments({ 0 }); // a carried attachment taken out stays out
    QVERIFY(s->addAttachment("local.txt", "text/plain", "local"));
    QVERIFY(s->addAttachment("z.txt", "text/plain", "zed"));
    // Opening the thread made requests of its own; only those of the build are to be counted.
    rig.gmail->clearLog();

    const auto out = settled(s->makeOutgoing(*s->from()));
    QVERIFY2(out.ok(), qPrintable(out.errorText()));
    QStringList names;
    for (const MIME::Attachment &a : out.value->attachments)
        names.append(a.filename + '=' + QString::fromLatin1(a.data));
    // Carried files come first and added ones after, in the order of the list.
    QCOMPARE(names, QStringList({ "b.txt=bee", "local.txt=local", "z.txt=zed" }));
    QStringList cids;
    for (const MIME::Inline &i : out.value->inlineImages)
        cids.append(i.cid + '=' + QString::fromLatin1(i.data.left(1)) + '=' + i.mimeType);
    // The first byte of each image tells the two apart, so a mix-up of content ids would show.
    QCOMPARE(cids, QStringList({ "one=1=image/png", "two=2=image/png" }));
    // One download each for b.txt and the two images in the quote.
    QCOMPARE(rig.rest("GET", "messages/").size(), 3);
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

void TestComposeSession::outgoing_downloadFailureStopsTheBuild()
{
    ThreadsRig rig;
    setAliases(rig);
    MessageDetail m = message("bob@example.net", ada, "Files");
    // The attachments name message m9, not the message that is opened: each download goes by the
    // message id in the attachment itself.
    m.attachments = { AttachmentInfo { "m9", "a1", "1.bin", "application/octet-stream", 1 },
        AttachmentInfo { "m9", "a2", "2.bin", "application/octet-stream", 1 },
        AttachmentInfo { "m9", "a3", "3.bin", "application/octet-stream", 1 } };
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("messages/m9/attachments/a1"),
        FakeHttpServer::Answer::json(200, QJsonObject { { "data", "AQ" } }));
    // The first download succeeds and the second fails. For the third no answer is prepared, as it
    // should never be requested.
    rig.gmail->enqueue(
        "GET", FakeGmailServer::restPath("messages/m9/attachments/a2"), FakeGmailServer::error(404, "Gone"));
    auto s = prepared(rig, context(ComposeContext::Kind::forward, m));
    const auto out = settled(s->makeOutgoing(*s->from()));
    QVERIFY(!out.ok());
    // The downloads run one after the other and stop at the first failure, so the third file is
    // not asked for. No message with a missing file comes out.
    QCOMPARE(rig.rest("GET", "messages/m9/attachments/").size(), 2);
}

void TestComposeSession::outgoing_eachKindReadBackByPython_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("inReplyTo");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("leaves");

    // The kind is kept as a number and cast back in the test. Two leaves are the plain text and
    // the HTML.
    QTest::newRow("new") << int(ComposeContext::Kind::newMessage) << "Hello"
                         << ""
                         << "bob@example.net" << 2;
    QTest::newRow("reply") << int(ComposeContext::Kind::reply) << "Re: Plans"
                           << "<m1@example.net>"
                           << "bob@example.net" << 2;
    QTest::newRow("reply all") << int(ComposeContext::Kind::replyAll) << "Re: Plans"
                               << "<m1@example.net>"
                               << "bob@example.net" << 2;
    // The carried file adds a third leaf. A forward starts without a recipient and does not refer
    // to the original message.
    QTest::newRow("forward") << int(ComposeContext::Kind::forward) << "Fwd: Plans"
                             << ""
                             << "" << 3;
    // A draft is filled from its own fields: To is the recipient in the message, not its sender,
    // and In-Reply-To is the one stored with it.
    QTest::newRow("draft") << int(ComposeContext::Kind::draft) << "Plans"
                           << "<p@x>"
                           << "ada@example.com" << 3;
}

void TestComposeSession::outgoing_eachKindReadBackByPython()
{
    QFETCH(int, kind);
    ThreadsRig rig;
    setAliases(rig);
    // The accented name has to be encoded in the header, which checks more than the bare address
    // would.
    MessageDetail m = message("Bob Példa <bob@example.net>", "Ada <ada@example.com>, cy@example.net", "Plans");
    m.inReplyTo = QStringLiteral("<p@x>");
    m.attachments = { AttachmentInfo { "m1", "a1", "plan.txt", "text/plain", 4 } };
    // Used only by the kinds that carry the attachment. For the others the queued answer is simply
    // never asked for.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("messages/m1/attachments/a1"),
        FakeHttpServer::Answer::json(200, QJsonObject { { "data", "cGxhbg" } }));
    ComposeContext c = context(ComposeContext::Kind(kind), m);
    // The context was made with a message for every kind; a new message must not have one, nor a
    // thread.
    if (c.kind == ComposeContext::Kind::newMessage) {
        c.message.reset();
        c.thread.reset();
    }
    auto s = prepared(rig, c);
    if (c.kind == ComposeContext::Kind::newMessage) {
        s->setTo(QStringLiteral("Bob Példa <bob@example.net>"));
        s->setSubject(QStringLiteral("Hello"));
    }
    // Replaces the text of a draft and fills the others, so each kind is checked with non-ASCII
    // text and a line break. The sender then comes from the session, not from the row.
    s->setText(QStringLiteral("Grüße\nAda"));
    const auto out = settled(s->makeOutgoing(*s->from()));
    QVERIFY2(out.ok(), qPrintable(out.errorText()));
    const QJsonObject parsed = parsedByPython(MIME::build(*out.value));
    QVERIFY(!parsed.isEmpty());
    // The Python parser lists what it finds malformed, so an empty list means that another
    // implementation reads the structure without complaint.
    QCOMPARE(parsed.value("defects").toArray().size(), 0);
    QTEST(headerValues(parsed, "Subject").value(0), "subject");
    QFETCH(QString, inReplyTo);
    QCOMPARE(headerValues(parsed, "In-Reply-To").value(0), inReplyTo);
    // Each entry is a pair of display name and address, already decoded by the parser.
    const QJsonArray from = parsed.value("addresses").toObject().value("From").toArray();
    QCOMPARE(from.at(0).toArray().at(1).toString(), ada);
    QCOMPARE(from.at(0).toArray().at(0).toString(), QStringLiteral("Ada"));
    const QJsonArray to = parsed.value("addresses").toObject().value("To").toArray();
    // A forward has no To, so the array is empty. Reading past its end gives an undefined value,
    // which turns into the empty string the row expects.
    QTEST(to.at(0).toArray().at(1).toString(), "to");
    QTEST(int(parsed.value("leaves").toArray().size()), "leaves");
    const QJsonObject plain = parsed.value("leaves").toArray().at(0).toObject();
    QCOMPARE(plain.value("type").toString(), QStringLiteral("text/plain"));
    // Line breaks in the body may be LF or CRLF after the transport encoding, so both are
    // accepted.
    QVERIFY(
        QString::fromUtf8(QByteArray::fromBase64(plain.value("data").toString().toLatin1())).startsWith("Grüße\nAda")
        || QString::fromUtf8(QByteArray::fromBase64(plain.value("data").toString().toLatin1()))
               .startsWith("Grüße\r\nAda"));
}

void TestComposeSession::outgoing_headerInjection_oneLineEach()
{
    ThreadsRig rig;
    setAliases(rig);
    auto s = prepared(rig, context(ComposeContext::Kind::newMessage));
    // A line break in a header value would end the header and let the rest of the text become a
    // header of its own.
    s->setTo(QStringLiteral("bob@example.net\r\nBcc: spy@evil.example"));
    s->setCc(QStringLiteral("cy@example.net\nX-Injected: 1"));
    // U+2028 is not a line break in mail, but Python's own line splitting treats it as one, so it
    // must not reach the header either.
    s->setSubject(QStringLiteral("Hi\r\nBcc: spy@evil.example\u2028X-Also: 2"));
    const auto out = settled(s->makeOutgoing(*s->from()));
    QVERIFY(out.ok());
    const QByteArray raw = MIME::build(*out.value);
    const QJsonObject parsed = parsedByPython(raw);
    // One of each shows that the fields survive as a single line; the checks after it show that
    // none of the embedded names became a header.
    QCOMPARE(headerValues(parsed, "Subject").size(), 1);
    QCOMPARE(headerValues(parsed, "To").size(), 1);
    QCOMPARE(headerValues(parsed, "Cc").size(), 1);
    QVERIFY(headerValues(parsed, "Bcc").isEmpty());
    QVERIFY(headerValues(parsed, "X-Injected").isEmpty());
    QVERIFY(headerValues(parsed, "X-Also").isEmpty());
}

void TestComposeSession::cancel_unchangedClosesChangedAsks()
{
    ThreadsRig rig;
    setAliases(rig);
    auto s = prepared(rig, context(ComposeContext::Kind::newMessage));
    QSignalSpy dismissed(s.get(), &ComposeSession::dismissRequested);
    // Nothing has changed since prepare(), so cancelling asks the window to close at once.
    s->cancel();
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!s->confirmClose());

    s->setText(QStringLiteral("x"));
    // With text typed, cancelling raises the question instead and leaves the window open.
    s->cancel();
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(s->confirmClose());
    s->discard(); // "Delete Draft": closes, nothing stored
    QCOMPARE(dismissed.count(), 2);
    // Cancelling and discarding are purely local; Gmail hears nothing of either.
    QVERIFY(rig.gmail->requests().isEmpty());

    // "Save Draft" without any sender: nothing is saved and the window stays.
    MailStoreTesting(*rig.store).setAliases({});
    // Without aliases the session has no sender, so from() is empty and has to be tested before
    // use.
    auto none = prepared(rig, context(ComposeContext::Kind::newMessage));
    QVERIFY(!none->from());
    QVERIFY(!none->canSend());
    none->setText(QStringLiteral("x"));
    none->cancel();
    // Created after cancel(), so it records only what the save does.
    QSignalSpy noneDismissed(none.get(), &ComposeSession::dismissRequested);
    // The task itself ends normally although nothing was saved. The window staying open is the
    // sign that the save did not happen.
    QVERIFY(settled(none->saveDraftTask()).ok());
    QVERIFY(!none->busy());
    QCOMPARE(noneDismissed.count(), 0);
    QVERIFY(rig.gmail->requests().isEmpty());
}

// An edited draft: the open window looks its Gmail id up, a save replaces that draft in its
// conversation, a second save replaces it again, and sending sends that draft.
void TestComposeSession::draftLifecycle_saveUpdateSend()
{
    ThreadsRig rig;
    setAliases(rig);
    FakeMailbox::Message first = fakeMessage("Bob <bob@example.net>", ada, "Plans");
    FakeMailbox::Message draft = fakeMessage("Ada <ada@example.com>", "Bob <bob@example.net>", "Re: Plans");
    // Refers to the first message, which makes the draft a reply inside the conversation and not a
    // lone draft.
    draft.headers.append(FakeMailbox::Header { "In-Reply-To", "<fx@example.net>" });
    draft.html = QStringLiteral("<div dir=\"ltr\">My answer</div>");
    draft.labelIds = { QStringLiteral("DRAFT") };
    const Fixture f = openFixture(rig, { first, draft });
    QCOMPARE(f.messages.size(), 2);
    // A reference into the fixture, which lives to the end of the test.
    const MessageDetail &d = f.messages.last();
    // Gmail gives a draft an id of its own beside the id of its message. The listing is what
    // connects the two, and the session needs the draft id to replace or send it.
    const QJsonObject listing { { "drafts",
        QJsonArray { QJsonObject { { "id", "r-5" }, { "message", QJsonObject { { "id", d.id } } } } } } };
    // Queued once, because the id found by the first lookup is to be reused for the saves and the
    // send.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("drafts"), FakeHttpServer::Answer::json(200, listing));

    ComposeContext c = context(ComposeContext::Kind::draft);
    c.thread = f.thread;
    c.message = d;
    auto s = prepared(rig, c);
    QCOMPARE(s->text(), QStringLiteral("My answer"));
    // Looking the id up when the window opens means that the first save need not wait for it.
    QVERIFY(settled(s->resolveDraftID()).ok());
    QCOMPARE(s->draftID(), std::optional<QString>("r-5"));

    s->setText(QStringLiteral("My better answer"));
    QSignalSpy dismissed(s.get(), &ComposeSession::dismissRequested);
    QSignalSpy busy(s.get(), &ComposeSession::busyChanged);
    // Taken before the save, so a higher number afterwards shows that the store has changed.
    const qint64 revision = rig.store->revision();
    QVERIFY(settled(s->saveDraftTask()).ok());
    // One signal for going busy and one for being free again.
    QCOMPARE(busy.count(), 2);
    QVERIFY(!s->busy());
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(rig.store->revision() > revision); // the lists reloaded before the window closed
    // The session asks to be closed but does not close itself, so the test can go on using it for
    // a second save.
    s->setText(QStringLiteral("My best answer"));
    QVERIFY(settled(s->saveDraftTask()).ok());
    QVERIFY(settled(s->sendTask()).ok());
    // Two saves and the send each ask the window to close.
    QCOMPARE(dismissed.count(), 3);
    QVERIFY(!s->failure());

    QCOMPARE(uploadPaths(rig), QStringList({ "PUT drafts/r-5", "PUT drafts/r-5", "POST drafts/send" }));
    for (int i = 0; i < 3; ++i) {
        // The id stays r-5 through all calls, and each upload names the thread too, so the draft
        // does not leave its conversation.
        QCOMPARE(uploadMeta(rig, i).value("id").toString(), QStringLiteral("r-5"));
        QCOMPARE(uploadMeta(rig, i).value("message").toObject().value("threadId").toString(), f.thread.threadID);
    }
    // The second save is examined, which shows that each upload is built from the current text and
    // not from an earlier build.
    const QJsonObject second = parsedByPython(rig.gmail->uploads.at(1).raw);
    const QByteArray secondText
        = QByteArray::fromBase64(second.value("leaves").toArray().at(0).toObject().value("data").toString().toLatin1());
    QVERIFY2(secondText.startsWith("My best answer"), secondText.constData());
    QCOMPARE(rig.gmail->requests("GET", FakeGmailServer::restPath("drafts")).size(), 1); // looked up once
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

void TestComposeSession::draftLifecycle_threadAndDraftRules_data()
{
    // Each row fixes the kind, the sending account, whether the listing holds the draft and the
    // size of the thread, and gives the two calls and the thread id that should follow.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("otherAccount");
    QTest::addColumn<bool>("draftFound");
    QTest::addColumn<int>("messageCount");
    QTest::addColumn<QString>("saveCall");
    QTest::addColumn<QString>("sendCall");
    QTest::addColumn<QString>("threadID");

    const int reply = int(ComposeContext::Kind::reply);
    const int draft = int(ComposeContext::Kind::draft);
    const int forward = int(ComposeContext::Kind::forward);
    // A reply is not opened from a draft, so it has no draft to replace: saving makes a new one,
    // and sending goes out as a plain message in the same thread.
    QTest::newRow("reply: new draft in the thread") << reply << false << false << 2 << "POST drafts"
                                                    << "POST messages/send"
                                                    << "t1";
    // A thread id is valid only in the mailbox it came from, so a message sent from Ben's account
    // must not carry Ada's.
    QTest::newRow("reply from another account") << reply << true << false << 2 << "POST drafts"
                                                << "POST messages/send"
                                                << "";
    QTest::newRow("forward: own thread") << forward << false << false << 2 << "POST drafts"
                                         << "POST messages/send"
                                         << "";
    // If the listing does not contain the draft, it is saved as a new one, but it still belongs to
    // the conversation.
    QTest::newRow("draft gone from Gmail") << draft << false << false << 2 << "POST drafts"
                                           << "POST messages/send"
                                           << "t1";
    // With a single message in the thread and no In-Reply-To there is no conversation to stay in,
    // so no thread id is sent, although the draft itself is found and replaced.
    QTest::newRow("lone draft, no In-Reply-To") << draft << false << true << 1 << "PUT drafts/r-1"
                                                << "POST drafts/send"
                                                << "";
    // The draft lies in Ada's mailbox and cannot be replaced from Ben's. The message is treated as
    // new there, without draft or thread id.
    QTest::newRow("draft from another account") << draft << true << true << 2 << "POST drafts"
                                                << "POST messages/send"
                                                << "";
}

void TestComposeSession::draftLifecycle_threadAndDraftRules()
{
    QFETCH(int, kind);
    QFETCH(bool, otherAccount);
    QFETCH(bool, draftFound);
    QFETCH(int, messageCount);
    QFETCH(QString, threadID);
    ThreadsRig rig;
    setAliases(rig);
    // Ben's account is signed in too, so his uploads go through.
    rig.keychain->set(Keychain::googleService(), QStringLiteral("ben@example.org"), QStringLiteral("1//refresh"));
    MessageDetail m = message("bob@example.net", ada, "x");
    // A draft that is not found is played by a listing whose entry belongs to another message, so
    // an id must be matched and not just taken from the first entry.
    const QJsonObject listing { { "drafts",
        QJsonArray {
            QJsonObject { { "id", "r-1" }, { "message", QJsonObject { { "id", draftFound ? "m1" : "zz" } } } } } } };
    // Good for up to four requests, more than any row needs, so the count at the end reflects the
    // session and not the supply of answers.
    rig.gmail->enqueue("GET", FakeGmailServer::restPath("drafts"), FakeHttpServer::Answer::json(200, listing), 4);
    ComposeContext c = context(ComposeContext::Kind(kind), m);
    // The context has a message in every row, so its thread is always set here.
    c.thread->messageCount = messageCount;
    auto s = prepared(rig, c);
    if (otherAccount)
        s->setFrom(rig.store->aliases().value("ben@example.org").first());
    // A forward has no recipient yet, and sending needs one. The same address is set for all
    // kinds.
    s->setTo(QStringLiteral("bob@example.net"));
    QVERIFY(settled(s->saveDraftTask()).ok());
    QVERIFY(settled(s->sendTask()).ok());
    QVERIFY2(!s->failure(), qPrintable(s->failure().value_or(QString())));
    QFETCH(QString, saveCall);
    QFETCH(QString, sendCall);
    QCOMPARE(uploadPaths(rig), QStringList({ saveCall, sendCall }));
    const QJsonObject saveMeta = uploadMeta(rig, 0);
    QCOMPARE(saveMeta.value("message").toObject().value("threadId").toString(), threadID);
    const QJsonObject sendMeta = uploadMeta(rig, 1);
    // When a draft is sent, the thread id sits inside the message object; a plain send has it at
    // the top level.
    QCOMPARE(sendCall == "POST drafts/send" ? sendMeta.value("message").toObject().value("threadId").toString()
                                            : sendMeta.value("threadId").toString(),
        threadID);
    // The draft id is looked up for each save and send until it is found.
    const int lookups = kind == int(ComposeContext::Kind::draft) ? (draftFound ? 1 : 2) : 0;
    // A found id is remembered, so one request serves both calls. An id that was not found is
    // looked up again by the send, which makes two, and the other kinds never ask.
    QCOMPARE(rig.gmail->requests("GET", FakeGmailServer::restPath("drafts")).size(), lookups);
}

void TestComposeSession::failedSend_keepsStateAndRetriesLookup()
{
    ThreadsRig rig;
    setAliases(rig);
    MessageDetail m = message("bob@example.net", ada, "x");
    // The listing is empty both times, so each attempt to send has to look for the draft again.
    rig.gmail->enqueue(
        "GET", FakeGmailServer::restPath("drafts"), FakeHttpServer::Answer::json(200, QJsonObject {}), 2);
    // Only the first send fails; the second one gets the host's ordinary answer.
    rig.gmail->enqueue(
        "POST", FakeGmailHost::uploadPath("messages/send"), FakeGmailServer::error(400, "Invalid To header"));
    auto s = prepared(rig, context(ComposeContext::Kind::draft, m));
    s->setTo(QStringLiteral("bob@example.net"));
    QSignalSpy dismissed(s.get(), &ComposeSession::dismissRequested);
    // The task ends normally even when Gmail refuses the message. The error is found in failure(),
    // with the host's own words in it.
    QVERIFY(settled(s->sendTask()).ok());
    QVERIFY(s->failure());
    QVERIFY2(s->failure()->contains(QLatin1String("Invalid To header")), qPrintable(*s->failure()));
    QVERIFY(!s->busy());
    // The window stays open and the fields stay filled, so the user can correct the recipient and
    // try again.
    QCOMPARE(dismissed.count(), 0);
    QCOMPARE(s->to(), QStringLiteral("bob@example.net"));

    // Cleared as a view does when the user dismisses the message, so a failure after the second
    // attempt could only be a new one.
    s->setFailure(std::nullopt);
    QVERIFY(settled(s->sendTask()).ok());
    QVERIFY(!s->failure());
    QCOMPARE(dismissed.count(), 1);
    QCOMPARE(rig.gmail->requests("GET", FakeGmailServer::restPath("drafts")).size(), 2);
}

// The window goes while the upload is still unanswered: the session finishes the send, clears
// busy and only then deletes itself.
void TestComposeSession::releasedWhileSending_finishesThenGoes()
{
    ThreadsRig rig;
    setAliases(rig);
    // Created with new because release() makes the session delete itself; an owning pointer in the
    // test would delete it twice.
    auto *s = new ComposeSession(*rig.store, context(ComposeContext::Kind::newMessage));
    s->prepare();
    s->setTo(QStringLiteral("bob@example.net"));
    // The delay holds the answer back long enough for the release to happen during the send.
    rig.gmail->enqueue("POST", FakeGmailHost::uploadPath("messages/send"),
        FakeHttpServer::Answer::json(200, QJsonObject { { "id", "s1" }, { "threadId", "t" } }).delayed(300));
    // Becomes null when the session is deleted, which lets the test watch for the deletion without
    // touching freed memory.
    QPointer<ComposeSession> guard(s);
    // Starts as true, so the false expected at the end must have come from the signal sent before
    // the deletion.
    bool busyAtEnd = true;
    connect(s, &ComposeSession::busyChanged, s, [&] { busyAtEnd = s->busy(); });
    s->send();
    QVERIFY(s->busy());
    // Waits until the request has reached the host, so the release falls in the middle of the
    // upload and not before it.
    QTRY_COMPARE(rig.gmail->requests("POST", FakeGmailHost::uploadPath("messages/send")).size(), 1);
    s->release();
    QVERIFY(guard); // still sending
    // Turns the event loop until the answer has come and the session is gone.
    QTRY_VERIFY(!guard);
    QVERIFY(!busyAtEnd);

    // Released while idle: gone at once (on the next turn).
    auto *idle = new ComposeSession(*rig.store, context(ComposeContext::Kind::newMessage));
    QPointer<ComposeSession> idleGuard(idle);
    // Nothing is in progress, so the deletion is only put off to the event loop, which the retry
    // below turns.
    idle->release();
    QTRY_VERIFY(!idleGuard);
}

// Needs an event loop for network and process traffic but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestComposeSession)
#include "tst_composesession.moc"
