#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Test hook behind a debug option: reads key sequences from standard input, one a line in Qt's
// portable text ("Ctrl+Q"), and presses each in the focused widget of the active window, as the
// keyboard would; "settings-window: Ctrl+W" activates the shown window of that object name and
// presses it there (a headless compositor activates no window, and a window manager may keep a new
// one from taking the focus). Tests drive the client this way on window systems that take no keys from
// other programs (a Wayland compositor). Each key prints "key <sequence> pressed in <window>".
class StdinKeys : public QObject
{
    Q_OBJECT
public:
    static inline const QString argument = QStringLiteral("--debug-keys-from-stdin");

    explicit StdinKeys(QObject *parent = nullptr);

private:
    void readInput();
    void press(const QString &line);

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
};
