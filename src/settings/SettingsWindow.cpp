/*
 * Fills a top-level window with one SettingsNavigation whose root page is a SettingsView, and
 * paints the canvas behind it. The first show that comes from the program, not from the window
 * system, also centres the window over the main window; later shows leave its position alone.
 */
#include "SettingsWindow.h"

#include "SettingsNavigation.h"
#include "SettingsView.h"
#include "ui/Fonts.h"
#include "ui/MainWindow.h"
#include "ui/Palette.h"

#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

// m_root must stay declared before m_navigation: members are initialized in declaration order, and
// the navigation takes the finished root page.
SettingsWindow::SettingsWindow(MailStore &store, MasterStore &master, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_root(new SettingsView(store, master))
    , m_navigation(new SettingsNavigation(m_root, this))
{
    setObjectName(QStringLiteral("settings-window"));
    setWindowTitle(tr("Settings"));
    setFont(Fonts::system(13));
    setMinimumSize(560, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigation);
    resize(620, 720);
    // Ctrl+W closes the window, as in every desktop application.
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setObjectName(QStringLiteral("settings-close"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    // Before the window is mapped, once: later the user's own placement stands.
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        placeOverMainWindow();
    }
    QWidget::showEvent(event);
}

void SettingsWindow::placeOverMainWindow()
{
    const QWidget *main = MainWindow::current();
    const bool overMain = main && main != this && main->isVisible();
    QScreen *screen = overMain ? main->screen() : this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QPoint centre = overMain ? main->frameGeometry().center() : available.center();
    // Before mapping, the frame may not include the window system's decorations yet; expandedTo
    // makes sure it is at least as large as the window's content.
    QRect frame(QPoint(0, 0), frameGeometry().size().expandedTo(size()));
    frame.moveCenter(centre);
    // Keep the title bar reachable: never past the screen's top or left edge.
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    // Left and top come last so that they win when the window is larger than the screen: 720 px on
    // a 600 px screen is first moved to top -120 by the bottom limit, then back to 0.
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    move(frame.topLeft());
}

void SettingsWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::canvas.resolve(this));
}
