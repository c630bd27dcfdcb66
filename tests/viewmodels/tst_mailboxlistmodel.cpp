// The sidebar's rows from injected store state: counts, the label list of an account (order,
// nesting, hidden labels, categories), selection, the account button's texts and keyed updates.
#include "../store/StoreGmailRig.h"
#include "viewmodels/MailboxListModel.h"
#include "viewmodels/Roles.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QTest>

namespace {

using Kind = MailboxListModel::Kind;

// Defaults describe a plain user label without unread mail. Callers set hidden or colorHex on the
// result when a case needs them.
MailLabel label(const QString &id, const QString &name, const QString &type = "user", qint64 unread = 0)
{
    MailLabel l;
    l.id = id;
    l.name = name;
    l.type = type;
    l.unread = unread;
    return l;
}

// An empty name is a case of its own: the account button then shows the address.
MailAccount account(const QString &email, const QString &name = {}, qint64 colorIndex = 0)
{
    MailAccount a;
    a.email = email;
    a.name = name;
    a.colorIndex = colorIndex;
    return a;
}

// Flattens the model into one string per row so that a whole sidebar compares in one step. Label
// rows get two spaces per indent level, and a count appears only above zero: indent 1 gives "
// Clients", 4 unread gives "Alpha (4)".
QStringList titles(const MailboxListModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) {
        const auto &r = m.row(i);
        QString t = r.title;
        if (r.kind == Kind::label)
            t = QString(r.indent * 2, u' ') + t;
        if (r.unread > 0)
            t += QString(" (%1)").arg(r.unread);
        out << t;
    }
    return out;
}

// The fixed tail of the sidebar: one heading and six folders, 7 rows. Tests append it to the
// expected titles or subtract its size to isolate the rows above it.
const QStringList folders = { "FOLDERS", "Starred", "Sent", "Drafts", "All Mail", "Spam", "Trash" };

} // namespace

class TestMailboxListModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noAccount();
    void countsAndSelection();
    void labelRows_data();
    void labelRows();
    void labelIcons();
    void accountButton_data();
    void accountButton();
    void updatesAreKeyed();

private:
    std::unique_ptr<StoreGmailRig> rig;
    // Points into the rig and isn't owned here; it is valid only between init() and cleanup().
    MailStore *store = nullptr;
    std::unique_ptr<MailboxListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Runs before every test function and every data row, so no store state, expansion or selection
// carries over from one case to the next.
void TestMailboxListModel::init()
{
    rig = std::make_unique<StoreGmailRig>();
    store = &rig->start();
    model = std::make_unique<MailboxListModel>(*store);
    // Watches the model's signals for the whole test and reports an inconsistent insert, remove or
    // index as a test failure, even where the test itself checks only titles.
    tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Tears down in reverse order of creation: the tester observes the model, and the model was built
// on the store that the rig provides.
void TestMailboxListModel::cleanup()
{
    tester.reset();
    model.reset();
    rig.reset();
}

void TestMailboxListModel::noAccount()
{
    MailStoreTesting(*store).setAccounts({});
    // Applies the pending store change now. Without it the model would update only on a later turn
    // of the event loop.
    model->flush();
    QCOMPARE(titles(*model), QStringList { "All Inboxes" } + folders);
    QCOMPARE(model->row(0).mailbox, Mailbox::unified());
    // Without accounts the rows are 0 for All Inboxes, 1 for the folder heading and 2 to 7 for the
    // folders, so 2 is Starred and 7 is Trash.
    QCOMPARE(model->row(2).symbol, "star");
    QCOMPARE(model->row(7).mailbox, Mailbox::folder("TRASH"));
    // With no account there is no name to take a letter from, so a plus sign stands in.
    QCOMPARE(model->accountInitial(), "+");
    QCOMPARE(model->accountName(), "Zorvel Mail");
    QCOMPARE(model->accountStatus(), "0 accounts · synced");
}

void TestMailboxListModel::countsAndSelection()
{
    MailStoreTesting t(*store);
    t.setAccounts({ account("ada@example.com"), account("bob@example.com", "Bob", 1), account("cy@example.com") });
    // An account row shows the unread count of its INBOX alone, and All Inboxes adds those up: 5 +
    // 1200 = 1205. The 2 unread in Work are in neither number.
    t.setLabels({ { "ada@example.com", { label("INBOX", "INBOX", "system", 5), label("Label_1", "Work", "user", 2) } },
        { "bob@example.com", { label("INBOX", "INBOX", "system", 1200) } } });
    model->flush();
    // cy has no labels loaded: no count, and opening it lists nothing.
    model->toggleExpanded("cy@example.com");
    QCOMPARE(titles(*model),
        QStringList({ "All Inboxes (1205)", "ada@example.com (5)", "bob@example.com (1200)", "cy@example.com" })
            + folders);
    QCOMPARE(model->index(1).data(Roles::ObjectName).toString(), "account-header");
    // The accounts were given color indexes 0 and 1, and the rows must show that difference.
    QVERIFY(model->row(1).accountColor != model->row(2).accountColor);

    // A click selects; the selection comes back as the row's flag on the next turn.
    model->select(2);
    // Row 2 is bob's account row. Selecting an account means selecting its INBOX, and the store
    // knows it at once.
    QCOMPARE(store->selectedMailbox(), Mailbox::label("bob@example.com", "INBOX"));
    // The row flag follows later through the store's change, so this has to wait while the line
    // above does not.
    QTRY_VERIFY(model->row(2).selected);
    QVERIFY(!model->row(0).selected);
    // A heading can't be selected; the click leaves the previous selection in place.
    model->select(model->rowOf("heading:folders"));
    QCOMPARE(store->selectedMailbox(), Mailbox::label("bob@example.com", "INBOX"));
    model->toggleExpanded("ada@example.com");
    // A label's row key joins account and label id with a newline, so equal label ids in two
    // accounts stay apart.
    const int work = model->rowOf("label:ada@example.com\nLabel_1");
    // Row 0 is All Inboxes, so a label can't be there. Failing here keeps a bad index away from
    // select().
    QVERIFY(work > 0);
    model->select(work);
    QCOMPARE(store->selectedMailbox(), Mailbox::label("ada@example.com", "Label_1"));
    model->select(model->rowOf("folder:SENT"));
    QCOMPARE(store->selectedMailbox(), Mailbox::folder("SENT"));
}

// Each expected list holds only the rows between the account row and the folder heading. Leading
// spaces in it stand for nesting as titles() prints it.
void TestMailboxListModel::labelRows_data()
{
    QTest::addColumn<QList<MailLabel>>("labels");
    QTest::addColumn<QStringList>("hiddenIDs");
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<QStringList>("expected");

    const MailLabel inbox = label("INBOX", "INBOX", "system", 3);
    const MailLabel sent = label("SENT", "SENT", "system");
    // A label of type user that is nevertheless listed as "Snoozed", ahead of the ordinary user
    // labels.
    const MailLabel snoozed = label("Label_9", "Zorvelmail Snoozed", "user");
    const MailLabel social = label("CATEGORY_SOCIAL", "CATEGORY_SOCIAL", "system");
    MailLabel hiddenByGmail = label("Label_0", "Work", "user");
    // This flag sits on the label itself, unlike hiddenIDs, which go into the account's settings.
    // Both keep a label out of the list.
    hiddenByGmail.hidden = true;

    // The input order is mixed on purpose: INBOX is dropped even with 3 unread, and Sent and
    // Snoozed move ahead of Alpha.
    QTest::newRow("system, snoozed, then user; INBOX never")
        << QList<MailLabel> { inbox, label("Label_1", "Alpha", "user", 4), sent, snoozed } << QStringList() << false
        << QStringList { "Sent", "Snoozed", "Alpha (4)" };
    QTest::newRow("categories only with tabs, before user labels") << QList<MailLabel> { social,
        label("Label_1", "Alpha"), sent } << QStringList() << true << QStringList { "Sent", "Social", "Alpha" };
    QTest::newRow("categories never without tabs")
        << QList<MailLabel> { social, label("Label_1", "Alpha") } << QStringList() << false << QStringList { "Alpha" };
    // Under a listed parent only the last part of the path is shown, one level deeper than that
    // parent.
    QTest::newRow("nesting under listed parents")
        << QList<MailLabel> { label("L1", "Work"), label("L2", "Work/Clients"), label("L3", "Work/Clients/Acme") }
        << QStringList() << false << QStringList { "Work", "  Clients", "    Acme" };
    QTest::newRow("parent hidden by Gmail: full path")
        << QList<MailLabel> { hiddenByGmail, label("L2", "Work/Clients") } << QStringList() << false
        << QStringList { "Work/Clients" };
    // A is hidden by setting, so A/B shows its full path at indent 0. A/B/C then hangs below A/B
    // as "C" at indent 1, not 2.
    QTest::newRow("broken chain counts from the listed ancestor")
        << QList<MailLabel> { label("L1", "A"), label("L2", "A/B"), label("L3", "A/B/C") } << QStringList { "L1" }
        << false << QStringList { "A/B", "  C" };
    // No label named Home exists at all; the result is the same as for a hidden parent.
    QTest::newRow("parent absent: full path at indent 0")
        << QList<MailLabel> { label("L2", "Home/Bills") } << QStringList() << false << QStringList { "Home/Bills" };
}

void TestMailboxListModel::labelRows()
{
    QFETCH(QList<MailLabel>, labels);
    QFETCH(QStringList, hiddenIDs);
    QFETCH(bool, tabs);
    QFETCH(QStringList, expected);
    MailStoreTesting t(*store);
    t.setAccounts({ account("ada@example.com") });
    t.setLabels({ { "ada@example.com", labels } });
    t.mutateSettings([&](AppSettings &s) { s.inboxTabs = tabs; });
    t.mutateAccountSettings(
        [&](QHash<QString, AccountSettings> &all) { all["ada@example.com"].hiddenLabels = hiddenIDs; });
    model->flush();
    model->toggleExpanded("ada@example.com");
    QStringList shown = titles(*model);
    // Cuts off All Inboxes and the account row in front and the folders behind. With three labels
    // shown there are 12 rows, and mid(2, 3) keeps just those three.
    shown = shown.mid(2, shown.size() - 2 - folders.size());
    QCOMPARE(shown, expected);
    // The second toggle collapses the account, and its label rows must all go, leaving 2 + 7 = 9
    // rows.
    model->toggleExpanded("ada@example.com");
    QCOMPARE(model->rowCount(), 2 + folders.size());
}

void TestMailboxListModel::labelIcons()
{
    MailLabel red = label("L1", "Red");
    red.colorHex = "#FF0000";
    MailLabel bad = label("L2", "Bad");
    // Four hex digits instead of six: a malformed color to set against the valid one above.
    bad.colorHex = "#FF00";
    MailStoreTesting t(*store);
    t.setAccounts({ account("ada@example.com") });
    t.setLabels({ { "ada@example.com",
        { label("Label_9", "Zorvelmail Snoozed"), red, bad, label("STARRED", "STARRED", "system") } } });
    model->flush();
    model->toggleExpanded("ada@example.com");
    QCOMPARE(model->row(model->rowOf("label:ada@example.com\nLabel_9")).symbol, "clock");
    QCOMPARE(model->row(model->rowOf("label:ada@example.com\nSTARRED")).symbol, "star");
    const auto &redRow = model->row(model->rowOf("label:ada@example.com\nL1"));
    QCOMPARE(redRow.symbol, "tag");
    QCOMPARE(redRow.colorHex, std::optional<QString>("#FF0000"));
    // Row 1 is the account row, so the label with the malformed color must carry the color of its
    // account.
    QCOMPARE(model->row(model->rowOf("label:ada@example.com\nL2")).accountColor, model->row(1).accountColor);
}

void TestMailboxListModel::accountButton_data()
{
    QTest::addColumn<QList<MailAccount>>("accounts");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::newRow("one named") << QList<MailAccount> { account("ada@example.com", "Ada Lovelace") } << false
                               << "Ada Lovelace"
                               << "1 account · synced";
    // Covers three choices at once: the first account supplies the name, its address replaces the
    // missing name, and two accounts take the plural. Loading turns "synced" into "syncing…".
    QTest::newRow("first without name") << QList<MailAccount> { account("ada@example.com"),
        account("b@example.com", "B") } << true
                                        << "ada@example.com"
                                        << "2 accounts · syncing…";
}

void TestMailboxListModel::accountButton()
{
    QFETCH(QList<MailAccount>, accounts);
    QFETCH(bool, loading);
    QFETCH(QString, name);
    QFETCH(QString, status);
    MailStoreTesting t(*store);
    t.setAccounts(accounts);
    // A single list being loaded is enough for the syncing text; an empty set means synced.
    t.setLoading(loading ? QSet<ListKey> { ListKey { "ada@example.com", "INBOX" } } : QSet<ListKey> {});
    model->flush();
    QCOMPARE(model->accountName(), name);
    QCOMPARE(model->accountStatus(), status);
    QVERIFY(!model->accountInitial().isEmpty() && model->accountInitial() != "+");
}

void TestMailboxListModel::updatesAreKeyed()
{
    MailStoreTesting t(*store);
    t.setAccounts({ account("ada@example.com") });
    t.setLabels({ { "ada@example.com", { label("INBOX", "INBOX", "system", 1), label("L1", "Work") } } });
    model->flush();
    // Recording starts after the first flush, so the rows inserted for the initial state don't
    // appear among the events.
    QStringList events;
    connect(model.get(), &QAbstractItemModel::rowsInserted, this,
        [&](const QModelIndex &, int a, int b) { events << QString("insert %1-%2").arg(a).arg(b); });
    connect(model.get(), &QAbstractItemModel::rowsRemoved, this,
        [&](const QModelIndex &, int a, int b) { events << QString("remove %1-%2").arg(a).arg(b); });
    // Records only the first row of the changed range. Rows 0 to 2 reported as one range would
    // appear as "change 0" alone and fail the comparison below.
    connect(model.get(), &QAbstractItemModel::dataChanged, this,
        [&](const QModelIndex &a, const QModelIndex &) { events << QString("change %1").arg(a.row()); });
    // A reset would make views drop their state, so it is recorded too and would break the exact
    // lists expected below.
    connect(model.get(), &QAbstractItemModel::modelReset, this, [&] { events << "reset"; });

    model->toggleExpanded("ada@example.com"); // the header's flag and one label row
    // Expanding acts immediately, without a flush. INBOX gets no row of its own, so only Work is
    // inserted, at row 2.
    QCOMPARE(events, QStringList({ "change 1", "insert 2-2" }));
    events.clear();
    // Several store changes in one turn: one pass on the next turn.
    t.mutateLabels([](auto &all) { all["ada@example.com"][0].unread = 7; });
    t.mutateLabels([](auto &all) { all["ada@example.com"][1].unread = 2; });
    // Nothing may be emitted inside the store calls themselves; the model only notes that it has
    // to update.
    QVERIFY(events.isEmpty());
    // INBOX going to 7 changes the total in row 0 and the account in row 1, and Work going to 2
    // changes row 2. One event per row shows that both mutations were handled in one pass.
    QTRY_COMPARE(events, QStringList({ "change 0", "change 1", "change 2" }));
    events.clear();
    t.setAccounts({});
    // Rows go from the bottom up, so removing the label doesn't shift the account row still to be
    // removed. Then the total loses its 7 unread, while the folder rows stay untouched.
    QTRY_COMPARE(events, QStringList({ "remove 2-2", "remove 1-1", "change 0" }));
}

// The application object is needed for the QTRY checks, which process events until the model's
// deferred update has run.
QTEST_MAIN(TestMailboxListModel)
#include "tst_mailboxlistmodel.moc"
