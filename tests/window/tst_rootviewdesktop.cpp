// ctest-labels: xvfb
// ctest-timeout: 180
// The main window on an X server under a real window manager (openbox): it is minimized and
// restored through the window manager (xdotool asks it, as a task bar would) after a conversation
// with a web view was opened, and the injected clock stands for the time in the background.
#include "../ui/ViewRig.h"
#include "compose/ComposeView.h"
#include "kit/TaskHelpers.h"
#include "kit/WebTestMain.h"
#include "model/Mailbox.h"
#include "reading/MessageView.h"
#include "reading/ReadingPane.h"
#include "viewmodels/RootViewModel.h"
#include "window/RootView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestRootViewDesktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { QSettings().clear(); }
    void backgroundReset_data();
    void backgroundReset();

private:
    // Runs xdotool with `command` on the window; false when it fails.
    bool xdotool(const QString &command, QWidget *window);

    QTemporaryDir m_scratch;
    QProcess m_windowManager;
};

void TestRootViewDesktop::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    for (const char *tool : { "openbox", "xdotool" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/deps.sh installs it)").arg(QLatin1String(tool))));
    }
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    // openbox runs its start-up command once it manages the screen.
    const QString ready = m_scratch.filePath(QStringLiteral("ready"));
    m_windowManager.start(QStringLiteral("openbox"),
        { QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready });
    QVERIFY(m_windowManager.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    RootView::setComposeFactory([](MailStore &mail, const ComposeContext &context, QWidget *parent) -> QDialog * {
        return new ComposeView(mail, context, parent);
    });
}

void TestRootViewDesktop::cleanupTestCase()
{
    if (m_windowManager.state() == QProcess::NotRunning)
        return;
    m_windowManager.terminate();
    if (!m_windowManager.waitForFinished(3000))
        m_windowManager.kill();
}

bool TestRootViewDesktop::xdotool(const QString &command, QWidget *window)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), { command, QString::number(window->winId()) });
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestRootViewDesktop::backgroundReset_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("composed"); // a compose window was opened and closed before
    QTest::addColumn<bool>("reset");
    QTest::newRow("599 s") << 599.0 << false << false;
    QTest::newRow("600 s") << 600.0 << false << true;
    QTest::newRow("600 s, compose window closed before") << 600.0 << true << true;
}

// Minimized for `seconds` and restored through the window manager: the selection resets after
// 600 s, also when a compose window was open and closed before. The conversation's web view is
// shown first, because Qt replaces the window's native window when the first one appears. (While
// a window-modal compose window is open, openbox minimizes neither window; that rule is tested
// offscreen.)
void TestRootViewDesktop::backgroundReset()
{
    QFETCH(double, seconds);
    QFETCH(bool, composed);
    QFETCH(bool, reset);
    ViewRig rig;
    rig.gmail.mailbox().setNow(rig.clock.now().toDateTime());
    const ThreadSummary thread = rig.thread({ QStringLiteral("INBOX") });
    QVERIFY(settled(rig.store->loadList(ListKey { ViewRig::ann, QStringLiteral("INBOX") })).ok());
    const Mailbox inbox = Mailbox::label(ViewRig::ann, QStringLiteral("INBOX"));
    rig.store->setSelectedMailbox(inbox);

    QMainWindow window;
    auto *root = new RootView(*rig.store);
    window.setCentralWidget(root);
    window.resize(1200, 760);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    rig.store->setSelectedThread(thread.id());
    auto *pane = qobject_cast<ReadingPane *>(root->readingContent());
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->cards().isEmpty() && pane->cards().first()->webView(), 10000);
    QTest::qWait(200);

    if (composed) {
        root->model()->requestCompose(ComposeContext {});
        QPointer<QDialog> dialog = root->composeDialog();
        QTRY_VERIFY(dialog && dialog->isVisible());
        dialog->findChild<QAbstractButton *>(QStringLiteral("compose-cancel"))->click();
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QVERIFY(!root->model()->compose());
        QTRY_VERIFY(QGuiApplication::applicationState() == Qt::ApplicationActive);
    }

    QVERIFY(xdotool(QStringLiteral("windowminimize"), &window));
    QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::applicationState() != Qt::ApplicationActive, 5000);
    rig.clock.advance(seconds);
    QVERIFY(xdotool(QStringLiteral("windowactivate"), &window));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::applicationState() == Qt::ApplicationActive, 5000);
    QTest::qWait(100);

    QCOMPARE(rig.store->selectedMailbox(), reset ? Mailbox::unified() : inbox);
    QCOMPARE(rig.store->selectedThread().has_value(), !reset);
}

int main(int argc, char **argv)
{
    return runWebTest<TestRootViewDesktop, QApplication>(argc, argv, true);
}

#include "tst_rootviewdesktop.moc"
