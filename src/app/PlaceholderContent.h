#pragma once

#include <QWidget>

class MailStore;
class QLabel;

// The main window's content until the root window replaces it: the application's name, the
// store's error message, the tracker that makes this window MainWindow::current(), and the root
// window's start task (the first refresh of every account, when there is one).
class PlaceholderContent : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderContent(MailStore &store, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateError();

    MailStore &m_store;
    QLabel *m_error;
    bool m_started = false;
};
