#pragma once

#include <QWidget>

class MailStore;
class QLabel;

// The main window's content until the root window replaces it: the application's name, the
// store's error message, and the tracker that makes this window MainWindow::current().
class PlaceholderContent : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderContent(MailStore &store, QWidget *parent = nullptr);

private:
    void updateError();

    MailStore &m_store;
    QLabel *m_error;
};
