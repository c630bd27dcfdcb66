// The application-wide Delete key, delivered through the real event loop to real widgets.
#include "app/DeleteKeyFilter.h"
#include "ui/MainWindow.h"
#include "ui/ViewRig.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Checks which presses of Backspace and Delete raise the store's deleteRequests() count and which
// pass through. A KeyRig registers its window through a tracker, installs the filter on qApp and
// focuses the list; its destructor takes the filter off again, so one test's filter does not see
// the next test's keys. Most tests then move the focus, open a sheet, activate another window or
// delete the main window, and expect a count of zero. The last test needs no rig and moves a
// tracker between two windows to watch MainWindow::current().
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A tracked main window holding a list and a search field, with the filter installed.
struct KeyRig : ViewRig
{
    std::unique_ptr<QWidget> main;
    QListWidget *list = nullptr;
    QLineEdit *search = nullptr;
    QPlainTextEdit *text = nullptr;
    // Takes the store from the ViewRig base, which is built before the members of this struct.
    DeleteKeyFilter filter { *store };

    KeyRig()
    {
        main = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(main.get());
        search = new QLineEdit(main.get());
        text = new QPlainTextEdit(main.get());
        list = new QListWidget(main.get());
        list->addItems({ QStringLiteral("one"), QStringLiteral("two") });
        layout->addWidget(search);
        layout->addWidget(text);
        layout->addWidget(list);
        // Owned by the window as its child, so it goes when the window goes.
        new MainWindow::Tracker(main.get());
        qApp->installEventFilter(&filter);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        list->setFocus();
    }
    // Runs before the members are destroyed, so events sent while main is torn down no longer
    // reach the filter.
    ~KeyRig() { qApp->removeEventFilter(&filter); }

    // The key as the platform delivers it: to the focus window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // With no focus widget the key goes to the active window, since keyClick needs a widget to
        // send to.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, key, modifiers);
    }
};

} // namespace

class TestDeleteKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAndModifiers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("counted");
        const QList<QPair<const char *, Qt::KeyboardModifiers>> held { { "shift", Qt::ShiftModifier },
            { "ctrl", Qt::ControlModifier }, { "alt", Qt::AltModifier }, { "meta", Qt::MetaModifier },
            { "ctrl+shift", Qt::ControlModifier | Qt::ShiftModifier } };
        // Two keys with a plain, a keypad and five modifier rows make 14 rows; the other key below
        // makes 15.
        for (const auto &[name, key] :
            { std::pair { "backspace", Qt::Key_Backspace }, std::pair { "delete", Qt::Key_Delete } }) {
            QTest::addRow("%s", name) << int(key) << Qt::KeyboardModifiers() << 1;
            // The keypad flag only tells where the key sits, so the press still counts, unlike one
            // with a held modifier.
            QTest::addRow("%s keypad", name) << int(key) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
            for (const auto &[modName, mods] : held)
                QTest::addRow("%s %s", name, modName) << int(key) << mods << 0;
        }
        QTest::newRow("another key") << int(Qt::Key_D) << Qt::KeyboardModifiers() << 0;
    }
    void keysAndModifiers()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, counted);
        KeyRig rig;
        QCOMPARE(rig.store->deleteRequests(), 0);
        rig.press(Qt::Key(key), modifiers);
        QCOMPARE(rig.store->deleteRequests(), counted);
        // With counted at 1 the total goes 0, 1, 2; with counted at 0 it stays 0. A click is a
        // press and a release, so a filter that counted both would already fail at the first
        // check.
        rig.press(Qt::Key(key), modifiers);
        QCOMPARE(rig.store->deleteRequests(), 2 * counted); // each press counts once
    }

    void textFieldFocused_editsTheText_data()
    {
        QTest::addColumn<bool>("lineEdit");
        QTest::newRow("search field") << true;
        QTest::newRow("text view") << false;
    }
    void textFieldFocused_editsTheText()
    {
        QFETCH(bool, lineEdit);
        KeyRig rig;
        // The two field types are unrelated pointers to the conditional operator, so one is cast
        // to the common base.
        QWidget *field = lineEdit ? static_cast<QWidget *>(rig.search) : rig.text;
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        rig.press(Qt::Key_Backspace);
        QCOMPARE(rig.store->deleteRequests(), 0);
        // Three letters less one Backspace leave "ab", so the key was not only left uncounted but
        // reached the field.
        QCOMPARE(lineEdit ? rig.search->text() : rig.text->toPlainText(), QStringLiteral("ab"));
    }

    void sheetOpen_passesThrough()
    {
        KeyRig rig;
        QDialog sheet(rig.main.get());
        // Window modality blocks the sheet's parent, here the tracked main window, while the sheet
        // is open.
        sheet.setWindowModality(Qt::WindowModal);
        QVERIFY(opened(sheet));
        rig.press(Qt::Key_Delete);
        QCOMPARE(rig.store->deleteRequests(), 0);
    }

    void otherWindowActive_passesThrough()
    {
        KeyRig rig;
        QWidget settings;
        settings.show();
        settings.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QTest::keyClick(&settings, Qt::Key_Backspace);
        QCOMPARE(rig.store->deleteRequests(), 0);
    }

    // Closing and releasing the main window empties the tracker; the key then passes through.
    void closedMainWindow_emptiesTrackerAndKeyPasses()
    {
        KeyRig rig;
        QCOMPARE(MainWindow::current(), rig.main.get());
        // Deletes the tracker with the window. The rig's list, search and text pointers are
        // dangling from here on.
        rig.main.reset();
        QCOMPARE(MainWindow::current(), nullptr);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTest::keyClick(&other, Qt::Key_Delete);
        QCOMPARE(rig.store->deleteRequests(), 0);
    }

    void trackerMovedToNewWindow_replacesCurrent()
    {
        QWidget first;
        auto *tracker = new MainWindow::Tracker(&first);
        first.show();
        QCOMPARE(MainWindow::current(), &first);
        QWidget second;
        second.show();
        tracker->setParent(&second);
        // Giving a widget a new parent hides it, so it has to be shown again.
        tracker->show();
        QCOMPARE(MainWindow::current(), &second);
        tracker->setParent(nullptr); // leaving a window changes nothing
        QCOMPARE(MainWindow::current(), &second);
        // Without a parent no window deletes the tracker, so the test does.
        delete tracker;
    }
};

ZORVEL_VIEW_TEST_MAIN(TestDeleteKey)
#include "tst_deletekey.moc"
