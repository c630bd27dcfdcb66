#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

// Benchmark hook behind a debug option: a scripted start. As soon as the main content appears it
// shows All Inboxes (as Ctrl+1 does); it prints, with the time since process start, when the
// conversation list first paints rows and when it has painted the whole list (with the peak memory
// at each moment), then opens the list's first conversation and prints when that message's web view has loaded. Steps on the way
// are printed as they pass.
class StartupProbe : public QObject
{
    Q_OBJECT
public:
    static inline const QString argument = QStringLiteral("--debug-startup-probe");

    // Watches every widget of the application until the message has loaded.
    explicit StartupProbe(QObject *parent = nullptr);
    ~StartupProbe() override;

    // Prints a step of the start ("startup: <step> after N ms"), so a slow start shows where.
    void mark(const char *step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private Q_SLOTS:
    void messageLoaded(bool ok);

private:
    void listPainted(QObject *view, int rows);

    bool m_contentSeen = false;
    bool m_listSeen = false;
    bool m_webSeen = false;
    QPointer<QObject> m_paintedView;
    int m_paintedRows = 0;
    bool m_paintPrinted = false;
    bool m_awaitWhole = false;
};
