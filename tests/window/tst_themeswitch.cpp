// Screens that follow a theme switch made while they are shown: after light → dark each looks as
// if it had been built dark, and after going back to light as it did at first. The placeholders'
// colours and the thread menu's symbols are checked where they are drawn.
#include "../settings/SettingsRig.h"
#include "settings/AccountsSheet.h"
#include "settings/SettingsWindow.h"
#include "ui/MoveToSheet.h"
#include "ui/Palette.h"
#include "ui/PopUpButton.h"
#include "ui/SnoozeSheet.h"
#include "ui/ThreadMenu.h"
#include "viewmodels/Roles.h"
#include "viewmodels/ThreadListModel.h"
#include "window/RootView.h"
#include "window/ThreadList.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QAbstractButton>
#include <QComboBox>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

#include <list>

namespace {

// The largest difference in a single channel decides, and alpha is ignored. There is no default
// tolerance: pixel counts and grab comparisons each bring their own.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `rect` whose colour is within `tolerance` of `color`.
int pixelsNear(const QImage &image, const QRect &rect, const QColor &color, int tolerance = 24)
{
    int n = 0;
    // Parts of the rectangle outside the image are cut off, so a widget that reaches over the edge
    // is counted where it was grabbed. A rectangle wholly outside gives 0.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return n;
}

// Where two grabs of one screen differ noticeably.
QRect difference(const QImage &a, const QImage &b)
{
    // Grabs of different sizes cannot be compared pixel by pixel. The union of both areas is
    // returned, which is not empty and so counts as a difference.
    if (a.size() != b.size())
        return a.rect().united(b.rect());
    // Starts as a null rectangle and grows to enclose each differing pixel: (10, 5) and (30, 8)
    // give 21 x 4 at 10,5. It stays empty when the grabs match, which is what the callers test
    // for.
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y), 24))
                where |= QRect(x, y, 1, 1);
    return where;
}

QString describe(const QRect &r)
{
    return QStringLiteral("differs in %1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Handling one event can post others, such as a repaint after a palette change, so events are
// processed in five rounds with a pause of 20 ms each, at least 100 ms in all.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// All messages share one body text, since these tests look at the screens and not at what the mail
// says.
FakeMailbox::Message mail(const QString &from, const QString &subject, qint64 date, QStringList labels)
{
    FakeMailbox::Message m;
    m.labelIds = std::move(labels);
    m.internalDate = date;
    m.headers = {{"From", from}, {"To", "Ann <ann@example.com>"}, {"Subject", subject}};
    m.text = "Agenda: release status, support rota, open questions.";
    return m;
}

} // namespace

// The tests change the application's palette while a screen is shown and look at the pixels
// afterwards. build() makes a screen by name and hands it to the list that owns it, and
// grabShown() waits for it to come to rest before taking the picture. init() and cleanup() both
// return to the light palette and empty settings, so a test that stops while dark does not affect
// the next one.
class TestThemeSwitch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void screens_data();
    void screens();
    void placeholdersFollowTheTheme();
    void threadMenuSymbolsFollowTheTheme();
    void themePopUpChoosesThroughItsMenu();
    void controlsLookTheSameUnderAnyStyle_data();
    void controlsLookTheSameUnderAnyStyle();

private:
    // Builds the screen `name` on the rig, shown; returns what to grab.
    QWidget *build(const QString &name);
    // Grabs the screen that the member grabbed points to; the name serves the warning alone. So
    // grabbed has to be set before each call for another screen.
    QImage grabShown(const QString &name);

    // Declared before the screens so that it is destroyed after them: they refer to its store, and
    // the sheets are children of its window.
    std::unique_ptr<SettingsRig> rig;
    // Owns the screens built during a test. One test may build several, and they stay alive
    // together until cleanup().
    std::list<std::unique_ptr<QWidget>> built;
    // Points to a screen owned by the list above and does not own it.
    QWidget *grabbed = nullptr;
};

void TestThemeSwitch::init()
{
    QSettings().clear();
    QApplication::setPalette(testPalette(false));
    rig = std::make_unique<SettingsRig>(QList<MailLabel>{label("Label_1", "Projects"), label("Label_2", "Travel")});
    const qint64 now = rig->clock.now().unixMilliseconds();
    FakeMailbox &box = rig->gmail.mailbox();
    // The host's time is set from the rig's clock, which also dates the two messages 1 and 30
    // hours back.
    box.setNow(rig->clock.now().toDateTime());
    box.addThread({mail("Grace Hopper <grace@example.org>", "Quarterly plans", now - 3600 * 1000, {"INBOX", "UNREAD"})});
    box.addThread({mail("Lin Park <lin@northwind.example>", "Review moved", now - 30 * 3600 * 1000, {"INBOX"})});
    QVERIFY(settled(rig->store->loadList(ListKey{ViewRig::ann, "INBOX"})).ok());
}

void TestThemeSwitch::cleanup()
{
    // The screens go before the rig. A sheet deleted first leaves its parent's list of children;
    // if the parent window went first, it would delete the sheet, and the list would then delete
    // it again.
    built.clear();
    rig.reset();
    QApplication::setPalette(testPalette(false));
    QSettings().clear();
}

QWidget *TestThemeSwitch::build(const QString &name)
{
    // Takes ownership and returns the same pointer as a plain QWidget, which is why the main
    // window is cast back to its own type below.
    const auto keep = [this](QWidget *w) {
        built.emplace_back(w);
        return w;
    };
    if (name == QLatin1String("root-placeholders") || name == QLatin1String("root-list")) {
        // Without a mailbox the window shows its placeholders; with All Inboxes it shows the list.
        // std::optional wraps the mailbox so that both branches of the condition have one type.
        rig->store->setSelectedMailbox(name == QLatin1String("root-list") ? std::optional(Mailbox::unified())
                                                                           : std::nullopt);
        auto *root = static_cast<RootView *>(keep(new RootView(*rig->store)));
        root->resize(1200, 700);
        root->show();
        (void)QTest::qWaitForWindowExposed(root);
        // Checked for null, because the window may have no thread list while no mailbox is
        // selected.
        if (root->threadList())
            root->threadList()->model()->flush();
        return root;
    }
    if (name == QLatin1String("settings-root")) {
        auto *window = keep(new SettingsWindow(*rig->store, *rig->master));
        window->resize(620, 820);
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        return window;
    }
    // The sheets open over the rig's window. A name that matches none of the tests falls through
    // to the move-to sheet, so a misspelt name would quietly build that one.
    QWidget *parent = rig->window();
    QDialog *sheet = nullptr;
    if (name == QLatin1String("accounts-sheet"))
        sheet = new AccountsSheet(*rig->store, parent);
    else if (name == QLatin1String("snooze-sheet"))
        sheet = new SnoozeSheet(*rig->store, rig->thread({"INBOX"}), parent);
    else
        sheet = new MoveToSheet(*rig->store, rig->thread({"INBOX"}), parent);
    keep(sheet);
    opened(*sheet);
    return sheet;
}

QImage TestThemeSwitch::grabShown(const QString &name)
{
    // Loads in flight show in the sidebar's status line: wait for them to end.
    if (!QTest::qWaitFor([this] { return rig->store->loading().isEmpty(); }, 5000))
        qWarning("%s: still loading", qPrintable(name));
    // A load that does not end within 5 seconds leads to a warning and no failure; the picture is
    // still taken, and the caller's comparison decides.
    settle();
    return grabbed->grab().toImage();
}

void TestThemeSwitch::screens_data()
{
    QTest::addColumn<QString>("name");
    // The names are the ones build() tells apart; they also become part of the screenshot file
    // names.
    for (const char *name : {"root-placeholders", "root-list", "settings-root", "accounts-sheet", "snooze-sheet",
                             "move-to-sheet"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestThemeSwitch::screens()
{
    QFETCH(QString, name);
    // The screen is built light and stays the same object through both switches. The three
    // comparison pictures are its first look, its look after the switch to dark, and that of a
    // second copy built dark.
    grabbed = build(name);
    const QImage light = grabShown(name);
    QVERIFY(!saveScreenshot(light, QStringLiteral("theme-switch-%1-light").arg(name)).isEmpty());

    QApplication::setPalette(testPalette(true));
    const QImage switched = grabShown(name);
    QVERIFY(!saveScreenshot(switched, QStringLiteral("theme-switch-%1-dark").arg(name)).isEmpty());

    // The same screen built in the dark theme.
    QWidget *live = grabbed;
    // The first screen is hidden while the copy is shown and grabbed, so the two are not on screen
    // together. It is kept, not deleted, because it still has to go back to light.
    live->hide();
    grabbed = build(name);
    const QImage fresh = grabShown(name);
    grabbed->hide();
    // grabbed returns to the first screen, so the last grab shows the one that went through both
    // switches and not the copy.
    grabbed = live;
    live->show();
    // A part that took its colours once, when it was built, would still be light in the first
    // picture and dark in the second.
    QRect diff = difference(switched, fresh);
    QVERIFY2(diff.isEmpty(), qPrintable("light → dark " + describe(diff)));

    QApplication::setPalette(testPalette(false));
    // The way back is compared with the very first grab, so colours left over from the dark theme
    // show up here.
    diff = difference(grabShown(name), light);
    QVERIFY2(diff.isEmpty(), qPrintable("dark → light " + describe(diff)));
}

void TestThemeSwitch::placeholdersFollowTheTheme()
{
    // With no mailbox selected, both placeholders are shown: the one asking for a mailbox and the
    // one for a missing conversation.
    rig->store->setSelectedMailbox(std::nullopt);
    RootView root(*rig->store);
    root.resize(1200, 700);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // The third pass repeats the light theme on the same window, so the way back is tested as well
    // as the way to dark.
    for (const bool dark : {false, true, false}) {
        QApplication::setPalette(testPalette(dark));
        settle();
        const QColor muted = dark ? Palette::muted.darkColor() : Palette::muted.lightColor();
        const QImage image = root.grab().toImage();
        for (const char *name : {"select-mailbox", "no-conversation"}) {
            auto *title = root.findChild<QLabel *>(QString::fromLatin1(name) + "-title");
            auto *icon = root.findChild<QLabel *>(QString::fromLatin1(name) + "-icon");
            QVERIFY2(title && icon && title->isVisible(), name);
            // The palette entry shows that the label was given the new colour. The pixel count
            // below shows that it was drawn, and for the icon that is the one check made.
            QCOMPARE(title->palette().color(QPalette::WindowText), muted);
            for (QLabel *part : {title, icon}) {
                const QRect r(part->mapTo(&root, QPoint()), part->size());
                // The tolerance is 12 instead of the default 24, so a grey left from the other
                // theme is less likely to pass as this one.
                QVERIFY2(pixelsNear(image, r, muted, 12) > 20, name);
            }
        }
    }
}

void TestThemeSwitch::threadMenuSymbolsFollowTheTheme()
{
    rig->store->setSelectedMailbox(Mailbox::unified());
    QMenu menu(rig->window());
    ThreadMenu::fill(&menu, *rig->store, rig->thread({"INBOX", "UNREAD"}));
    // popup() returns at once, unlike exec(), so the menu stays open while the loop switches the
    // theme under it.
    menu.popup(rig->window()->mapToGlobal(QPoint(40, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    for (const bool dark : {false, true, false}) {
        QApplication::setPalette(testPalette(dark));
        settle();
        const QImage image = menu.grab().toImage();
        QVERIFY(!saveScreenshot(image, dark ? "thread-menu-switched-dark" : "thread-menu-switched-light").isEmpty());
        const QColor ink = dark ? Palette::primary.darkColor() : Palette::primary.lightColor();
        // Taken 3 pixels from the right edge at half height, away from the symbols, and used as
        // the menu's own colour.
        const QColor background = image.pixelColor(image.width() - 3, image.height() / 2);
        for (QAction *action : menu.actions()) {
            // Separators have no symbol, and the active entry is skipped because a highlighted
            // entry may be drawn in other colours.
            if (action->isSeparator() || action == menu.activeAction())
                continue;
            // The symbol sits in the leading part of the entry, before its title.
            const QRect entry = menu.actionGeometry(action);
            const QRect symbol(entry.left(), entry.top(), 30, entry.height());
            // Thin strokes are mostly blended with the background, so the tolerance is a wide 40
            // and 6 matching pixels are enough.
            QVERIFY2(pixelsNear(image, symbol, ink, 40) >= 6, qPrintable(action->objectName()));
            // Far from the menu's own colour: a symbol that stands out on it.
            int contrast = 0;
            // Keeps the strongest difference in lightness found in the symbol's area. On a menu of
            // lightness 245, a stroke at 40 gives 205 and passes; one at 150 gives 95 and fails
            // the limit of 120.
            for (int y = symbol.top(); y <= symbol.bottom(); ++y)
                for (int x = symbol.left(); x <= symbol.right(); ++x)
                    contrast = qMax(contrast, qAbs(image.pixelColor(x, y).lightness() - background.lightness()));
            QVERIFY2(contrast > 120, qPrintable(action->objectName() + ": " + QString::number(contrast)));
        }
    }
}

// The pop-up's list is a menu of the window's look: a click opens it with the current item
// checked, and choosing an item changes the setting as the combo box's own list did.
void TestThemeSwitch::themePopUpChoosesThroughItsMenu()
{
    QWidget *settings = build("settings-root");
    auto *theme = settings->findChild<PopUpButton *>("settings-theme");
    QVERIFY(theme);
    QCOMPARE(theme->currentText(), "System");
    QTest::mouseClick(theme, Qt::LeftButton);
    // The QPointer turns null when the menu is deleted, so waiting for it to be null below proves
    // that the menu was destroyed, not just hidden.
    QPointer<QMenu> menu = theme->popupMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QStringList titles;
    QStringList checked;
    for (QAction *a : menu->actions()) {
        titles << a->text();
        if (a->isChecked())
            checked << a->text();
    }
    QCOMPARE(titles, (QStringList{"System", "Light", "Dark"}));
    QCOMPARE(checked, QStringList{"System"});
    // Entry 2 is Dark, as the comparison of the titles has just confirmed. The click position is
    // in the menu's own coordinates.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(2)).center());
    QTRY_VERIFY(!menu);
    // The choice has to arrive in the store's settings as well as in the button's text.
    QCOMPARE(rig->store->settings().theme, AppSettings::Theme::dark);
    QCOMPARE(theme->currentText(), "Dark");
    // Escape closes the list without a choice.
    QTest::mouseClick(theme, Qt::LeftButton);
    // The first menu is gone by now, so the pointer is fetched again after the second click.
    menu = theme->popupMenu();
    QTRY_VERIFY(menu && menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    // Dark is the choice made before, so Escape has changed nothing.
    QCOMPARE(rig->store->settings().theme, AppSettings::Theme::dark);
}

void TestThemeSwitch::controlsLookTheSameUnderAnyStyle_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The sheets' and the settings' buttons and pop-ups are the window's own controls: the desktop
// style (here Fusion against Windows) changes nothing of them, and they carry no style icon.
void TestThemeSwitch::controlsLookTheSameUnderAnyStyle()
{
    QFETCH(bool, dark);
    QApplication::setPalette(testPalette(dark));
    // setStyle() does not take ownership, so the styles are held here for the whole test, longer
    // than any control uses them.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    std::unique_ptr<QStyle> windows(QStyleFactory::create("Windows"));
    QVERIFY(fusion && windows);
    // Collects the object names already compared. It spares repeated controls, and the list at the
    // end uses it to prove that the important ones were met at all.
    QStringList checked;
    const auto checkShown = [&](QWidget *screen) {
        QList<QWidget *> controls;
        // Buttons are chosen by class name, which includes subclasses of QPushButton and leaves
        // out other kinds of button. Combo boxes are added after them.
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>())
            if (b->inherits("QPushButton"))
                controls << b;
        for (QComboBox *c : screen->findChildren<QComboBox *>())
            controls << c;
        for (QWidget *c : controls) {
            // A hidden control is passed over without being recorded, so it is still compared if a
            // later call finds it visible.
            if (!c->isVisible() || checked.contains(c->objectName()))
                continue;
            checked << c->objectName();
            if (auto *b = qobject_cast<QAbstractButton *>(c))
                QVERIFY2(b->icon().isNull(), qPrintable(c->objectName()));
            c->setStyle(fusion.get());
            const QImage a = c->grab().toImage();
            c->setStyle(windows.get());
            const QImage b = c->grab().toImage();
            // The control goes back to the application's style before the result is checked. The
            // screens live until cleanup(), when both styles are already destroyed, so none may
            // keep pointing to one.
            c->setStyle(nullptr);
            const QRect diff = difference(a, b);
            QVERIFY2(diff.isEmpty(), qPrintable(c->objectName() + ": " + describe(diff)));
        }
    };
    for (const char *screen : {"snooze-sheet", "move-to-sheet", "accounts-sheet", "settings-root"}) {
        QWidget *w = build(QString::fromLatin1(screen));
        checkShown(w);
        // The snooze sheet is checked twice, because some of its controls appear only after the
        // pick button is clicked. The second call skips those already compared.
        if (QLatin1String(screen) == QLatin1String("snooze-sheet")) {
            // The pick button gives way to the picker and the Snooze until button.
            QTest::mouseClick(w->findChild<QAbstractButton *>("snooze-pick"), Qt::LeftButton);
            checkShown(w);
        }
        const QString theme = dark ? "dark" : "light";
        // For the snooze sheet this picture shows the state after the click, with the picker open.
        QVERIFY(!saveScreenshot(w->grab().toImage(), QStringLiteral("look-%1-%2").arg(screen, theme)).isEmpty());
    }
    // Without this check the test would also pass if a screen showed none of its controls, since
    // the loop would have nothing to compare.
    for (const char *name : {"cancel", "snooze-pick", "snooze-custom", "snooze-tomorrow", "accounts-done",
                             "settings-theme"})
        QVERIFY2(checked.contains(QString::fromLatin1(name)), name);
}

ZORVEL_VIEW_TEST_MAIN(TestThemeSwitch)
#include "tst_themeswitch.moc"
