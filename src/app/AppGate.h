#pragma once

#include "viewmodels/GateModel.h"

#include <QPointer>
#include <QWidget>

class MailStore;
class MasterStore;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The main window's content behind the start gate: the wrapped content while the own account is
// signed in, else the welcome screen, the account picker or the code screen.
class AppGate : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of `content`.
    AppGate(MailStore &store, MasterStore &master, QWidget *content, QWidget *parent = nullptr);

    GateModel &model() { return m_model; }
    // The page on show: "gate-loading", "gate-welcome", "gate-pick-account", "gate-code" or the content.
    QWidget *currentPage() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *frame(const QString &name, const QString &title, QWidget *content);
    QPushButton *googleButton(const QString &text, QWidget *parent);
    QWidget *welcomeContent();
    QWidget *pickContent();
    QWidget *codeContent();
    QWidget *legalLinks();
    void showScreen();
    void updateMessage();
    void updateBusy();
    void rebuildAccounts();
    void applyAppearance();

    GateModel m_model;
    QStackedLayout *m_stack;
    QWidget *m_content;
    QWidget *m_loading;
    QWidget *m_welcome;
    QWidget *m_pick;
    QWidget *m_code;
    QVBoxLayout *m_accounts = nullptr;
    QLineEdit *m_codeField = nullptr;
    QLabel *m_codePrompt = nullptr;
    QPushButton *m_verify = nullptr;
    QList<QLabel *> m_messages;
    QList<QProgressBar *> m_progress;
    QList<QPointer<QPushButton>> m_buttons;
};
