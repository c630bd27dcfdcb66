#pragma once

#include <QMainWindow>

class MailStore;
class MasterStore;
class AppGate;

// The main window: 1440 x 900 by default, its content behind the start gate, and the menus with
// New Message (Ctrl+N, only while the gate shows the content), Settings… (Ctrl+,), Check for
// Updates… and Quit (Ctrl+Q).
class AppMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize defaultSize { 1440, 900 };

    // Takes ownership of `content`.
    AppMainWindow(MailStore &store, MasterStore &master, QWidget *content, QWidget *parent = nullptr);

    AppGate *gate() const { return m_gate; }

signals:
    void settingsRequested();
    void updateCheckRequested();

private:
    void addCommands(MailStore &store);

    AppGate *m_gate;
};
