/*
 * Takes the account deletion from click to result. The button opens a confirmation box, whose
 * destructive button starts a background coroutine on MasterStore; the outcome comes back through
 * setFailed(), which shows or hides the failure line. Separately, the visibility of the whole
 * section follows the master's session.
 */
#include "DeleteAccountSection.h"

#include "store/BackgroundTask.h"
#include "store/MasterStore.h"
#include "ui/Colors.h"
#include "ui/ConfirmationDialog.h"
#include "ui/ErrorText.h"
#include "ui/PushButton.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

DeleteAccountSection::DeleteAccountSection(MasterStore &master, QWidget *parent)
    : QWidget(parent)
    , m_master(master)
    , m_button(new PushButton(tr("Delete Account"), this))
    , m_failure(new QLabel(this))
{
    setObjectName(QStringLiteral("delete-account-section"));
    m_button->setObjectName(QStringLiteral("delete-account"));
    m_button->setAccessibleName(tr("Delete Account"));
    m_button->setTextColor(Colors::destructiveColor);
    m_failure->setObjectName(QStringLiteral("delete-account-failure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setText(tr("Couldn't delete your account. Try again."));
    ErrorText::apply(m_failure);
    m_failure->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    layout->addWidget(m_failure);

    connect(m_button, &QPushButton::clicked, this, &DeleteAccountSection::confirm);
    connect(&m_master, &MasterStore::sessionChanged, this, &DeleteAccountSection::updateShown);
    // sessionChanged reports only later changes, so the state at construction is read here.
    updateShown();
}

void DeleteAccountSection::updateShown()
{
    setVisible(m_master.session().has_value());
}

void DeleteAccountSection::confirm()
{
    // open() below returns at once, so this guard is what keeps it to one box. m_confirm is a
    // QPointer: it turns null when the box is destroyed, and the next click gets through.
    if (m_confirm)
        return;
    QMessageBox *box = ConfirmationDialog::create(
        window(), QStringLiteral("delete-account-confirm"), tr("Delete your Zorvel Mail account?"));
    box->setIcon(QMessageBox::Warning);
    box->setInformativeText(
        tr("This signs you out on every device and deletes your Zorvel Mail sign-in and the server "
           "data for your linked Gmail accounts. Your email stays in Gmail. This can't be undone."));
    QPushButton *remove = box->addButton(tr("Delete Account"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete-account-confirmed"));
    box->addButton(QMessageBox::Cancel);
    // Enter then cancels instead of deleting.
    box->setDefaultButton(QMessageBox::Cancel);
    connect(remove, &QPushButton::clicked, this, [this] {
        startInBackground(deleteAccount(QPointer<DeleteAccountSection>(this), QPointer<MasterStore>(&m_master)),
            QStringLiteral("delete own account"));
    });
    m_confirm = box;
    box->open();
}

void DeleteAccountSection::setFailed(bool failed)
{
    m_failed = failed;
    m_failure->setVisible(failed);
}

// Static, with both pointers held by value, because the section or the store may be destroyed
// while the task is suspended. The master is checked before the call and the view after it; if the
// view is gone, the result is dropped.
QCoro::Task<void> DeleteAccountSection::deleteAccount(QPointer<DeleteAccountSection> view, QPointer<MasterStore> master)
{
    if (!master)
        co_return;
    const bool deleted = co_await master->deleteAccount();
    if (view)
        view->setFailed(!deleted);
}
