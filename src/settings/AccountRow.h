#pragma once

#include "AccountsSheetCard.h"
#include "viewmodels/AccountListModel.h"

class AccountRowHeader;
class PushButton;

// One account's card in the accounts sheet: the account line, the sign-in-again button while the
// account must sign in again, and "Remove Account".
class AccountRow : public AccountsSheetCard
{
    Q_OBJECT
public:
    explicit AccountRow(QWidget *parent = nullptr);

    // Shows the model's row at `index`.
    void setRow(const QModelIndex &index);

    QString email() const { return m_email; }
    AccountRowHeader *header() const { return m_header; }
    PushButton *signInAgainButton() const { return m_signInAgain; }
    PushButton *removeButton() const { return m_remove; }

signals:
    void signInAgainClicked();
    void removeClicked(const QString &email);

private:
    QString m_email;
    AccountRowHeader *m_header;
    PushButton *m_signInAgain;
    PushButton *m_remove;
};
