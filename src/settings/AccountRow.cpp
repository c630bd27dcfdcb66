/*
 * Arranges one account's header and two buttons as a card and passes button clicks on as signals.
 * setRow takes everything shown from one model row and can be called again whenever that row
 * changes, since it sets each part afresh.
 */
#include "AccountRow.h"

#include "AccountRowHeader.h"
#include "ui/PushButton.h"
#include "ui/Colors.h"
#include "viewmodels/Roles.h"

#include <QVBoxLayout>

AccountRow::AccountRow(QWidget *parent)
    : AccountsSheetCard(parent)
    , m_header(new AccountRowHeader(this))
    , m_signInAgain(AccountsSheetCard::rowButton(tr("Sign in again to keep mail and notifications working"),
                                            QStringLiteral("exclamationmark.triangle.fill"), Colors::swipeOrangeColor, this))
    , m_remove(AccountsSheetCard::rowButton(tr("Remove Account"), QString(), Colors::destructiveColor, this))
{
    setObjectName(QStringLiteral("account-row"));
    m_header->setObjectName(QStringLiteral("account-header"));
    m_signInAgain->setObjectName(QStringLiteral("account-sign-in-again"));
    m_remove->setObjectName(QStringLiteral("account-remove"));
    m_signInAgain->hide();
    rows()->addWidget(m_header);
    rows()->addWidget(m_signInAgain);
    rows()->addWidget(m_remove);
    connect(m_signInAgain, &QAbstractButton::clicked, this, &AccountRow::signInAgainClicked);
    // The address is read at the moment of the click, so the signal names the account that setRow
    // showed last.
    connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeClicked(m_email); });
}

void AccountRow::setRow(const QModelIndex &index)
{
    m_email = index.data(Roles::Id).toString();
    m_header->setAccount(index.data(Qt::DisplayRole).toString(), m_email, index.data(Roles::AccountColor).value<QColor>(),
                         index.data(Roles::Initial).toString());
    // When the model has no image for the row, this passes a null QImage and the header paints its
    // placeholder.
    m_header->setPhoto(index.data(Qt::DecorationRole).value<QImage>());
    m_signInAgain->setVisible(index.data(Roles::NeedsSignIn).toBool());
    m_remove->setAccessibleName(tr("Remove Account") + QStringLiteral(", ") + m_email);
    setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    update();
}
