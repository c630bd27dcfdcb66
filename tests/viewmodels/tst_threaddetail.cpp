// An open conversation over a store fed by the fake Gmail host: the initial expansion, deliveries
// that keep or recompute it, reloads on a revision change, failures, and loads that outlive the
// object.
#include "../store/ThreadsRig.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/ThreadDetail.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Messages made here share one internalDate, so the date cannot order them; tests expect them in
// the order they were added. The body text names the id.
FakeMailbox::Message message(const QString &id, const QStringList &labels)
{
    FakeMailbox::Message m;
    m.id = id;
    m.labelIds = labels;
    m.internalDate = 1767225600000;
    m.headers = { { "From", "Grace <grace@example.org>" }, { "To", "ada@example.com" }, { "Subject", "Plans" } };
    m.text = QStringLiteral("Body of ") + id;
    return m;
}

// The row as the list would hand it over. Its account must be the rig's own, or the store would
// not ask the fake host for the thread.
ThreadSummary row(const QString &threadID, const QStringList &labels)
{
    ThreadSummary t;
    t.account = ThreadsRig::email;
    t.threadID = threadID;
    t.historyID = QStringLiteral("1");
    t.subject = QStringLiteral("Plans");
    t.labelIDs = labels;
    return t;
}

QStringList ids(const QList<MessageDetail> &messages)
{
    QStringList out;
    for (const MessageDetail &m : messages)
        out << m.id;
    return out;
}

// A message without a body, for tests that hand a delivery straight to applyMessages() and need no
// host.
MessageDetail msg(const QString &id, const QStringList &labels = {})
{
    MessageDetail m;
    m.id = id;
    m.labelIDs = labels;
    return m;
}

} // namespace

// Deliveries reach the object in two ways here: start() loads through the store and the fake host,
// and applyMessages() hands them in directly. What comes over the host is awaited with a time
// limit, while a direct delivery can be checked at once.
class TestThreadDetail : public QObject
{
    Q_OBJECT

private slots:
    void open_ordersExpandsAndMarksRead();
    void sameIDs_keepExpansion_newMessage_recomputes();
    void revisionChange_reloads();
    void emptyDelivery_staysLoading();
    void failure_keepsShownMessages();
    void destroyedWhileLoading_dropsDeliveries();
    void composeContexts_data();
    void composeContexts();
};

void TestThreadDetail::open_ordersExpandsAndMarksRead()
{
    ThreadsRig rig;
    const QString tid = rig.mailbox().addThread({ message("a", { "INBOX" }), message("b", { "INBOX", "UNREAD" }),
        message("c", { "INBOX" }), message("d", { "INBOX" }) });
    // The summary has to say UNREAD as well as the message, since it stands for a conversation the
    // user has not read.
    ThreadDetail detail(*rig.store, row(tid, { "INBOX", "UNREAD" }));
    QVERIFY(detail.isLoading());
    detail.start();
    QTRY_COMPARE_WITH_TIMEOUT(ids(detail.messages()), QStringList({ "a", "b", "c", "d" }), 5000);
    // Bodies are awaited on their own, as a list with the right ids may not hold them yet.
    QTRY_VERIFY_WITH_TIMEOUT(!detail.messages().last().body.isEmpty(), 5000);
    // "b" is open because it is unread and "d" because it is last; the read ones before the end
    // stay closed.
    QCOMPARE(detail.expanded(), QSet<QString>({ "b", "d" }));
    QVERIFY(!detail.isLoading());
    // Marking read is a request of its own and may come after the messages show. It goes out once
    // for the thread, not once per message.
    QTRY_COMPARE_WITH_TIMEOUT(rig.rest("POST", "threads/" + tid + "/modify").size(), qsizetype(1), 5000);
    QVERIFY(rig.rest("POST", "threads/" + tid + "/modify").first().body.contains("UNREAD"));
    QVERIFY2(rig.problems().isEmpty(), qPrintable(rig.problems().join('\n')));
}

void TestThreadDetail::sameIDs_keepExpansion_newMessage_recomputes()
{
    ThreadsRig rig;
    // start() is not called, so no load can deliver in between and disturb the signal count.
    ThreadDetail detail(*rig.store, row("t", {}));
    QSignalSpy expandedSpy(&detail, &ThreadDetail::expandedChanged);
    detail.applyMessages({ msg("a"), msg("b") });
    QCOMPARE(detail.expanded(), QSet<QString>({ "b" }));
    detail.toggleExpanded("a");
    detail.toggleExpanded("b");
    QCOMPARE(detail.expanded(), QSet<QString>({ "a" }));
    // The same ids again, as when bodies arrive later: what the user opened and closed must
    // survive.
    detail.applyMessages({ msg("a"), msg("b") });
    QCOMPARE(detail.expanded(), QSet<QString>({ "a" }));
    // A new id makes the set from scratch: "c" opens as a draft, "d" as the last message, and "a"
    // closes although the user had opened it.
    detail.applyMessages({ msg("a"), msg("b"), msg("c", { "DRAFT" }), msg("d") });
    QCOMPARE(detail.expanded(), QSet<QString>({ "c", "d" }));
    // Four changes: the first delivery, two toggles and the new messages. The repeated delivery
    // leaves the set alone and sends no signal.
    QCOMPARE(expandedSpy.count(), 4);
}

void TestThreadDetail::revisionChange_reloads()
{
    ThreadsRig rig;
    const QString tid = rig.mailbox().addThread({ message("a", { "INBOX" }) });
    ThreadDetail detail(*rig.store, row(tid, { "INBOX" }));
    detail.start();
    QTRY_COMPARE_WITH_TIMEOUT(ids(detail.messages()), QStringList({ "a" }), 5000);
    // Counted before the change, so that the comparison below shows exactly one further fetch.
    const qsizetype fetches = rig.rest("GET", "threads/" + tid).size();
    rig.mailbox().addMessage(tid, message("b", { "INBOX", "SENT" }));
    // Adding to the mailbox changes the fake host alone. The object hears of it through the
    // store's revision, which is raised by hand here.
    MailStoreTesting(*rig.store).setRevision(rig.store->revision() + 1);
    QTRY_COMPARE_WITH_TIMEOUT(ids(detail.messages()), QStringList({ "a", "b" }), 5000);
    QCOMPARE(rig.rest("GET", "threads/" + tid).size(), fetches + 1);
    QCOMPARE(detail.expanded(), QSet<QString>({ "b" }));
}

// An empty delivery means that nothing has come yet, neither an empty conversation nor an error,
// so the view keeps waiting.
void TestThreadDetail::emptyDelivery_staysLoading()
{
    ThreadsRig rig;
    ThreadDetail detail(*rig.store, row("t", {}));
    detail.applyMessages({});
    QVERIFY(detail.isLoading());
    QVERIFY(!detail.failed());
}

void TestThreadDetail::failure_keepsShownMessages()
{
    ThreadsRig rig;
    // The mailbox holds no such thread, so the load must fail. The message applied before start()
    // is what the failure must leave on screen.
    ThreadDetail detail(*rig.store, row("missing", {}));
    detail.applyMessages({ msg("a") });
    detail.start();
    QTRY_VERIFY_WITH_TIMEOUT(detail.failed().has_value(), 5000);
    QVERIFY(!detail.failed()->isEmpty());
    QCOMPARE(ids(detail.messages()), QStringList({ "a" }));
    detail.applyMessages({ msg("a") });
    QVERIFY(!detail.failed()); // the next delivery clears it
}

void TestThreadDetail::destroyedWhileLoading_dropsDeliveries()
{
    ThreadsRig rig;
    // The delay keeps the first load open for 300 ms. The 50 ms wait further down is long enough
    // to send it and short enough to destroy the object before the answer.
    rig.gmail->answerDelayMs = 300;
    const QString first = rig.mailbox().addThread({ message("a", { "INBOX", "UNREAD" }) });
    const QString second = rig.mailbox().addThread({ message("b", { "INBOX" }) });
    // Held by pointer so that it can be destroyed in the middle of its load.
    auto old = std::make_unique<ThreadDetail>(*rig.store, row(first, { "INBOX", "UNREAD" }));
    old->start();
    QTest::qWait(50);
    old.reset(); // another row selected while the first load is still answering
    ThreadDetail now(*rig.store, row(second, { "INBOX" }));
    now.start();
    QTRY_COMPARE_WITH_TIMEOUT(ids(now.messages()), QStringList({ "b" }), 5000);
    // The overtaken load still finishes in the store and marks its conversation read.
    QTRY_COMPARE_WITH_TIMEOUT(rig.rest("POST", "threads/" + first + "/modify").size(), qsizetype(1), 5000);
}

void TestThreadDetail::composeContexts_data()
{
    QTest::addColumn<QList<QStringList>>("labels"); // one entry per message, in order
    QTest::addColumn<QString>("source"); // the message replied to; empty: no compose request
    QTest::newRow("last one") << QList<QStringList> { { "INBOX" }, { "INBOX" } } << "m1";
    // The reply goes to the last message that is not a draft: m1 is one, so m0 is taken.
    QTest::newRow("later draft skipped") << QList<QStringList> { { "INBOX" }, { "DRAFT" } } << "m0";
    QTest::newRow("only drafts") << QList<QStringList> { { "DRAFT" }, { "DRAFT" } } << "";
    QTest::newRow("empty") << QList<QStringList> {} << "";
}

void TestThreadDetail::composeContexts()
{
    QFETCH(QList<QStringList>, labels);
    QFETCH(QString, source);
    ThreadsRig rig;
    const ThreadSummary t = row("t", { "INBOX" });
    ThreadDetail detail(*rig.store, t);
    QList<MessageDetail> messages;
    for (qsizetype i = 0; i < labels.size(); ++i)
        messages << msg(QStringLiteral("m%1").arg(i), labels[i]);
    // With no messages the delivery is left out, so the object is asked in the state it has before
    // its first load.
    if (!messages.isEmpty())
        detail.applyMessages(messages);
    for (auto kind : { ComposeContext::Kind::reply, ComposeContext::Kind::replyAll, ComposeContext::Kind::forward }) {
        const auto c = detail.composeContext(kind);
        // Reply, reply all and forward agree: each has a source message or none of them has.
        QCOMPARE(c.has_value(), !source.isEmpty());
        if (!c)
            continue;
        QCOMPARE(c->kind, kind);
        QCOMPARE(c->account, t.account);
        QCOMPARE(c->thread->id(), t.id());
        QCOMPARE(c->message->id, source);
    }
    const auto a = detail.composeContext(ComposeContext::Kind::reply);
    const auto b = detail.composeContext(ComposeContext::Kind::reply);
    // Two replies to the same message are separate requests and need different ids. Rows without a
    // source have nothing to compare.
    if (a)
        QVERIFY(a->id != b->id);
    // The draft is passed in and not looked up among the delivered messages, so this works in the
    // "empty" row too.
    const ComposeContext draft = detail.editDraftContext(msg("d", { "DRAFT" }));
    QCOMPARE(draft.kind, ComposeContext::Kind::draft);
    QCOMPARE(draft.message->id, QStringLiteral("d"));
}

QTEST_MAIN(TestThreadDetail)
#include "tst_threaddetail.moc"
