#include "StartupProbe.h"

#include "ProcessUptime.h"
#include "model/Mailbox.h"
#include "store/MailStore.h"
#include "viewmodels/ThreadListModel.h"
#include "window/ThreadList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <utility>

namespace {

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString uptime()
{
    return QString::number(processUptimeMs(), 'f', 1);
}

ThreadList *threadListOf(QObject *view)
{
    for (QObject *o = view ? view->parent() : nullptr; o; o = o->parent()) {
        if (auto *list = qobject_cast<ThreadList *>(o))
            return list;
    }
    return nullptr;
}

// Posted to the probe while the list paints first, so it is handled after that paint.
QEvent::Type listPaintedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

StartupProbe::StartupProbe(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

StartupProbe::~StartupProbe()
{
    qApp->removeEventFilter(this);
}

void StartupProbe::mark(const char *step)
{
    print(QStringLiteral("startup: %1 after %2 ms").arg(QLatin1String(step), uptime()));
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_contentSeen && event->type() == QEvent::Show && watched->objectName() == QLatin1String("main-content")) {
        // The gate has let the user in; nothing is selected at start.
        m_contentSeen = true;
        mark("content shown");
        MailStore &store = MailStore::shared();
        if (!store.selectedMailbox())
            store.setSelectedMailbox(Mailbox::unified());
    } else if (!m_listSeen && event->type() == QEvent::Paint) {
        auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
        if (view && view->viewport() == watched && view->objectName() == QLatin1String("thread-list-view")
            && view->model() && view->model()->rowCount() > 0) {
            m_listSeen = true;
            m_paintedView = view;
            m_paintedRows = view->model()->rowCount();
            // After this paint and its flush, not before it; first in the queue, so work the
            // paint left for later (the rest of a long list) is not counted as painting.
            QCoreApplication::postEvent(this, new QEvent(listPaintedEvent()), Qt::HighEventPriority);
        }
    } else if (m_awaitWhole && event->type() == QEvent::Paint && m_paintedView
               && watched == static_cast<QAbstractItemView *>(m_paintedView.data())->viewport()) {
        // A long list fills in after its first rows: memory is read again once it is whole.
        const ThreadList *list = threadListOf(m_paintedView);
        if (list && !list->model()->filling()) {
            m_awaitWhole = false;
            m_paintedRows = list->model()->rowCount();
            QCoreApplication::postEvent(this, new QEvent(listPaintedEvent()), Qt::HighEventPriority);
        }
    } else if (!m_webSeen && event->type() == QEvent::Show && watched->inherits("QWebEngineView")) {
        // By class name: the probe stays out of the web engine's headers.
        m_webSeen = true;
        connect(watched, SIGNAL(loadFinished(bool)), this, SLOT(messageLoaded(bool)), Qt::SingleShotConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool StartupProbe::event(QEvent *event)
{
    if (event->type() != listPaintedEvent())
        return QObject::event(event);
    listPainted(m_paintedView, m_paintedRows);
    return true;
}

void StartupProbe::listPainted(QObject *view, int rows)
{
    // The peak so far is read here, at the paint: read from outside it would count the message
    // this probe opens next.
    ThreadList *list = threadListOf(view);
    if (!std::exchange(m_paintPrinted, true))
        print(QStringLiteral("startup: list painted after %1 ms, %2 rows, peak %3 kB").arg(uptime()).arg(rows).arg(processPeakKb()));
    if (list && list->model()->filling()) {
        m_awaitWhole = true; // the message opens once the whole list has painted
        return;
    }
    print(QStringLiteral("startup: list whole after %1 ms, %2 rows, peak %3 kB").arg(uptime()).arg(rows).arg(processPeakKb()));
    if (!list)
        return;
    if (const ThreadSummary *first = list->model()->thread(list->model()->stepThread(-1, 0)))
        list->toggleOrSelect(*first);
}

void StartupProbe::messageLoaded(bool ok)
{
    print(QStringLiteral("startup: message loaded after %1 ms%2").arg(uptime(), ok ? QString() : QStringLiteral(", with errors")));
    qApp->removeEventFilter(this);
}
