#pragma once

#include <QWidget>

class MailStore;
class MasterStore;
class SettingsNavigation;
class SettingsView;

// The settings window: the settings canvas behind one page stack whose root is SettingsView.
// Every page pushed onto it takes the window's look (13 px text, 44 px rows, the canvas colour).
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    SettingsWindow(MailStore &store, MasterStore &master, QWidget *parent = nullptr);

    SettingsNavigation *navigation() const { return m_navigation; }
    SettingsView *root() const { return m_root; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Over the main window's centre when it is on screen, else the screen's; inside the screen.
    void placeOverMainWindow();

    SettingsView *m_root;
    SettingsNavigation *m_navigation;
    bool m_placed = false;
};
