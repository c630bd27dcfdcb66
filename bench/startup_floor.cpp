// The floor of the start-up benchmark: a bare Widgets window with a three-pane splitter and a list
// of plain rows, the least any client showing that many rows can do. It prints, as the client's
// start-up probe does, when the list first paints rows. Built a second time with a web view
// (ZORVEL_FLOOR_WEB): once the list has painted, the view loads the HTML file named after the row
// count and prints when it has loaded.
//   startup_floor ROWS
//   startup_floor_web ROWS HTML-FILE
#include "app/ProcessUptime.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QSplitter>
#include <QStringListModel>
#include <QTimer>

#ifdef ZORVEL_FLOOR_WEB
#include <QWebEngineView>
#endif

#include <cstdio>
#include <functional>

namespace {

void print(const char *what)
{
    std::printf("startup: %s after %.1f ms\n", what, processUptimeMs());
    std::fflush(stdout);
}

// Calls `then` once, first thing after the first paint of `viewport`, as the client's probe does.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *viewport, std::function<void()> then) : m_then(std::move(then)) { viewport->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            QCoreApplication::postEvent(this, new QEvent(paintedEvent), Qt::HighEventPriority);
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != paintedEvent)
            return QObject::event(event);
        std::exchange(m_then, {})();
        return true;
    }

private:
    static constexpr QEvent::Type paintedEvent = QEvent::Type(QEvent::User + 1);
    std::function<void()> m_then;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    print("application made");
    const QStringList args = app.arguments();
    const int rows = args.value(1).toInt();
    if (rows <= 0) {
        std::fprintf(stderr, "usage: %s ROWS [HTML-FILE]\n", argv[0]);
        return 2;
    }

    QStringList lines;
    lines.reserve(rows);
    for (int i = 0; i < rows; ++i)
        lines.append(QStringLiteral("Conversation %1").arg(i));
    QStringListModel model(lines);

    QMainWindow window;
    auto *splitter = new QSplitter(&window);
    auto *sidebar = new QWidget(splitter);
    auto *list = new QListView(splitter);
    list->setModel(&model);
    auto *reading = new QWidget(splitter);
    splitter->setSizes({ 240, 400, 800 });
    window.setCentralWidget(splitter);
    window.resize(1440, 900); // the client's first size

    const QString htmlFile = args.value(2);
    FirstPaint painted(list->viewport(), [&] {
        std::printf("startup: list painted after %.1f ms, %d rows, peak %ld kB\n", processUptimeMs(), rows, processPeakKb());
        std::fflush(stdout);
#ifdef ZORVEL_FLOOR_WEB
        QFile f(htmlFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "startup_floor_web: cannot read %s\n", qPrintable(htmlFile));
            return;
        }
        auto *view = new QWebEngineView(reading);
        QObject::connect(view, &QWebEngineView::loadFinished, view, [](bool) { print("message loaded"); },
                         Qt::SingleShotConnection);
        view->setHtml(QString::fromUtf8(f.readAll()));
        view->resize(reading->size());
        view->show();
#else
        Q_UNUSED(reading);
#endif
    });
    Q_UNUSED(sidebar);
    window.show();
    QTimer::singleShot(0, [] { print("loop started"); });
    return app.exec();
}
