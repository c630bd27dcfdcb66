#pragma once

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class MasterStore;
class QLabel;

class PushButton;

// The settings section that deletes the own account, shown only while it is signed in: a
// destructive button, its confirmation and, after a failed attempt, a red line under it.
class DeleteAccountSection : public QWidget
{
    Q_OBJECT
public:
    explicit DeleteAccountSection(MasterStore &master, QWidget *parent = nullptr);

    bool failed() const { return m_failed; }
    // The open confirmation, or null.
    QMessageBox *confirmation() const { return m_confirm; }

private:
    void updateShown();
    void confirm();
    void setFailed(bool failed);
    static QCoro::Task<void> deleteAccount(QPointer<DeleteAccountSection> view, QPointer<MasterStore> master);

    MasterStore &m_master;
    PushButton *m_button;
    QLabel *m_failure;
    QPointer<QMessageBox> m_confirm;
    bool m_failed = false;
};
