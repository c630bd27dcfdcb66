// The sidebar as a user drives it: rows clicked where they are drawn select mailboxes, the
// chevron only opens the labels, the top bar and account buttons reach their callbacks, label
// icon colours, and a grab in both themes.
#include "../ui/ViewRig.h"
#include "support/MailStoreTesting.h"
#include "ui/IconButton.h"
#include "ui/Palette.h"
#include "viewmodels/MailboxListModel.h"
#include "window/Sidebar.h"
#include "window/SidebarAccountButton.h"
#include "window/SidebarRowDelegate.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QListView>
#include <QSignalSpy>
#include <QToolTip>

namespace {

// The type tells system labels from the user's own, and the unread count defaults to zero. A
// colour is not a parameter: init() sets it on the two labels that need one.
MailLabel sideLabel(const QString &id, const QString &name, const QString &type = "user", qint64 unread = 0)
{
    MailLabel l;
    l.id = id;
    l.name = name;
    l.type = type;
    l.unread = unread;
    return l;
}

} // namespace

// Each test gets a new rig and a shown sidebar from init(). It finds rows by id through rectOf(),
// sends real mouse or key events to the list's viewport or view, and then reads the outcome from
// the store, the model or the accessibility tree.
class TestSidebar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clicksSelectMailboxes();
    void chevronOnlyToggles();
    void chevronToolTips();
    void selectedRowIsReportedSelected();
    void buttons();
    void iconColors();
    void grab_data();
    void grab();

private:
    QRect rectOf(const QString &id) const;
    // The sidebar works on the rig's store, so it is declared after the rig and is destroyed
    // before it.
    std::unique_ptr<ViewRig> rig;
    std::unique_ptr<Sidebar> sidebar;
};

void TestSidebar::init()
{
    QApplication::setPalette(testPalette(false));
    // Three user labels cover the icon colours: this one has a valid hex value, Receipts has the
    // word "red", and Work has none. This one is also nested under Work by its name and has unread
    // mail.
    MailLabel red = sideLabel("Label_2", "Work/Clients", "user", 3);
    red.colorHex = "#FF0000";
    MailLabel bad = sideLabel("Label_3", "Receipts");
    bad.colorHex = "red";
    rig = std::make_unique<ViewRig>(
        QList<MailLabel> { sideLabel("INBOX", "INBOX", "system", 12), sideLabel("SENT", "SENT", "system"),
            sideLabel("Label_1", "Work", "user"), red, bad, sideLabel("Label_9", "Zorvelmail Snoozed") });
    // The sidebar must be on screen before a test asks for row rectangles, because these come from
    // the view's layout.
    sidebar = std::make_unique<Sidebar>(*rig->store);
    sidebar->resize(240, 700);
    sidebar->show();
    QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
}

void TestSidebar::cleanup()
{
    // The sidebar goes first, while the store it refers to still exists.
    sidebar.reset();
    rig.reset();
}

// Gives the row's place in viewport coordinates, or an invalid rectangle when the model has no row
// with this id, which is how the tests see that a label is folded away. Rows move when an account
// opens or closes, so ask again after each toggle. A label's id joins the account and the label id
// with a line break.
QRect TestSidebar::rectOf(const QString &id) const
{
    const int row = sidebar->model()->rowOf(id);
    return row < 0 ? QRect() : sidebar->view()->visualRect(sidebar->model()->index(row));
}

void TestSidebar::clicksSelectMailboxes()
{
    QWidget *viewport = sidebar->view()->viewport();
    const QRect header = rectOf("account:" + ViewRig::ann);
    QVERIFY(header.isValid());
    // 40 pixels left of the centre is clear of the chevron, so the click means the account itself
    // and selects its inbox.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, header.center() - QPoint(40, 0));
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label(ViewRig::ann, "INBOX"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rectOf("folder:TRASH").center());
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::folder("TRASH"));
    // A heading is not a mailbox: clicking it has to leave the Trash selection of the click
    // before.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rectOf("heading:folders").center());
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::folder("TRASH"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rectOf("unified").center());
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::unified());
    // The store changes at once, but the row's flag may follow later, hence the wait. Row 0 is All
    // Inboxes.
    QTRY_VERIFY(sidebar->model()->row(0).selected);
}

void TestSidebar::chevronOnlyToggles()
{
    // With All Inboxes selected first, a chevron click that also counted as a click on the header
    // would show as a change to the account's inbox.
    rig->store->setSelectedMailbox(Mailbox::unified());
    QWidget *viewport = sidebar->view()->viewport();
    const QRect header = rectOf("account:" + ViewRig::ann);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, SidebarRowDelegate::chevronRect(header).center());
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::unified());
    QVERIFY(sidebar->model()->isExpanded(ViewRig::ann));
    // The label has a row only while its account is open, so its rectangle is fetched after the
    // toggle.
    const QRect clients = rectOf("label:" + ViewRig::ann + "\nLabel_2");
    QVERIFY(clients.isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, clients.center());
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label(ViewRig::ann, "Label_2"));
    QTest::mouseClick(
        viewport, Qt::LeftButton, {}, SidebarRowDelegate::chevronRect(rectOf("account:" + ViewRig::ann)).center());
    // Closing the account removes the label's row although that label is the selected mailbox.
    QVERIFY(!sidebar->model()->isExpanded(ViewRig::ann));
    QVERIFY(!rectOf("label:" + ViewRig::ann + "\nLabel_2").isValid());
}

void TestSidebar::chevronToolTips()
{
    QWidget *viewport = sidebar->view()->viewport();
    // Sends the help event straight to the viewport, so no pointer has to hover and no delay
    // passes. The event needs the position twice: in the viewport to find the row, and on the
    // screen to place the tip. An empty result means that no tip is showing.
    const auto tipAt = [&](const QPoint &pos) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QPoint chevron = SidebarRowDelegate::chevronRect(rectOf("account:" + ViewRig::ann)).center();
    QCOMPARE(tipAt(chevron), "Show labels");
    QTest::mouseClick(viewport, Qt::LeftButton, {}, chevron);
    QVERIFY(sidebar->model()->isExpanded(ViewRig::ann));
    QCOMPARE(tipAt(chevron), "Hide labels");
    // Elsewhere on the header the row's own tip shows: the address it may elide.
    QCOMPARE(tipAt(rectOf("account:" + ViewRig::ann).center() - QPoint(40, 0)), ViewRig::ann);
    // A tool tip belongs to the application, not to this sidebar, so it is dismissed before the
    // next test.
    QToolTip::hideText();
}

void TestSidebar::selectedRowIsReportedSelected()
{
    QListView *view = sidebar->view();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list && list->tableInterface());
    // Reads the selection as assistive technology gets it: the name of each cell in column 0 whose
    // accessible state is selected. The model's own flag is not consulted, so a view that fails to
    // pass it on is noticed.
    const auto selectedRows = [&] {
        QStringList out;
        for (int i = 0; i < sidebar->model()->rowCount(); ++i) {
            QAccessibleInterface *cell = list->tableInterface()->cellAt(i, 0);
            if (cell && cell->state().selected)
                out << cell->text(QAccessible::Name);
        }
        return out;
    };
    rig->store->setSelectedMailbox(Mailbox::unified());
    QTRY_COMPARE(selectedRows(), QStringList{"All Inboxes"});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rectOf("folder:TRASH").center());
    QTRY_COMPARE(selectedRows(), QStringList{"Trash"});
    // Arrow keys move the keyboard focus over the rows; only Return chooses one.
    view->setFocus();
    // The keyboard focus is put on All Inboxes while Trash remains the mailbox, so the two differ.
    // Down then reaches the account row.
    view->setCurrentIndex(sidebar->model()->index(sidebar->model()->rowOf("unified")));
    QTest::keyClick(view, Qt::Key_Down);
    // Compared without waiting: moving the focus must change neither the reported selection nor
    // the store.
    QCOMPARE(selectedRows(), QStringList{"Trash"});
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::folder("TRASH"));
    // Return acts on the focused row, the account, and so selects its inbox.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(rig->store->selectedMailbox(), Mailbox::label(ViewRig::ann, "INBOX"));
    QTRY_COMPARE(selectedRows(), QStringList{ViewRig::ann});
    // No mailbox at all: no row is reported selected.
    rig->store->setSelectedMailbox(std::nullopt);
    QTRY_COMPARE(selectedRows(), QStringList{});
}

void TestSidebar::buttons()
{
    int settingsOpened = 0;
    // Settings are reached through a callback, the other two buttons through signals. All three
    // counts are compared after all the clicks, so a button that also set off another one's action
    // would give 2.
    sidebar->setOpenSettings([&] { ++settingsOpened; });
    QSignalSpy toggled(sidebar.get(), &Sidebar::toggleSidebar);
    QSignalSpy accounts(sidebar.get(), &Sidebar::showAccounts);
    auto *gear = sidebar->findChild<IconButton *>("settings-button");
    auto *hide = sidebar->findChild<IconButton *>("hide-sidebar-button");
    QVERIFY(gear && hide);
    QCOMPARE(hide->toolTip(), "Hide Sidebar (Ctrl+Alt+S)");
    QCOMPARE(gear->toolTip(), "Settings");
    QTest::mouseClick(gear, Qt::LeftButton);
    QTest::mouseClick(hide, Qt::LeftButton);
    SidebarAccountButton *account = sidebar->accountButton();
    QCOMPARE(account->objectName(), "account-button");
    QCOMPARE(account->name(), "Ann");
    QCOMPARE(account->status(), "1 account · synced");
    QTest::mouseClick(account, Qt::LeftButton);
    QCOMPARE(settingsOpened, 1);
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(accounts.size(), 1);
    // Without accounts the button shows a plus sign and the application's name. The change is
    // awaited on the initial, and the name is read right after it.
    MailStoreTesting(*rig->store).setAccounts({});
    QTRY_COMPARE(account->initial(), "+");
    QCOMPARE(account->name(), "Zorvel Mail");
}

void TestSidebar::iconColors()
{
    // The label rows exist only while the account is open; otherwise rowOf() would find none of
    // them.
    sidebar->model()->toggleExpanded(ViewRig::ann);
    MailboxListModel *m = sidebar->model();
    const auto colorOf = [&](const QString &id) { return SidebarRowDelegate::ownIconColor(m->index(m->rowOf(id))); };
    // Row 1 is the account, below All Inboxes, and its colour is what labels without a usable
    // colour fall back to.
    const QColor accountColor = m->row(1).accountColor;
    QCOMPARE(colorOf("label:" + ViewRig::ann + "\nLabel_2"), QColor(Qt::red));
    // "red" is a colour name that QColor would accept, yet the label gets the account's colour: a
    // name does not count as a label colour.
    QCOMPARE(colorOf("label:" + ViewRig::ann + "\nLabel_3"), accountColor);
    QCOMPARE(colorOf("label:" + ViewRig::ann + "\nLabel_1"), accountColor);
    QVERIFY(!colorOf("folder:SENT").isValid()); // folders take the row's tint
}

void TestSidebar::grab_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestSidebar::grab()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    rig->store->setSelectedMailbox(Mailbox::label(ViewRig::ann, "INBOX"));
    sidebar->model()->toggleExpanded(ViewRig::ann);
    QTRY_VERIFY(sidebar->model()->row(1).selected);
    // The root window paints the column's background; the grab stands in for it.
    QImage image(sidebar->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is filled before drawing. The render call paints
    // the children without the sidebar's own background.
    image.fill(Palette::sidebarBackground.resolve());
    sidebar->render(&image, {}, {}, QWidget::DrawChildren);
    saveScreenshot(image, QString("sidebar-%1").arg(dark ? "dark" : "light"));
    // The red label's icon shows red pixels in its row.
    const QRect clients = rectOf("label:" + ViewRig::ann + "\nLabel_2")
                              .translated(sidebar->view()->viewport()->mapTo(sidebar.get(), QPoint()));
    bool red = false;
    // Reads one line of pixels through the middle of the row, over its first 80 columns, and stops
    // at the first clear red. Pure red (255, 0, 0) passes; (200, 0, 0) does not, as red must be
    // above 200.
    for (int x = clients.left(); x < clients.left() + 80 && !red; ++x) {
        const QColor c = image.pixelColor(x, clients.center().y());
        red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
    }
    QVERIFY(red);
}

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
