#pragma once

#include <QWidget>

class MailStore;
class MasterStore;

// The settings window; until the settings screens arrive it holds the own-account deletion alone.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    SettingsWindow(MailStore &store, MasterStore &master, QWidget *parent = nullptr);
};
