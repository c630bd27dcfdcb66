/*
 * Builds a top-level window, even when given a parent, around the account deletion section.
 */
#include "SettingsWindow.h"

#include "settings/DeleteAccountSection.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(MailStore &store, MasterStore &master, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    Q_UNUSED(store);
    // StdinKeys looks up shown windows by this name.
    setObjectName(QStringLiteral("settings-window"));
    setWindowTitle(tr("Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(new DeleteAccountSection(master, this));
    layout->addStretch();
    resize(560, 420);
}
