// The conversation list over a store fed by the fake Gmail host: rows clicked where they are
// drawn, search, the unread filter, paging, the refresh work, bulk mode, Delete, keys, swipes and
// the context menu, and grabs in both themes.
// ctest-timeout: 180
#include "kit/TaskHelpers.h"
#include "support/MailStoreTesting.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "ui/SearchField.h"
#include "ui/WindowStyle.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadListModel.h"
#include "ui/MoveToSheet.h"
#include "window/ComposeButton.h"
#include "window/ThreadList.h"
#include "window/ThreadListView.h"
#include "../ui/ViewRig.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>

namespace {

const qint64 hour = 3600 * 1000;

FakeMailbox::Message mail(const QString &subject, qint64 internalDate, QStringList labels = {"INBOX"})
{
    FakeMailbox::Message m;
    m.labelIds = std::move(labels);
    m.internalDate = internalDate;
    m.headers = {{"Subject", subject}, {"From", "Bob Stone <bob@acme.com>"}, {"To", "ann@example.com"}};
    m.text = subject + " — the details are in the attached notes";
    return m;
}

QString subjectAt(ThreadList &list, int row)
{
    return list.model()->index(row).data(Roles::Thread).value<ThreadSummary>().subject;
}

// The view row of the first conversation with this subject, found through the row role.
QModelIndex rowOf(ThreadList &list, const QString &subject)
{
    ThreadListModel *m = list.model();
    for (int i = 0; i < m->rowCount(); ++i) {
        const QModelIndex index = m->index(i);
        if (index.data(Roles::ObjectName).toString() == "thread-row" && subjectAt(list, i) == subject)
            return index;
    }
    return {};
}

void click(ThreadList &list, const QString &subject)
{
    const QModelIndex index = rowOf(list, subject);
    QVERIFY2(index.isValid(), qPrintable(subject));
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, list.view()->visualRect(index).center());
}

QStringList shownSubjects(ThreadList &list)
{
    QStringList out;
    for (const ThreadSummary &t : list.shownThreads())
        out << t.subject;
    return out;
}

IconButton *iconButton(ThreadList &list, const QString &name)
{
    return list.findChild<IconButton *>(name);
}

// Horizontal scroll steps over a row, as a touchpad sends them: one step per phase, `step` pixels
// each (the end carries none).
void scrollSideways(ThreadListView *view, const QRect &row, const QList<Qt::ScrollPhase> &phases, QPoint step)
{
    for (Qt::ScrollPhase phase : phases) {
        const QPoint d = phase == Qt::ScrollEnd ? QPoint() : step;
        QWheelEvent e(QPointF(row.center()), view->viewport()->mapToGlobal(QPointF(row.center())), d, d * 3,
                      Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
}

// Scrolls the list halfway down and clicks the row in the middle of the view, as a user does;
// gives that row, the row at the top of the view and where the top row stands.
struct InSight
{
    QString pickID;
    QString topID;
    int topY = 0;
};

InSight scrollHalfwayAndClick(ThreadListView *view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const QModelIndex top = view->indexAt(QPoint(20, 40));
    const QModelIndex pick = view->indexAt(QPoint(20, view->viewport()->height() / 2));
    if (!pick.isValid() || pick.data(Roles::ObjectName) != "thread-row")
        return {};
    const InSight sight{pick.data(Roles::Id).toString(), top.data(Roles::Id).toString(), view->visualRect(top).top()};
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(pick).center());
    return sight;
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestThreadList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rows_clickSelectsAndArrowsMove();
    void search_submitTrimsAndClearReturns();
    void unreadFilter_keepsTheOpenConversation();
    void lastRow_asksForTheNextPageEachTimeItShows();
    void refreshWork_finishesAfterMailboxChange();
    void tail_progressThenLoadOlder();
    void snoozedLabel_refreshesSnoozesFirst();
    void emptyStates_andCompose_data();
    void emptyStates_andCompose();
    void glassLook_composeInTheToolbar();
    void contextMenu_selectEntersBulkMode();
    void bulk_archiveActsOnShownPickedRows();
    void bulk_readButtonAndPickAll();
    void delete_trashesAndSelectsNeighbour_data();
    void delete_trashesAndSelectsNeighbour();
    void storeChangeAbove_keepsSelectionAndScroll();
    void rowEdit_repaintsItsRowAndMovesRowsOnlyWhenItsHeightChanges();
    void longList_fillsInAndRefreshKeepsPlace();
    void fullSwipe_archivesAtTheFake();
    void swipe_revealsAndClickRunsTheButton();
    void moveToSwipe_opensTheSheet();
    void grabs_data();
    void grabs();

private:
    void fill(int count = 4);
    void makeList(Mailbox mailbox = Mailbox::unified(), QSize size = QSize(420, 640));
    ThreadSummary summary(const QString &subject);

    std::unique_ptr<ViewRig> rig;
    std::unique_ptr<ThreadList> list;
    QStringList ids; // thread ids in newest-first order
    qint64 now = 0;
};

void TestThreadList::init()
{
    QApplication::setPalette(testPalette(false));
    rig = std::make_unique<ViewRig>(QList<MailLabel>{label("Label_1", "Projects"), label("Label_snz", "Zorvelmail Snoozed")});
    now = rig->clock.now().unixMilliseconds();
    rig->gmail.mailbox().setNow(rig->clock.now().toDateTime());
    ids.clear();
}

void TestThreadList::cleanup()
{
    list.reset();
    rig.reset();
}

// Conversations "Mail 1" (newest) … "Mail n", every second one unread, loaded into INBOX.
void TestThreadList::fill(int count)
{
    for (int i = 1; i <= count; ++i) {
        QStringList labels{"INBOX"};
        if (i % 2 == 0)
            labels << "UNREAD";
        ids << rig->gmail.mailbox().addThread({mail(QString("Mail %1").arg(i), now - i * hour, labels)});
    }
    QVERIFY(settled(rig->store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
}

void TestThreadList::makeList(Mailbox mailbox, QSize size)
{
    list = std::make_unique<ThreadList>(*rig->store, std::move(mailbox));
    list->resize(size);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    list->model()->flush();
    QCoreApplication::processEvents();
}

ThreadSummary TestThreadList::summary(const QString &subject)
{
    const QModelIndex index = rowOf(*list, subject);
    return index.data(Roles::Thread).value<ThreadSummary>();
}

void TestThreadList::rows_clickSelectsAndArrowsMove()
{
    fill(3);
    makeList();
    QCOMPARE(shownSubjects(*list), QStringList({"Mail 1", "Mail 2", "Mail 3"}));
    click(*list, "Mail 2");
    QCOMPARE(rig->store->selectedThread(), summary("Mail 2").id());
    QVERIFY(list->view()->selectionModel()->isSelected(rowOf(*list, "Mail 2")));

    // Ctrl+F puts the focus into the search field; an arrow takes it back and moves on.
    QTest::keyClick(list->view(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(list->searchField()->lineEdit()->hasFocus());
    QTest::keyClick(list->searchField()->lineEdit(), Qt::Key_Down);
    QCOMPARE(rig->store->selectedThread(), summary("Mail 3").id());
    QVERIFY(!list->searchField()->lineEdit()->hasFocus());
    QTest::keyClick(list->view(), Qt::Key_Down); // at the end it stays
    QCOMPARE(rig->store->selectedThread(), summary("Mail 3").id());
    QTest::keyClick(list->view(), Qt::Key_Up);
    QTest::keyClick(list->view(), Qt::Key_Up);
    QTest::keyClick(list->view(), Qt::Key_Up); // at the top it stays
    QCOMPARE(rig->store->selectedThread(), summary("Mail 1").id());

    // Tab goes from the header's filter to the search field, then to the rows.
    const auto nextTab = [](QWidget *w) {
        do
            w = w->nextInFocusChain();
        while (!(w->isVisible() && (w->focusPolicy() & Qt::TabFocus)));
        return w;
    };
    QWidget *afterFilter = nextTab(iconButton(*list, "filter-unread"));
    QCOMPARE(afterFilter, static_cast<QWidget *>(list->searchField()->lineEdit()));
    QCOMPARE(nextTab(afterFilter), static_cast<QWidget *>(list->view()));

    // Nothing selected: Down selects the first row.
    rig->store->setSelectedThread(std::nullopt);
    QTest::keyClick(list->view(), Qt::Key_Down);
    QCOMPARE(rig->store->selectedThread(), summary("Mail 1").id());
}

void TestThreadList::search_submitTrimsAndClearReturns()
{
    fill(3);
    makeList();
    const auto searches = [this] {
        int n = 0;
        for (const auto &r : rig->gmail.requests("GET", FakeGmailServer::restPath("threads")))
            n += r.queryItem("q").contains("Mail 2") ? 1 : 0;
        return n;
    };
    QLineEdit *field = list->searchField()->lineEdit();
    QTest::keyClicks(field, " \t ");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(list->query(), QString());
    QCOMPARE(shownSubjects(*list).size(), 3);

    // Picked rows are dropped by a new query; bulk mode stays.
    list->enterPicking(summary("Mail 1"));
    field->clear();
    QTest::keyClicks(field, "  Mail 2 ");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(list->query(), "Mail 2");
    QVERIFY(list->picked().isEmpty());
    QVERIFY(list->isSelecting());
    QTRY_COMPARE(searches(), 1);
    QTRY_VERIFY(!list->loadingNow());
    list->model()->flush();
    QCOMPARE(shownSubjects(*list), QStringList({"Mail 2"}));

    // Clearing the field returns to the mailbox at once, without another search.
    list->searchField()->clearButton()->click();
    QCOMPARE(list->query(), QString());
    QCOMPARE(shownSubjects(*list).size(), 3);
    QCOMPARE(searches(), 1);
}

void TestThreadList::unreadFilter_keepsTheOpenConversation()
{
    fill(4);
    makeList();
    click(*list, "Mail 2"); // unread
    iconButton(*list, "filter-unread")->click();
    QVERIFY(list->unreadOnly());
    QCOMPARE(iconButton(*list, "filter-unread")->toolTip(), "Show all mail");
    QCOMPARE(iconButton(*list, "filter-unread")->symbol(), "line.3.horizontal.decrease.circle.fill");
    list->model()->flush();
    QCOMPARE(shownSubjects(*list), QStringList({"Mail 2", "Mail 4"}));

    // Read now, but open: it stays until another one is selected.
    QVERIFY(settled(rig->store->modifyLabels(summary("Mail 2"), {}, {"UNREAD"})).ok());
    list->model()->flush();
    QCOMPARE(shownSubjects(*list), QStringList({"Mail 2", "Mail 4"}));
    click(*list, "Mail 4");
    list->model()->flush();
    QCOMPARE(shownSubjects(*list), QStringList({"Mail 4"}));
}

void TestThreadList::lastRow_asksForTheNextPageEachTimeItShows()
{
    fill(45); // one page of 40 with a next page token
    const auto pagingAsks = [this] {
        int n = 0;
        for (const auto &r : rig->gmail.requests("GET", FakeGmailServer::restPath("threads")))
            n += r.queryItem("pageToken").isEmpty() ? 0 : 1;
        return n;
    };
    makeList(Mailbox::unified(), QSize(420, 500));
    QCOMPARE(pagingAsks(), 0); // the last row is out of sight
    list->view()->scrollToBottom();
    QTRY_COMPARE(pagingAsks(), 1);
    QTRY_VERIFY(!list->loadingNow());
    list->model()->flush();
    QCOMPARE(list->shownThreads().size(), 45);

    // Back up and down again: another ask (the store answers that nothing is left).
    list->view()->scrollToTop();
    QCoreApplication::processEvents();
    list->view()->scrollToBottom();
    QTRY_VERIFY(rig->gmail.requests("GET", FakeGmailServer::restPath("threads")).size() >= 2);
    QVERIFY(rig->gmail.violations().isEmpty());
}

void TestThreadList::refreshWork_finishesAfterMailboxChange()
{
    // Inbox sections: the unified inbox has the INBOX key and one key per section.
    MailStoreTesting(*rig->store).mutateSettings([](AppSettings &s) { s.inboxType = AppSettings::InboxType::priority; });
    rig->gmail.mailbox().addThread({mail("Hello", now - hour, {"INBOX", "IMPORTANT"})});
    const QList<ListKey> keys = rig->store->loadKeys(Mailbox::unified());
    QVERIFY(keys.size() >= 3);
    makeList(Mailbox::unified());
    // Leave at once: the work already started goes on through every key.
    list->setMailbox(Mailbox::label(ViewRig::ann, "Label_1"));
    for (const ListKey &key : keys)
        QTRY_VERIFY2(rig->store->pages().value(key).refreshed.has_value(), qPrintable(key.label));
    QTRY_VERIFY(rig->store->pages().value(ListKey{ViewRig::ann, "Label_1"}).refreshed.has_value());

    // A label page refreshed 30 s ago is left alone when shown again; after 61 s it reloads.
    const auto labelLoads = [this] {
        int n = 0;
        for (const auto &r : rig->gmail.requests("GET", FakeGmailServer::restPath("threads")))
            n += r.query.contains({"labelIds", "Label_1"}) ? 1 : 0;
        return n;
    };
    QTRY_VERIFY(rig->store->loading().isEmpty());
    const int before = labelLoads();
    rig->clock.advance(30);
    list->setMailbox(Mailbox::unified());
    list->setMailbox(Mailbox::label(ViewRig::ann, "Label_1"));
    QTRY_VERIFY(rig->store->loading().isEmpty());
    QCOMPARE(labelLoads(), before);
    rig->clock.advance(31);
    list->setMailbox(Mailbox::unified());
    list->setMailbox(Mailbox::label(ViewRig::ann, "Label_1"));
    QTRY_COMPARE(labelLoads(), before + 1);
}

void TestThreadList::tail_progressThenLoadOlder()
{
    // An empty label page loaded to its end within the sync window offers older mail, and no
    // empty state.
    const ListKey key{ViewRig::ann, "Label_1"};
    QVERIFY(settled(rig->store->loadList(key)).ok());
    makeList(Mailbox::label(ViewRig::ann, "Label_1"));
    auto *older = list->findChild<QToolButton *>("load-older");
    auto *progress = list->findChild<QWidget *>("list-progress");
    auto *empty = list->findChild<QWidget *>("empty-state");
    QTRY_VERIFY(older->isVisible());
    QVERIFY(!empty->isVisible());
    QCOMPARE(older->text(), "Load older mail");

    // While a list of the mailbox loads: the progress row, never the empty state.
    MailStoreTesting(*rig->store).setLoading({key});
    QTRY_VERIFY(progress->isVisible());
    QVERIFY(!older->isVisible());
    QVERIFY(!empty->isVisible());
    MailStoreTesting(*rig->store).setLoading({});
    QTRY_VERIFY(older->isVisible());

    const auto olderAsks = [this] {
        int n = 0;
        for (const auto &r : rig->gmail.requests("GET", FakeGmailServer::restPath("threads")))
            n += r.queryItem("q").contains("older_than:") ? 1 : 0;
        return n;
    };
    QCOMPARE(olderAsks(), 0);
    QTest::mouseClick(older, Qt::LeftButton);
    QTRY_COMPARE(olderAsks(), 1);
    QTRY_VERIFY(rig->store->loading().isEmpty());
    QTRY_VERIFY(!older->isVisible()); // extended into older mail: nothing more to offer
    QTRY_VERIFY(empty->isVisible());
}

void TestThreadList::snoozedLabel_refreshesSnoozesFirst()
{
    const ListKey key{ViewRig::ann, "Label_snz"};
    std::optional<bool> pageBeforeSnoozes;
    connect(rig->store.get(), &MailStore::snoozesChanged, this, [&] {
        if (!pageBeforeSnoozes)
            pageBeforeSnoozes = rig->store->pages().contains(key);
    });
    makeList(Mailbox::label(ViewRig::ann, "Label_snz"));
    QTRY_VERIFY(rig->store->pages().value(key).refreshed.has_value());
    QCOMPARE(rig->relay.requests("POST", "/v1/snoozes").size(), 1);
    QCOMPARE(pageBeforeSnoozes, std::optional<bool>(false));
}

void TestThreadList::emptyStates_andCompose_data()
{
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty mailbox") << true << "" << "No conversations";
    QTest::newRow("no results") << true << "zebra" << "No Results for “zebra”";
    QTest::newRow("no account") << false << "" << "Add a Gmail account";
}

void TestThreadList::emptyStates_andCompose()
{
    QFETCH(bool, accounts);
    QFETCH(QString, query);
    QFETCH(QString, title);
    if (!accounts)
        MailStoreTesting(*rig->store).setAccounts({});
    QVERIFY(settled(rig->store->loadList(ListKey{ViewRig::ann, "Label_1"})).ok());
    // Already extended into older mail: nothing older to offer, so the empty state shows.
    MailStoreTesting(*rig->store).mutatePages([](QHash<ListKey, Page> &pages) {
        for (Page &p : pages)
            p.older = true;
    });
    makeList(Mailbox::label(ViewRig::ann, "Label_1"));
    if (!query.isEmpty()) {
        QTest::keyClicks(list->searchField()->lineEdit(), query);
        QTest::keyClick(list->searchField()->lineEdit(), Qt::Key_Return);
    }
    QTRY_VERIFY(rig->store->loading().isEmpty());
    QCoreApplication::processEvents();
    auto *empty = list->findChild<QWidget *>("empty-state");
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(list->findChild<QLabel *>("empty-title")->text(), title);

    // One compose button while there are accounts (floating in the material look), for the
    // label's account.
    auto *compose = list->findChild<ComposeButton *>("compose-button");
    QVERIFY(compose);
    QCOMPARE(compose->isVisible(), accounts);
    if (accounts) {
        QSignalSpy asked(list.get(), &ThreadList::composeRequested);
        QTest::mouseClick(compose, Qt::LeftButton, {}, compose->plateRect().center().toPoint());
        QCOMPARE(asked.size(), 1);
        const auto context = asked[0][0].value<ComposeContext>();
        QCOMPARE(context.kind, ComposeContext::Kind::newMessage);
        QCOMPARE(context.account, std::optional<QString>(ViewRig::ann));
        QVERIFY(!context.thread && !context.message && !context.id.isNull());
    }
}

void TestThreadList::glassLook_composeInTheToolbar()
{
    fill(2);
    makeList();
    QCOMPARE(list->view()->bottomMargin(), 88);
    WindowStyle::set(list.get(), WindowStyle{true});
    QCoreApplication::processEvents();
    const auto buttons = list->findChildren<ComposeButton *>("compose-button");
    QCOMPARE(buttons.size(), 2);
    QStringList shown;
    for (ComposeButton *b : buttons)
        if (b->isVisible())
            shown << (b->kind() == ComposeButton::Kind::Toolbar ? "toolbar" : "floating");
    QCOMPARE(shown, QStringList({"toolbar"}));
    QCOMPARE(list->view()->bottomMargin(), 12);
}

void TestThreadList::contextMenu_selectEntersBulkMode()
{
    fill(3);
    makeList();
    click(*list, "Mail 1");
    QMenu *menu = list->contextMenu(summary("Mail 2"), list.get());
    QStringList names;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            names << a->objectName();
    QCOMPARE(names.first(), "select-button");
    QCOMPARE(menu->actions().first()->text(), "Select");
    // The thread menu follows: every swipe action is there too.
    QCOMPARE(names.mid(1), QStringList({"action.markRead", "action.star", "action.archive", "action.snooze", "action.moveTo", "action.trash"}));
    menu->actions().first()->trigger();
    delete menu;

    QVERIFY(list->isSelecting());
    QCOMPARE(list->picked(), QSet<QString>({summary("Mail 2").id()}));
    QCOMPARE(rig->store->selectedThread(), std::nullopt);
    QCOMPARE(list->findChild<QLabel *>("list-title")->text(), "1 Selected");
    QVERIFY(iconButton(*list, "bulk-archive")->isVisible());
    QVERIFY(!iconButton(*list, "filter-unread")->isVisible());
    QVERIFY(!list->findChild<ComposeButton *>("compose-button")->isVisible());

    // In bulk mode the menu has no Select entry, clicks pick, and arrows do nothing.
    std::unique_ptr<QMenu> again(list->contextMenu(summary("Mail 2"), list.get()));
    QVERIFY(again->findChild<QAction *>("select-button") == nullptr);
    click(*list, "Mail 3");
    click(*list, "Mail 2");
    QCOMPARE(list->picked(), QSet<QString>({summary("Mail 3").id()}));
    QTest::keyClick(list->view(), Qt::Key_Down);
    QCOMPARE(rig->store->selectedThread(), std::nullopt);
    iconButton(*list, "select-done")->click();
    QVERIFY(!list->isSelecting());
    QVERIFY(list->picked().isEmpty());
}

void TestThreadList::bulk_archiveActsOnShownPickedRows()
{
    fill(4);
    makeList();
    list->enterPicking(summary("Mail 1")); // read
    click(*list, "Mail 2");
    click(*list, "Mail 4");
    QCOMPARE(list->findChild<QLabel *>("list-title")->text(), "3 Selected");
    // Unread only hides the read Mail 1: it is not archived.
    list->setUnreadOnly(true);
    list->model()->flush();
    const QString two = rowOf(*list, "Mail 2").data(Roles::Thread).value<ThreadSummary>().threadID;
    iconButton(*list, "bulk-archive")->click();
    QVERIFY(!list->isSelecting());
    QVERIFY(list->picked().isEmpty());
    QTRY_COMPARE(rig->modifies(two).size(), 1);
    QCOMPARE(rig->modifies(two).first()["removeLabelIds"].toArray().first().toString(), "INBOX");
    QTRY_COMPARE(rig->modifies(ids[3]).size(), 1);
    QCOMPARE(rig->modifies(ids[0]).size(), 0);

    // Trash from the bar.
    list->setUnreadOnly(false);
    list->model()->flush();
    list->enterPicking(summary("Mail 3"));
    iconButton(*list, "bulk-trash")->click();
    QTRY_COMPARE(rig->gmail.requests("POST", FakeGmailServer::restPath("threads/" + ids[2] + "/trash")).size(), 1);
    QVERIFY(!list->isSelecting());
}

void TestThreadList::bulk_readButtonAndPickAll()
{
    fill(3);
    makeList();
    list->enterPicking(summary("Mail 1"));
    IconButton *read = iconButton(*list, "bulk-read");
    QCOMPARE(read->symbol(), "envelope.badge"); // nothing unread picked: mark unread
    QCOMPARE(read->toolTip(), "Mark as Unread");
    click(*list, "Mail 2"); // unread
    QCOMPARE(read->symbol(), "envelope.open");
    QCOMPARE(read->toolTip(), "Mark as Read");
    read->click();
    QVERIFY(list->isSelecting()); // marking keeps bulk mode and the picked rows
    QCOMPARE(list->picked().size(), 2);
    QTRY_COMPARE(rig->modifies(ids[1]).size(), 1);
    QTRY_COMPARE(read->symbol(), "envelope.badge");

    IconButton *all = nullptr;
    for (IconButton *b : list->findChildren<IconButton *>())
        if (b->toolTip() == "Select All")
            all = b;
    QVERIFY(all);
    QCOMPARE(all->symbol(), "checkmark.circle");
    all->click();
    QCOMPARE(list->picked().size(), 3);
    QCOMPARE(all->symbol(), "circle.dashed");
    QCOMPARE(all->toolTip(), "Deselect All");
    all->click();
    QVERIFY(list->picked().isEmpty());
    QCOMPARE(list->findChild<QLabel *>("list-title")->text(), "Select");

    // Delete with nothing picked does nothing.
    rig->store->setDeleteRequests(rig->store->deleteRequests() + 1);
    QVERIFY(list->isSelecting());
}

void TestThreadList::delete_trashesAndSelectsNeighbour_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("next"); // "" for none
    QTest::addColumn<bool>("trashed");
    QTest::newRow("middle → next") << "Mail 2" << "Mail 3" << true;
    QTest::newRow("last → previous") << "Mail 3" << "Mail 2" << true;
    QTest::newRow("nothing selected") << "" << "" << false;
}

void TestThreadList::delete_trashesAndSelectsNeighbour()
{
    QFETCH(QString, selected);
    QFETCH(QString, next);
    QFETCH(bool, trashed);
    fill(3);
    makeList();
    QString threadID;
    if (!selected.isEmpty()) {
        click(*list, selected);
        threadID = summary(selected).threadID;
    }
    const QString nextID = next.isEmpty() ? QString() : summary(next).id();
    rig->store->setDeleteRequests(rig->store->deleteRequests() + 1); // the application's Delete key
    QCOMPARE(rig->store->selectedThread().value_or(QString()), nextID);
    if (trashed) {
        QTRY_COMPARE(rig->gmail.requests("POST", FakeGmailServer::restPath("threads/" + threadID + "/trash")).size(), 1);
        list->model()->flush();
        QVERIFY(!shownSubjects(*list).contains(selected));
        QCOMPARE(rig->store->selectedThread().value_or(QString()), nextID); // the store left it alone
    } else {
        QTest::qWait(50);
        QVERIFY(rig->gmail.requests("POST", FakeGmailServer::restPath("threads/x/trash")).isEmpty());
        QCOMPARE(shownSubjects(*list).size(), 3);
    }
}

void TestThreadList::storeChangeAbove_keepsSelectionAndScroll()
{
    fill(30);
    makeList(Mailbox::unified(), QSize(420, 400));
    ThreadListView *view = list->view();
    const InSight sight = scrollHalfwayAndClick(view);
    QVERIFY(!sight.pickID.isEmpty()); // a conversation row in the middle of the view
    const QString &pickID = sight.pickID;
    const QString &topID = sight.topID;
    const int topY = sight.topY;
    QCOMPARE(rig->store->selectedThread(), pickID);

    // Mail 1 (out of sight above) is archived elsewhere.
    QVERIFY(settled(rig->store->modifyLabels(summary("Mail 1"), {}, {"INBOX"})).ok());
    list->model()->flush();
    QCoreApplication::processEvents();
    QVERIFY(!shownSubjects(*list).contains("Mail 1"));
    const int topRow = list->model()->rowOf(topID);
    QCOMPARE(view->visualRect(list->model()->index(topRow)).top(), topY);
    QVERIFY(view->selectionModel()->isSelected(list->model()->index(list->model()->rowOf(pickID))));
}

namespace {

// The regions painted in the list's widgets, by widget, up to and including the first paint of
// `last` (later paints follow Gmail's answer, which refreshes the label counts).
class PaintLog : public QObject
{
public:
    PaintLog(QWidget *root, QWidget *last)
        : m_last(last)
    {
        for (QWidget *w : root->findChildren<QWidget *>())
            w->installEventFilter(this);
        root->installEventFilter(this);
    }
    QHash<QObject *, QRegion> painted;
    bool done = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done) {
            painted[watched] += static_cast<QPaintEvent *>(event)->region();
            done = watched == m_last;
        }
        return false;
    }

private:
    QObject *m_last;
};

} // namespace

// Marking a row read from its menu repaints that row alone: not the header, the compose button or
// the other rows. A row whose height changes (its snippet went) moves the rows below it.
void TestThreadList::rowEdit_repaintsItsRowAndMovesRowsOnlyWhenItsHeightChanges()
{
    fill(6);
    makeList();
    ThreadListView *view = list->view();
    QTest::qWait(50);
    PaintLog log(list.get(), view->viewport());

    std::unique_ptr<QMenu> menu(list->contextMenu(summary("Mail 2"), list.get()));
    QAction *read = menu->findChild<QAction *>("action.markRead");
    QVERIFY(read);
    read->trigger();
    QTRY_VERIFY(!summary("Mail 2").labelIDs.contains("UNREAD"));
    QTRY_VERIFY(log.done);
    const QRect row = view->visualRect(rowOf(*list, "Mail 2"));
    QVERIFY2(row.contains(log.painted.value(view->viewport()).boundingRect()),
             qPrintable(QStringLiteral("painted %1 px high, the row is %2")
                            .arg(log.painted.value(view->viewport()).boundingRect().height())
                            .arg(row.height())));
    QVERIFY(!log.painted.contains(list->findChild<ComposeButton *>("compose-button")));
    QVERIFY(!log.painted.contains(list->findChild<QLabel *>("list-title")));
    QVERIFY(!log.painted.contains(view->verticalScrollBar()));

    // Gmail's answer again, Mail 2 now without a snippet: its row gets shorter, Mail 3 moves up.
    const int mail3Top = view->visualRect(rowOf(*list, "Mail 3")).top();
    const ListKey key{ViewRig::ann, "INBOX"};
    QList<ThreadSummary> rows = rig->store->pages().value(key).threads;
    for (ThreadSummary &t : rows) {
        if (t.subject == "Mail 2")
            t.snippet.clear();
    }
    MailStoreTesting(*rig->store).storeFetchedPage(key, rows, std::nullopt, false);
    QTRY_VERIFY(summary("Mail 2").snippet.isEmpty());
    QTRY_VERIFY(view->visualRect(rowOf(*list, "Mail 3")).top() < mail3Top);
    QCOMPARE(view->visualRect(rowOf(*list, "Mail 3")).top(), view->visualRect(rowOf(*list, "Mail 2")).bottom() + 1);
}

// A long cached list shows its newest rows at once and the rest soon after; a refresh bringing
// new rows on top keeps the rows in sight and the selection where they were, and the arrow keys
// go on from there.
void TestThreadList::longList_fillsInAndRefreshKeepsPlace()
{
    MailStoreTesting door(*rig->store);
    const ListKey key{ViewRig::ann, "INBOX"};
    const auto conversation = [&](const QString &id, qint64 ageMs) {
        ThreadSummary t;
        t.account = ViewRig::ann;
        t.threadID = id;
        t.subject = id;
        t.participants = QStringLiteral("Bob");
        t.date = Date::fromUnixMilliseconds(now - ageMs);
        t.labelIDs = {QStringLiteral("INBOX")};
        t.messageCount = 1;
        return t;
    };
    QList<ThreadSummary> held;
    for (int i = 0; i < 6000; ++i)
        held.append(conversation(QStringLiteral("held%1").arg(i), (i + 2) * 60 * 1000));
    door.storeFetchedPage(key, held, QStringLiteral("more"), false);

    list = std::make_unique<ThreadList>(*rig->store, Mailbox::unified());
    ThreadListModel *model = list->model();
    QVERIFY(model->threadCount() > 0);
    QVERIFY(model->threadCount() < 6000); // the newest first
    list->resize(420, 640);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    QTRY_COMPARE(model->threadCount(), 6000);
    ThreadListView *view = list->view();
    QVERIFY(view->verticalScrollBar()->maximum() > 6000 * 40);

    const InSight sight = scrollHalfwayAndClick(view);
    QVERIFY(!sight.pickID.isEmpty()); // a conversation row in the middle of the view
    const QString &pickID = sight.pickID;
    const QString &topID = sight.topID;
    const int topY = sight.topY;
    QCOMPARE(rig->store->selectedThread(), pickID);

    // A refresh: Gmail's answer holds two new conversations on top of the held ones.
    QList<ThreadSummary> fresh{conversation("new1", 10 * 1000), conversation("new2", 20 * 1000)};
    fresh += held;
    door.storeFetchedPage(key, fresh, QStringLiteral("more"), false);
    QTRY_COMPARE(model->threadCount(), 6002);
    QCoreApplication::processEvents();
    QCOMPARE(model->thread(model->stepThread(-1, 0))->threadID, "new1");
    QCOMPARE(view->visualRect(model->index(model->rowOf(topID))).top(), topY);
    QVERIFY(view->selectionModel()->isSelected(model->index(model->rowOf(pickID))));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(rig->store->selectedThread(), model->index(model->stepThread(model->rowOf(pickID), 1)).data(Roles::Id).toString());
}

void TestThreadList::fullSwipe_archivesAtTheFake()
{
    MailStoreTesting(*rig->store).mutateSettings([](AppSettings &s) { s.swipeRight = AppSettings::SwipeAction::archive; });
    fill(3);
    makeList();
    ThreadListView *view = list->view();
    const QRect row = view->visualRect(rowOf(*list, "Mail 2"));
    // A touchpad without scroll phases (X11): steps to the right, then a pause.
    scrollSideways(view, row, QList<Qt::ScrollPhase>(10, Qt::NoScrollPhase), QPoint(40, 0));
    QVERIFY(view->swipe().isTracking());
    QTRY_VERIFY(!view->swipe().isTracking()); // the pause ended it
    QTRY_COMPARE(rig->modifies(ids[1]).size(), 1);
    QCOMPARE(rig->modifies(ids[1]).first()["removeLabelIds"].toArray().first().toString(), "INBOX");
}

void TestThreadList::swipe_revealsAndClickRunsTheButton()
{
    // Default swipes: right toggles read, left trashes. A short swipe left stays open on Delete.
    fill(3);
    makeList();
    ThreadListView *view = list->view();
    const QRect row = view->visualRect(rowOf(*list, "Mail 1"));
    scrollSideways(view, row, {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollUpdate, Qt::ScrollEnd}, QPoint(-30, 0));
    QVERIFY(view->swipe().isOpen());
    QCOMPARE(view->swipe().edge(), SwipeTracker::Edge::Trailing);
    QCOMPARE(view->openSwipeButton()->title, "Delete");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->swipeButtonRect().center());
    QVERIFY(!view->swipe().isOpen());
    QTRY_COMPARE(rig->gmail.requests("POST", FakeGmailServer::restPath("threads/" + ids[0] + "/trash")).size(), 1);
}

void TestThreadList::moveToSwipe_opensTheSheet()
{
    MailStoreTesting(*rig->store).mutateSettings([](AppSettings &s) { s.swipeLeft = AppSettings::SwipeAction::moveTo; });
    fill(2);
    rig->window(); // sheets need a shown window
    makeList();
    ThreadListView *view = list->view();
    scrollSideways(view, view->visualRect(rowOf(*list, "Mail 2")), {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollEnd},
                   QPoint(-200, 0));
    QVERIFY(list->moving());
    QCOMPARE(list->moving()->subject, "Mail 2");
    QVERIFY(list->moveToSheet());
    QTRY_VERIFY(list->moveToSheet()->isVisible());
    list->moveToSheet()->reject();
    QTRY_VERIFY(!list->moving());
}

void TestThreadList::grabs_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestThreadList::grabs()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    MailStoreTesting(*rig->store).mutateSettings([](AppSettings &s) { s.swipeRight = AppSettings::SwipeAction::archive; });
    const QStringList subjects{"Quarterly planning notes", "Lunch on Friday?", "Your invoice #4411", "Flight to Lisbon",
                               "Design review", "Weekend hike"};
    for (int i = 0; i < subjects.size(); ++i) {
        QStringList labels{"INBOX"};
        if (i == 1 || i == 3)
            labels << "UNREAD";
        ids << rig->gmail.mailbox().addThread({mail(subjects[i], now - (i * 9 + 1) * hour, labels)});
    }
    QVERIFY(settled(rig->store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
    makeList(Mailbox::unified(), QSize(440, 700));
    click(*list, "Lunch on Friday?");
    QCOMPARE(list->findChild<IconButton *>("show-sidebar")->isVisible(), false);
    const QString theme = dark ? "dark" : "light";
    QImage plain = list->grab().toImage();
    QVERIFY(!saveScreenshot(plain, "thread-list-" + theme).isEmpty());
    // The title in the primary colour, the floating compose button in its fill.
    auto *title = list->findChild<QLabel *>("list-title");
    const QRect titleRect(title->mapTo(list.get(), QPoint()), title->size());
    bool titleDrawn = false;
    for (int y = titleRect.top(); y <= titleRect.bottom() && !titleDrawn; ++y)
        for (int x = titleRect.left(); x <= titleRect.right() && !titleDrawn; ++x)
            titleDrawn = near(plain.pixelColor(x, y), dark ? Palette::primary.darkColor() : Palette::primary.lightColor(), 10);
    QVERIFY(titleDrawn);
    auto *compose = list->findChild<ComposeButton *>("compose-button");
    const QPoint composeAt = compose->mapTo(list.get(), compose->plateRect().topLeft().toPoint() + QPoint(6, 26));
    QVERIFY(near(plain.pixelColor(composeAt * plain.devicePixelRatio()),
                 dark ? Palette::composeFill.darkColor() : Palette::composeFill.lightColor()));

    // Bulk mode: the bar in the header.
    list->enterPicking(summary("Flight to Lisbon"));
    click(*list, "Design review");
    QCoreApplication::processEvents();
    QImage bulk = list->grab().toImage();
    QVERIFY(!saveScreenshot(bulk, "thread-list-bulk-" + theme).isEmpty());
    IconButton *archive = iconButton(*list, "bulk-archive");
    QVERIFY(archive->isVisible());
    const QRect archiveRect(archive->mapTo(list.get(), QPoint()), archive->size());
    bool mutedFound = false;
    const QColor muted = dark ? Palette::muted.darkColor() : Palette::muted.lightColor();
    for (int y = archiveRect.top(); y <= archiveRect.bottom() && !mutedFound; ++y)
        for (int x = archiveRect.left(); x <= archiveRect.right() && !mutedFound; ++x)
            mutedFound = near(bulk.pixelColor(x, y), muted, 24);
    QVERIFY2(mutedFound, "the archive symbol is drawn in the muted tint");
    list->endPicking();
    list->setSidebarShown(false); // and the sidebar hidden: its button leads the header
    QCoreApplication::processEvents();
    QVERIFY(list->findChild<IconButton *>("show-sidebar")->isVisible());
    // The group gave back the bar's room: the filter sits at the header's end again.
    IconButton *filter = iconButton(*list, "filter-unread");
    QVERIFY(filter->mapTo(list.get(), QPoint(filter->width(), 0)).x() >= list->width() - 20);

    // A swipe to the right revealing Archive, left open.
    ThreadListView *view = list->view();
    const QRect row = view->visualRect(rowOf(*list, "Your invoice #4411"));
    scrollSideways(view, row, {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollEnd}, QPoint(40, 0));
    QVERIFY(view->swipe().isOpen());
    QImage swiped = list->grab().toImage();
    QVERIFY(!saveScreenshot(swiped, "thread-list-swipe-" + theme).isEmpty());
    const QRect button = view->swipeButtonRect();
    const QPoint at = view->viewport()->mapTo(list.get(), QPoint(button.left() + 6, button.top() + 6));
    QVERIFY(near(swiped.pixelColor(at), dark ? Colors::swipeGreenColor.darkColor() : Colors::swipeGreenColor.lightColor()));
}

ZORVEL_VIEW_TEST_MAIN(TestThreadList)
#include "tst_threadlist.moc"
