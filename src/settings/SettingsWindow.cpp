#include "SettingsWindow.h"

#include "SettingsNavigation.h"
#include "SettingsView.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QPainter>
#include <QVBoxLayout>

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
}

void SettingsWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::canvas.resolve(this));
}
