#include "AppMainWindow.h"

#include "AppGate.h"
#include "store/MailStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>

AppMainWindow::AppMainWindow(MailStore &store, MasterStore &master)
    : QMainWindow(nullptr)
    , m_store(store)
    , m_master(master)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(tr("Zorvel Mail"));
    // Closing destroys it, so MainWindow::current() empties with it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(defaultSize);
    addCommands();
}

AppMainWindow::AppMainWindow(MailStore &store, MasterStore &master, QWidget *content)
    : AppMainWindow(store, master)
{
    setContent(content);
}

void AppMainWindow::setContent(QWidget *content)
{
    Q_ASSERT(!m_gate);
    m_gate = new AppGate(m_store, m_master, content, this);
    setCentralWidget(m_gate);
    m_compose->setEnabled(m_gate->showsContent());
    connect(m_gate, &AppGate::contentShownChanged, m_compose, &QAction::setEnabled);
}

void AppMainWindow::addCommands()
{
    QMenu *app = menuBar()->addMenu(tr("&Zorvel Mail"));
    app->setObjectName(QStringLiteral("app-menu"));
    QAction *updates = app->addAction(tr("Check for Updates…"));
    updates->setObjectName(QStringLiteral("check-for-updates"));
    connect(updates, &QAction::triggered, this, &AppMainWindow::updateCheckRequested);
    QAction *settings = app->addAction(tr("Settings…"));
    settings->setObjectName(QStringLiteral("open-settings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, &AppMainWindow::settingsRequested);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("file-menu"));
    m_compose = file->addAction(tr("New Message"));
    m_compose->setObjectName(QStringLiteral("new-message"));
    m_compose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // Behind the gate nothing acts on mail: the hidden content would still answer the request.
    m_compose->setEnabled(false);
    connect(m_compose, &QAction::triggered, this, [this] {
        if (m_gate && m_gate->showsContent())
            m_store.setComposeRequested(true);
    });

    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"));
    quit->setObjectName(QStringLiteral("quit"));
    // Spelled out: the key bindings of some platform themes have no Quit.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // From every window of the application, the settings window included.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    // The same clean end as SIGTERM: the event loop returns and main() unwinds.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
