#include "MainWindow.h"

#include <QEvent>

QPointer<QWidget> &MainWindow::reference()
{
    static QPointer<QWidget> window;
    return window;
}

QWidget *MainWindow::current()
{
    return reference().data();
}

void MainWindow::setCurrent(QWidget *window)
{
    reference() = window;
}

MainWindow::Tracker::Tracker(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("main-window-tracker"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

bool MainWindow::Tracker::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        track();
    return QWidget::event(event);
}

void MainWindow::Tracker::track()
{
    // A window counts once it is on screen: content built before it is placed has none yet.
    QWidget *w = window();
    if (w != this && w->isVisible())
        MainWindow::setCurrent(w);
}
