/*
 * Shows the store's accounts as a column of cards above a section for signing in to another one.
 * The model's row signals drive insertRows, removeRows, moveRow and refreshRows, which keep m_rows
 * and m_rowLayout in the model's order. The store's signals drive the update methods, which read
 * the current state from the store each time. Sign-in and removal run as background tasks that can
 * outlast the sheet. While the store has no account, neither Done nor Escape closes the sheet.
 */
#include "AccountsSheet.h"

#include "AccountRow.h"
#include "AccountsSheetCard.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "ui/ConfirmationDialog.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PushButton.h"
#include "ui/SignInAddressBox.h"
#include "viewmodels/AccountListModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

AccountsSheet::AccountsSheet(MailStore &store, QWidget *parent)
    : QDialog(parent)
    , m_store(&store)
    , m_model(new AccountListModel(store, this))
    , m_rowLayout(new QVBoxLayout)
    , m_done(new PushButton(tr("Done"), this))
    , m_add(AccountsSheetCard::rowButton(tr("Add Gmail Account"), QStringLiteral("plus.circle.fill"), Palette::accent, this))
    , m_address(new SignInAddressBox(QStringLiteral("add-account"), Qt::AlignLeft, this))
    , m_cancel(AccountsSheetCard::rowButton(tr("Cancel"), QString(), Palette::accent, this))
    , m_footer(new QLabel(this))
{
    setObjectName(QStringLiteral("accounts-sheet"));
    setWindowTitle(tr("Accounts"));
    setAccessibleName(tr("Accounts"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 440);
    resize(560, 520);

    // The toolbar: the title centred, Done on the trailing side.
    auto *title = new QLabel(tr("Accounts"), this);
    title->setObjectName(QStringLiteral("accounts-title"));
    title->setFont(Fonts::system(15, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    m_done->setObjectName(QStringLiteral("accounts-done"));
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    m_done->setKind(PushButton::Kind::Prominent);
    auto *balance = new QWidget(this); // keeps the title centred against Done
    balance->setFixedWidth(m_done->sizeHint().width());
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 12, 16, 8);
    toolbar->addWidget(balance);
    toolbar->addWidget(title, 1);
    toolbar->addWidget(m_done);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("accounts-list"));
    // Lets the content follow the width of the viewport, which the footer needs in order to wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);

    m_add->setObjectName(QStringLiteral("add-account"));
    auto *addCard = new AccountsSheetCard(content);
    addCard->setObjectName(QStringLiteral("add-account-section"));
    addCard->rows()->addWidget(m_add);
    m_address->layout()->setContentsMargins(14, 10, 14, 12);
    addCard->rows()->addWidget(m_address);
    m_cancel->setObjectName(QStringLiteral("add-account-cancel"));
    m_cancel->setAccessibleName(tr("Cancel Sign-In"));
    m_cancel->hide();
    addCard->rows()->addWidget(m_cancel);
    m_footer->setObjectName(QStringLiteral("accounts-footer"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setWordWrap(true);
    m_footer->setFont(Fonts::system(12));
    m_footer->setContentsMargins(14, 0, 14, 0);
    m_footer->setForegroundRole(QPalette::PlaceholderText);

    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(14);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 6, 20, 20);
    column->setSpacing(0);
    column->addLayout(m_rowLayout);
    column->addWidget(addCard);
    column->addSpacing(6);
    column->addWidget(m_footer);
    // Takes up the spare height, so a short list stays at the top instead of spreading its cards
    // over the sheet.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(scroll, 1);

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_add, &QAbstractButton::clicked, this, &AccountsSheet::startSignIn);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Ends only the wait for the browser; a sign-in Google has answered runs to its end.
        m_cancel->setEnabled(false);
        if (m_store)
            m_store->cancelGoogleSignIn();
    });

    // The rows follow the model's keyed changes; the sheet is the context of every connection.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) { insertRows(first, last); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) { removeRows(first, last); });
    // Qt reports the destination as the row it goes in front of, counted before the move. Moving
    // row 0 in front of row 3 therefore ends at index 2, while moving row 3 in front of row 1 ends
    // at 1. Only the first source row is used, so the model has to move rows one at a time.
    connect(m_model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int from, int, const QModelIndex &, int to) { moveRow(from, to > from ? to - 1 : to); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) { refreshRows(topLeft.row(), bottomRight.row()); });
    connect(&store, &MailStore::accountsChanged, this, &AccountsSheet::updateDone);
    connect(&store, &MailStore::deviceTokenChanged, this, &AccountsSheet::updateFooter);
    connect(&store, &MailStore::linkErrorChanged, this, &AccountsSheet::updateLinkAlert);
    connect(&store, &MailStore::signInAddressChanged, this, &AccountsSheet::updateSignInWait);

    // Signals report only later changes, so the present state is read once here. With an empty
    // model the range is 0 to -1: no card is made, but the margin and the tab order are still set.
    insertRows(0, m_model->rowCount() - 1);
    updateDone();
    updateFooter();
    updateSignInWait();
    applyColours();
}

// Returns null when no card shows this address. The comparison is exact, including upper and lower
// case.
AccountRow *AccountsSheet::row(const QString &email) const
{
    for (AccountRow *r : m_rows) {
        if (r->email() == email)
            return r;
    }
    return nullptr;
}

// Escape and the window's close button both end up here. Returning without calling the base class
// keeps the sheet open while there is no account, matching the disabled Done button. If the store
// is gone, the sheet can still be closed.
void AccountsSheet::reject()
{
    if (m_store && m_store->accounts().isEmpty())
        return;
    QDialog::reject();
}

void AccountsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // An alert raised before the sheet opened is shown once there is a window to attach it to.
    QMetaObject::invokeMethod(this, &AccountsSheet::updateLinkAlert, Qt::QueuedConnection);
}

void AccountsSheet::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    QDialog::changeEvent(event);
}

void AccountsSheet::applyColours()
{
    // From the application's palette: the sheet's own palette would keep answering the old look.
    const QColor canvas = Palette::canvas.resolve();
    const QColor text = Palette::primary.resolve();
    const QColor muted = Palette::muted.resolve();
    QPalette p = palette();
    // setPalette sends another PaletteChange, which leads through changeEvent back to this method.
    // Stopping when the colours already match is what ends that circle.
    if (p.color(QPalette::Window) == canvas && p.color(QPalette::WindowText) == text
        && p.color(QPalette::PlaceholderText) == muted)
        return;
    p.setColor(QPalette::Window, canvas);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, muted);
    setPalette(p);
}

// ---- Rows ----------------------------------------------------------------------------------------

void AccountsSheet::insertRows(int first, int last)
{
    // Goes upwards so that each index is valid when it is used: adding rows 2 and 3 to two
    // existing cards inserts at 2, then at 3. The list and the layout take the same index and must
    // stay in the same order, because the other row methods address both by model row.
    for (int i = first; i <= last; ++i) {
        auto *r = new AccountRow(this);
        r->setRow(m_model->index(i));
        connect(r, &AccountRow::signInAgainClicked, this, &AccountsSheet::startSignIn);
        connect(r, &AccountRow::removeClicked, this, &AccountsSheet::confirmRemoval);
        m_rows.insert(i, r);
        m_rowLayout->insertWidget(i, r);
        r->show();
    }
    m_rowLayout->setContentsMargins(0, 0, 0, m_rows.isEmpty() ? 0 : 14); // the gap above the add section
    updateTabOrder();
}

void AccountsSheet::removeRows(int first, int last)
{
    // Goes downwards because each removal shifts the later rows: for rows 1 to 2 it takes 2, then
    // 1. Upwards, the second step would take the wrong card.
    for (int i = last; i >= first; --i) {
        AccountRow *r = m_rows.takeAt(i);
        m_rowLayout->removeWidget(r);
        // Deletion waits for the event loop, so a call still running inside the card can return
        // first. Hiding it takes it off the screen in the meantime.
        r->deleteLater();
        r->hide();
    }
    m_rowLayout->setContentsMargins(0, 0, 0, m_rows.isEmpty() ? 0 : 14);
    updateTabOrder();
}

// Here `to` is the index after the card has been taken out, as the rowsMoved connection works it
// out. The same card is moved, so its state and connections are kept.
void AccountsSheet::moveRow(int from, int to)
{
    AccountRow *r = m_rows.takeAt(from);
    m_rows.insert(to, r);
    m_rowLayout->removeWidget(r);
    m_rowLayout->insertWidget(to, r);
    updateTabOrder();
}

void AccountsSheet::updateTabOrder()
{
    // Top to bottom as shown: Done, each account's buttons, then the add button.
    QWidget *previous = m_done;
    for (AccountRow *r : std::as_const(m_rows)) {
        // The sign-in-again button is chained even while hidden. Qt skips hidden widgets when
        // tabbing, so the order stays right when setRow shows the button later.
        for (QWidget *button : {static_cast<QWidget *>(r->signInAgainButton()), static_cast<QWidget *>(r->removeButton())}) {
            setTabOrder(previous, button);
            previous = button;
        }
    }
    setTabOrder(previous, m_add);
    setTabOrder(m_add, m_address->field());
    setTabOrder(m_address->field(), m_address->copyButton());
    setTabOrder(m_address->copyButton(), m_cancel);
}

void AccountsSheet::refreshRows(int first, int last)
{
    // The second bound ignores changed rows for which there is no card.
    for (int i = first; i <= last && i < m_rows.size(); ++i)
        m_rows.at(i)->setRow(m_model->index(i));
}

// Has to agree with reject: both hold the sheet open while the store has no account.
void AccountsSheet::updateDone()
{
    m_done->setEnabled(m_store && !m_store->accounts().isEmpty());
}

void AccountsSheet::updateFooter()
{
    if (m_store && m_store->deviceToken())
        m_footer->setText(tr("New mail in every account's inbox is pushed to this device."));
    else
        m_footer->setText(tr("Notifications are off. Install a UnifiedPush distributor on this computer to get new mail instantly."));
}

// ---- Sign-in ------------------------------------------------------------------------------------

void AccountsSheet::startSignIn()
{
    if (!m_store)
        return;
    // The sign-in-again buttons stay usable while one runs; the platform sign-in decides what a
    // second one does to the first.
    setAdding(true);
    startInBackground(signIn(QPointer<AccountsSheet>(this), m_store), QStringLiteral("add account"));
}

// The sheet or the store can be destroyed while the sign-in is awaited, so the coroutine holds
// guarded pointers and tests the sheet again afterwards. Without a store it goes straight on to
// end the busy state.
QCoro::Task<void> AccountsSheet::signIn(QPointer<AccountsSheet> view, QPointer<MailStore> store)
{
    if (store)
        co_await store->addGmailAccount(); // failures are the store's to report
    if (view)
        view->setAdding(false);
}

// Every change of m_adding goes with a call to updateSignInWait, because the Cancel button depends
// on the flag as well as on the address.
void AccountsSheet::setAdding(bool adding)
{
    m_adding = adding;
    m_add->setEnabled(!adding);
    m_add->setBusy(adding);
    m_add->setAccessibleDescription(adding ? tr("Signing in") : QString());
    updateSignInWait();
}

void AccountsSheet::updateSignInWait()
{
    // The client runs one sign-in at a time, so an address shown is that of the one waiting.
    const QUrl address = m_store ? m_store->signInAddress() : QUrl();
    m_address->setAddress(address);
    // Either sign is enough: the flag covers the time before an address is known, and the address
    // covers a sign-in that this sheet did not start.
    const bool waiting = m_adding || !address.isEmpty();
    // Cancel is enabled again only when it comes out of hiding, at the start of a wait. A change
    // of address during the same wait then leaves a Cancel that was already pressed disabled.
    // isHidden also gives the right answer before the sheet itself is shown, when isVisible would
    // be false for any child.
    if (waiting && m_cancel->isHidden())
        m_cancel->setEnabled(true);
    m_cancel->setVisible(waiting);
}

// ---- Removal ------------------------------------------------------------------------------------

void AccountsSheet::confirmRemoval(const QString &email)
{
    // While one confirmation is open, a further request is dropped. The lookup that follows also
    // ends the request when the account is no longer in the store.
    if (!m_store || m_confirm)
        return;
    m_removing = m_store->account(email);
    if (!m_removing)
        return;
    QMessageBox *box = ConfirmationDialog::create(
        this, QStringLiteral("remove-account-confirm"), tr("Remove %1?").arg(m_removing->email));
    box->setIcon(QMessageBox::Warning);
    box->setInformativeText(tr("Mail stays in Gmail. This device stops showing and notifying this account."));
    QPushButton *remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("remove-account-confirmed"));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("remove-account-cancel"));
    // Enter and Escape both choose Cancel, so removing an account takes a deliberate press of
    // Remove.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The task holds its own copy of the address: it runs on after the dialog and `removing` are gone.
    connect(remove, &QPushButton::clicked, this, [this, email = m_removing->email] {
        if (m_store)
            startInBackground(m_store->removeAccount(email, false), QStringLiteral("remove account"));
    });
    connect(box, &QDialog::finished, this, [this] { m_removing.reset(); });
    m_confirm = box;
    // open returns at once, so the outcome arrives through the connections made above and nothing
    // may be done here on the assumption that the user has answered.
    box->open();
}

// ---- Link failure --------------------------------------------------------------------------------

void AccountsSheet::updateLinkAlert()
{
    // Brings the alert in line with the store's error: no error closes it, a new text replaces the
    // one in an open alert, and otherwise a box is made. While the sheet is not visible the error
    // stays in the store, and the call queued by showEvent picks it up.
    const std::optional<QString> text = m_store ? m_store->linkError() : std::nullopt;
    if (!text) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert) {
        m_alert->setText(*text);
        return;
    }
    if (!isVisible())
        return; // shown from showEvent
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("link-error-alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Accounts"));
    // The error text is shown literally; by default a message box could take it for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(*text);
    QPushButton *ok = box->addButton(tr("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("link-error-ok"));
    box->setEscapeButton(ok);
    // Dismissing the alert clears the error in the store; if it stayed there, the next showEvent
    // would raise the same alert again.
    connect(box, &QDialog::finished, this, [this] {
        if (m_store)
            m_store->setLinkError(std::nullopt);
    });
    m_alert = box;
    box->open();
}
