#pragma once

#include "viewmodels/GateModel.h"

#include <QPointer>
#include <QWidget>

class GoogleSignIn;
class MailStore;
class MasterStore;
class PushButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;
class SignInAddressBox;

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
    // Whether the wrapped content is on show: mail commands act only then.
    bool showsContent() const;
    // The browser sign-in whose address the screens show when no browser could open it.
    void setGoogleSignIn(GoogleSignIn *signIn);

signals:
    void contentShownChanged(bool shown);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *frame(const QString &name, const QString &title, QWidget *content);
    PushButton *googleButton(const QString &text, int kind, QWidget *parent);
    QWidget *welcomeContent();
    QWidget *pickContent();
    QWidget *codeContent();
    QWidget *legalLinks();
    // The page of `screen`, made the first time it is shown: a signed-in start shows none of the
    // sign-in screens.
    QWidget *page(GateModel::Screen screen);
    QWidget *madeOnce(QWidget *&page, const QString &name, const QString &title, QWidget *(AppGate::*content)());
    void showScreen();
    void updateMessage();
    void updateBusy();
    void updateAddress();
    void rebuildAccounts();
    void applyAppearance();

    GateModel m_model;
    QStackedLayout *m_stack;
    QWidget *m_content;
    QWidget *m_loading;
    QWidget *m_welcome = nullptr;
    QWidget *m_pick = nullptr;
    QWidget *m_code = nullptr;
    QVBoxLayout *m_accounts = nullptr;
    QLineEdit *m_codeField = nullptr;
    QLabel *m_codePrompt = nullptr;
    PushButton *m_verify = nullptr;
    PushButton *m_signInAgain = nullptr;
    QList<QLabel *> m_messages;
    QList<QProgressBar *> m_progress;
    QList<PushButton *> m_cancels;
    QList<SignInAddressBox *> m_addressBoxes;
    QList<QPointer<QAbstractButton>> m_buttons;
    QPointer<GoogleSignIn> m_signIn;
};
