// Local edits: merging, settling, pruning by monotonic time, the overlay rule, cached copies.
#include "StoreFixture.h"
#include "support/MailStoreTesting.h"
#include "store/LocalEdits.h"

#include <QTest>

#include <algorithm>

// QTest::addColumn rejects at compile time a type that has no metatype declaration, and
// applyEdit_data() has a column of this one.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString ann = QStringLiteral("ann@example.com");

// The history id is non-empty on purpose: the tests tell an edited or stale row from an untouched
// one by whether "500" is still there.
ThreadSummary row(const QString &thread, const QStringList &labels = {QStringLiteral("INBOX")})
{
    ThreadSummary t;
    t.account = ann;
    t.threadID = thread;
    t.historyID = QStringLiteral("500");
    t.labelIDs = labels;
    t.sender = QStringLiteral("s@example.org");
    return t;
}

// QSet iterates in an unspecified order, so label sets are compared as sorted lists.
QStringList sorted(const QSet<QString> &set)
{
    QStringList out(set.cbegin(), set.cend());
    out.sort();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// QTest runs the private slots as tests and calls each `_data` slot first to fill the table for
// the slot of the same name. Names must therefore stay paired.
class LocalEditsTest : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void applyEdit_data();
    void applyEdit();
    void isEditCurrent_usesMonotonicTicks();
    void wallClockSetBack_doesNotPinEdits();
    void relabelAndMarkStale_touchEveryCopyOfTheRow();
};

// Steps: "begin +A -B", "trash", "ok", "fail", "wait <seconds>"; then the edit of row t1, or none.
void LocalEditsTest::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("add");
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<int>("pending");
    QTest::addColumn<bool>("trashed");
    // Both edits are still running, so pending is 2. The later one wins: STARRED moves from add to
    // remove and is not left in both.
    QTest::newRow("star then unstar") << QStringList{"begin +STARRED", "begin -STARRED"} << true << QStringList{}
                                      << QStringList{"STARRED"} << 2 << false;
    QTest::newRow("archive then back") << QStringList{"begin -INBOX", "begin +INBOX"} << true << QStringList{"INBOX"}
                                       << QStringList{} << 2 << false;
    // pending goes 1, 0, 1. The last begin passes false for trash, yet the merged entry keeps the
    // earlier true.
    QTest::newRow("trash sticks") << QStringList{"trash", "ok", "begin +STARRED"} << true << QStringList{"STARRED"}
                                  << QStringList{} << 1 << true;
    // A successful end brings pending from 1 to 0 but keeps the entry, so the label change still
    // overlays rows that were fetched earlier.
    QTest::newRow("ok settles") << QStringList{"begin -UNREAD", "ok"} << true << QStringList{} << QStringList{"UNREAD"} << 0 << false;
    QTest::newRow("ok without entry") << QStringList{"ok"} << false << QStringList{} << QStringList{} << 0 << false;
    // One failure removes the merged entry although a second edit was still running. The late ok
    // must not create a new entry.
    QTest::newRow("fail drops all, later ok finds nothing")
        << QStringList{"begin +STARRED", "begin -UNREAD", "fail", "ok"} << false << QStringList{} << QStringList{} << 0 << false;
    // One begin and two ends give 1, 0, -1. The count may go negative, so code that reads it must
    // not take zero as its lowest value.
    QTest::newRow("no floor at zero") << QStringList{"begin +STARRED", "ok", "ok"} << true << QStringList{"STARRED"}
                                      << QStringList{} << -1 << false;
    // Pruning happens when another edit begins, hence the closing "other" step. This row and the
    // next pin the limit: an age of 299 s survives, exactly 300 s does not.
    QTest::newRow("settled 299 s ago stays") << QStringList{"begin +STARRED", "ok", "wait 299", "other"} << true
                                             << QStringList{"STARRED"} << QStringList{} << 0 << false;
    QTest::newRow("settled 300 s ago pruned") << QStringList{"begin +STARRED", "ok", "wait 300", "other"} << false
                                              << QStringList{} << QStringList{} << 0 << false;
    // Age counts from settling, so an edit with pending 1 survives 5000 s.
    QTest::newRow("pending never pruned") << QStringList{"begin +STARRED", "wait 5000", "other"} << true << QStringList{"STARRED"}
                                          << QStringList{} << 1 << false;
}

// Plays the steps of one table row against a fresh store with a fake clock, then inspects the
// entry kept for t1. A new step word needs its own branch in the loop.
void LocalEditsTest::sequences()
{
    QFETCH(QStringList, steps);
    StoreFixture f;
    auto store = f.make();
    const ThreadSummary t1 = row(QStringLiteral("t1"));
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words.first() == u"begin") {
            // For "begin +A -B" the words after the first are "+A" and "-B"; the sign picks the
            // list and mid(1) strips it, giving add {A} and remove {B}.
            QStringList add, remove;
            for (const QString &w : words.mid(1))
                (w.startsWith(u'+') ? add : remove).append(w.mid(1));
            MailStoreTesting(*store).beginEdit(t1, add, remove, false);
        } else if (words.first() == u"trash") {
            MailStoreTesting(*store).beginEdit(t1, {}, {}, true);
        } else if (words.first() == u"ok" || words.first() == u"fail") {
            MailStoreTesting(*store).endEdit(t1, words.first() == u"ok");
        } else if (words.first() == u"wait") {
            // Advances wall and monotonic time together, without really waiting.
            f.clock.advance(words.at(1).toDouble());
        } else if (words.first() == u"other") {
            MailStoreTesting(*store).beginEdit(row(QStringLiteral("t2")), {QStringLiteral("STARRED")}, {}, false); // prunes first
        }
    }
    QFETCH(bool, exists);
    // Checked before reading the entry, because value() returns a default-built edit for a missing
    // key, and that would look like an entry with no changes.
    QCOMPARE(MailStoreTesting(*store).edits().contains(t1.id()), exists);
    if (!exists)
        return;
    const LocalEdit e = MailStoreTesting(*store).edits().value(t1.id());
    QTEST(sorted(e.add), "add");
    QTEST(sorted(e.remove), "remove");
    QTEST(int(e.pending), "pending");
    QTEST(e.trashed, "trashed");
    // Only the "wait 299" row lets time pass after settling, so there the settle time is now minus
    // 299 s. In the other settled rows it equals now.
    if (e.settledTick)
        QCOMPARE(e.settled, f.clock.now().addingSeconds(-(steps.contains("wait 299") ? 299 : 0)));
}

void LocalEditsTest::applyEdit_data()
{
    QTest::addColumn<QString>("edit"); // "", "trash", or "+A -B"
    QTest::addColumn<std::optional<QString>>("list");
    QTest::addColumn<bool>("shown");
    // Compared only when the row is shown, so the hidden cases leave it empty.
    QTest::addColumn<QStringList>("labels");
    using O = std::optional<QString>;
    const QStringList unchanged{"INBOX", "STARRED"};
    QTest::newRow("no entry") << "" << O("INBOX") << true << unchanged;
    QTest::newRow("trashed, with list") << "trash" << O("STARRED") << false << QStringList{};
    QTest::newRow("trashed, no list") << "trash" << O() << false << QStringList{};
    // Removing the label that the list stands for hides the row. The next two cases remove the
    // same label but keep the row, since the list is a different label or there is none.
    QTest::newRow("archived, inbox list") << "-INBOX" << O("INBOX") << false << QStringList{};
    QTest::newRow("archived, starred list") << "-INBOX" << O("STARRED") << true << QStringList{"STARRED"};
    QTest::newRow("archived, no list") << "-INBOX" << O() << true << QStringList{"STARRED"};
    // A search list is not a label, so label changes do not hide the row here: {INBOX, STARRED}
    // without STARRED and with Label_1 gives {INBOX, Label_1}.
    QTest::newRow("labelled") << "+Label_1 -STARRED" << O("?in:inbox") << true << QStringList{"INBOX", "Label_1"};
}

void LocalEditsTest::applyEdit()
{
    QFETCH(QString, edit);
    QFETCH(std::optional<QString>, list);
    const ThreadSummary t = row(QStringLiteral("t1"), {QStringLiteral("INBOX"), QStringLiteral("STARRED")});
    QHash<QString, LocalEdit> edits;
    // A trashed entry under another key. If the lookup ignored the row's id, the "no entry" case
    // would come out hidden.
    edits.insert(ann + QStringLiteral("/other"), LocalEdit{{}, {}, true, 1, Date(), std::nullopt});
    // Splitting an empty string yields one empty word, which the loop would store as a removed
    // label, so the "no entry" case must skip this block.
    if (!edit.isEmpty()) {
        LocalEdit e;
        e.pending = 1;
        for (const QString &w : edit.split(u' ')) {
            if (w == u"trash")
                e.trashed = true;
            else
                (w.startsWith(u'+') ? e.add : e.remove).insert(w.mid(1));
        }
        edits.insert(t.id(), e);
    }
    // The leading :: is required, because inside this method the plain name finds the test slot
    // and not the function under test.
    const std::optional<ThreadSummary> shown = ::applyEdit(t, edits, list);
    QTEST(shown.has_value(), "shown");

    // overlayEdits drops hidden rows and keeps the order of the others.
    const QList<ThreadSummary> rows{row(QStringLiteral("t0")), t, row(QStringLiteral("t2"))};
    QStringList kept;
    // t0 and t2 carry just INBOX and have no edit, yet they are kept for the STARRED list too:
    // only an edit hides a row, not a label that fails to match the list.
    for (const ThreadSummary &r : ::overlayEdits(edits, rows, list))
        kept.append(r.threadID);
    // The expectation follows from the single-row result, so both functions must agree about t1.
    QCOMPARE(kept, (shown ? QStringList{"t0", "t1", "t2"} : QStringList{"t0", "t2"}));
    if (!shown)
        return;
    QTEST(sorted(shown->labelIDs), "labels");
    // An edited row always gets refetched; an untouched one keeps its history id.
    QCOMPARE(shown->historyID, edit.isEmpty() ? t.historyID : CompactText());
    QCOMPARE(shown->subject, t.subject);
}

// The second argument is the tick, in milliseconds, at which a fetch began. An edit is current
// while it runs, or if it settled at or after that tick, since the fetched data may then lack it.
void LocalEditsTest::isEditCurrent_usesMonotonicTicks()
{
    LocalEdit e;
    e.pending = 1;
    QVERIFY(::isEditCurrent(e, 10'000)); // running: always
    e.pending = 0;
    QVERIFY(!::isEditCurrent(e, 10'000)); // never settled
    e.settledTick = 10'000;
    QVERIFY(::isEditCurrent(e, 10'000)); // settled the instant the fetch began
    QVERIFY(!::isEditCurrent(e, 11'000)); // settled a second before
    e.pending = -1;
    // A negative count does not upset the tick rule: settled at 10'000, after a fetch that began
    // at 9'000, so still current.
    QVERIFY(::isEditCurrent(e, 9'000));
}

// By wall time the edit would seem to settle 3300 s in the future (-3600 + 300) and would outlive
// its limit. The monotonic clock gives an age of exactly 300 s.
void LocalEditsTest::wallClockSetBack_doesNotPinEdits()
{
    StoreFixture f;
    auto store = f.make();
    const ThreadSummary t1 = row(QStringLiteral("t1"));
    MailStoreTesting(*store).beginEdit(t1, {QStringLiteral("STARRED")}, {}, false);
    MailStoreTesting(*store).endEdit(t1, true);
    // The user sets the clock back an hour; 300 real seconds later the edit is gone all the same.
    f.clock.setWallOnly(f.clock.now().addingSeconds(-3600));
    f.clock.advance(300);
    // Beginning an edit on another row is what triggers the pruning.
    MailStoreTesting(*store).beginEdit(row(QStringLiteral("t2")), {}, {QStringLiteral("UNREAD")}, false);
    QVERIFY(!MailStoreTesting(*store).edits().contains(t1.id()));
}

void LocalEditsTest::relabelAndMarkStale_touchEveryCopyOfTheRow()
{
    StoreFixture f;
    auto store = f.make();
    const ThreadSummary conv = row(QStringLiteral("t1"), {QStringLiteral("INBOX"), QStringLiteral("UNREAD")});
    // Same account and thread, but the message id gives this row an id of its own.
    ThreadSummary message = conv;
    message.messageID = QStringLiteral("m1");
    ThreadSummary otherAccount = conv;
    otherAccount.account = QStringLiteral("bob@example.com");
    Page inbox;
    inbox.threads = {conv, row(QStringLiteral("t2"))};
    Page starred;
    // The message row stands first, so matching by thread id alone would change the wrong row.
    starred.threads = {message, conv};
    Page bobs;
    bobs.threads = {otherAccount};
    MailStoreTesting(*store).setPages({{ListKey{ann, "INBOX"}, inbox}, {ListKey{ann, "?q"}, starred}, {ListKey{"bob@example.com", "INBOX"}, bobs}});

    // Created after setPages() so that only the signals of the calls below are counted.
    SignalCounter signals_(store.get());
    // The labels to remove come before those to add, the reverse of beginEdit(). Two pages change
    // but the signal fires once.
    MailStoreTesting(*store).relabelInPages(conv, {QStringLiteral("UNREAD")}, {QStringLiteral("STARRED")});
    QCOMPARE(signals_.count("pagesChanged"), 1);
    for (const ListKey &k : {ListKey{ann, "INBOX"}, ListKey{ann, "?q"}}) {
        // Held in a local so that both iterators come from the same list and stay valid for the
        // checks below.
        const auto rows = store->pages().value(k).threads;
        const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const ThreadSummary &t) { return t.id() == conv.id(); });
        QCOMPARE(sorted(it->labelIDs), (QStringList{"INBOX", "STARRED"}));
        // Relabelling keeps the history id; clearing it is the job of markStale(), tested further
        // down.
        QCOMPARE(it->historyID, QStringLiteral("500"));
    }
    // The message row and the other account's copy are different rows.
    QCOMPARE(store->pages().value(ListKey{ann, "?q"}).threads.first().labelIDs, conv.labelIDs);
    QCOMPARE(store->pages().value(ListKey{"bob@example.com", "INBOX"}).threads.first().labelIDs, conv.labelIDs);

    MailStoreTesting(*store).markStale(conv);
    QCOMPARE(store->pages().value(ListKey{ann, "INBOX"}).threads.first().historyID, QString());
    QCOMPARE(store->pages().value(ListKey{ann, "INBOX"}).threads.last().historyID, QStringLiteral("500"));
    // The first row here is the message row, which markStale() must leave alone.
    QCOMPARE(store->pages().value(ListKey{ann, "?q"}).threads.first().historyID, QStringLiteral("500"));
    QCOMPARE(store->pages().value(ListKey{"bob@example.com", "INBOX"}).threads.first().historyID, QStringLiteral("500"));

    // The lookup tells a message row from its conversation's row.
    QCOMPARE(store->thread(ann + QStringLiteral("/m/m1"))->messageID, std::optional<QString>(QStringLiteral("m1")));
    // t1 is a thread id, so asking for it in the message form of the id finds nothing.
    QVERIFY(!store->thread(ann + QStringLiteral("/m/t1")));
}

QTEST_GUILESS_MAIN(LocalEditsTest)
#include "tst_localedits.moc"
