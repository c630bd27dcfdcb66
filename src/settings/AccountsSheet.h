#pragma once

#include "model/MailAccount.h"
#include "ui/PushButton.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <optional>

class AccountListModel;
class AccountRow;
class MailStore;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SignInAddressBox;

// The sheet in which the user sees the Gmail accounts of this computer, adds one through the
// Google sign-in, signs one in again and removes one. It keeps no account data: every change is
// a store operation and the sheet shows the outcome as the store changes. It closes with Done,
// which needs at least one account. Open it with open().
class AccountsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit AccountsSheet(MailStore &store, QWidget *parent = nullptr);

    AccountListModel *model() const { return m_model; }
    QList<AccountRow *> rows() const { return m_rows; }
    AccountRow *row(const QString &email) const;
    PushButton *addButton() const { return m_add; }
    // Under the add button while a sign-in waits: the address to open by hand when no browser
    // could open it, and Cancel.
    SignInAddressBox *addressBox() const { return m_address; }
    PushButton *cancelButton() const { return m_cancel; }
    QPushButton *doneButton() const { return m_done; }
    QLabel *footer() const { return m_footer; }

    // True while a sign-in started here runs.
    bool isAdding() const { return m_adding; }
    // The account whose removal is being confirmed, and its open confirmation.
    const std::optional<MailAccount> &removing() const { return m_removing; }
    QMessageBox *removalDialog() const { return m_confirm; }
    // The open alert about a failed link of a new account.
    QMessageBox *linkAlert() const { return m_alert; }

    // Esc and the window's close button, like Done, close the sheet only once an account exists.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void startSignIn();
    void setAdding(bool adding);
    void updateSignInWait();
    void confirmRemoval(const QString &email);
    void updateDone();
    void updateFooter();
    void updateLinkAlert();
    void applyColours();
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void moveRow(int from, int to);
    void refreshRows(int first, int last);
    void updateTabOrder();
    static QCoro::Task<void> signIn(QPointer<AccountsSheet> view, QPointer<MailStore> store);

    QPointer<MailStore> m_store;
    AccountListModel *m_model;
    QList<AccountRow *> m_rows;
    QVBoxLayout *m_rowLayout;
    PushButton *m_done;
    PushButton *m_add;
    SignInAddressBox *m_address;
    PushButton *m_cancel;
    QLabel *m_footer;
    bool m_adding = false;
    std::optional<MailAccount> m_removing;
    QPointer<QMessageBox> m_confirm;
    QPointer<QMessageBox> m_alert;
};
