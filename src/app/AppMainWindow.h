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

    // The window and its menus; its content follows with setContent(), so that the window's own
    // resources can be made while the content is built.
    AppMainWindow(MailStore &store, MasterStore &master);
    // Takes ownership of `content`.
    AppMainWindow(MailStore &store, MasterStore &master, QWidget *content);

    // Once; takes ownership of `content` and puts it behind the gate.
    void setContent(QWidget *content);
    AppGate *gate() const { return m_gate; }

signals:
    void settingsRequested();
    void updateCheckRequested();

private:
    void addCommands();

    MailStore &m_store;
    MasterStore &m_master;
    AppGate *m_gate = nullptr;
    QAction *m_compose = nullptr;
};
