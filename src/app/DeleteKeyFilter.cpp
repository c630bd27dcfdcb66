/*
 * Turns a plain Backspace or Delete press into a delete request on the store. The event filter
 * picks out key presses sent to widgets, checks the key, then the window state. A true result ends
 * the event's delivery; a refused press goes on to the widget, so text fields still get to edit
 * with it.
 */
#include "DeleteKeyFilter.h"

#include "gmail/GmailLog.h"
#include "store/MailStore.h"
#include "ui/MainWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace

DeleteKeyFilter::DeleteKeyFilter(MailStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{ }

bool DeleteKeyFilter::isDeleteKey(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Backspace && event.key() != Qt::Key_Delete)
        return false;
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & held);
}

bool DeleteKeyFilter::handleDeleteKey()
{
    QWidget *active = QApplication::activeWindow();
    if (!active || active != MainWindow::current())
        return false;
    if (m_mailShown && !m_mailShown())
        return false;
    // An open menu can leave the main window active, so the first check does not cover it.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    // With no focus widget the casts get null and yield null, so the press still counts.
    if (isTextField(active->focusWidget()))
        return false;
    qCInfo(lcKeys) << "delete key → trash";
    // A count, not a flag: going from 4 to 5 and then to 6 keeps two presses distinct.
    m_store.setDeleteRequests(m_store.deleteRequests() + 1);
    return true;
}

bool DeleteKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The press reaches the filter once per receiver (window, then widgets); only a widget's copy
    // is judged, so one press counts once.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isDeleteKey(*static_cast<QKeyEvent *>(event)))
        return handleDeleteKey();
    return QObject::eventFilter(watched, event);
}
