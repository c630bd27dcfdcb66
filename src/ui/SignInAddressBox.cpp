/*
 * Stacks a wrapped text, a read-only field and a copy button in a column that starts hidden.
 * setAddress fills the field and decides whether the box shows, and the button copies whatever the
 * field holds at the click.
 */
#include "SignInAddressBox.h"

#include "Fonts.h"
#include "PushButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SignInAddressBox::SignInAddressBox(const QString &prefix, Qt::Alignment textAlignment, QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(tr("No web browser could be opened. To sign in, open this address in a browser:"), this))
    , m_field(new QLineEdit(this))
    , m_copy(new PushButton(tr("Copy Address"), this))
{
    setObjectName(prefix + QStringLiteral("-address-box"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_text->setObjectName(prefix + QStringLiteral("-address-text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(textAlignment);
    m_text->setFont(Fonts::system(12));
    layout->addWidget(m_text);

    // Read-only but focusable: the address can be selected and copied with the keyboard too.
    m_field->setObjectName(prefix + QStringLiteral("-address"));
    m_field->setAccessibleName(tr("Sign-in address"));
    m_field->setReadOnly(true);
    layout->addWidget(m_field);

    m_copy->setObjectName(prefix + QStringLiteral("-copy-address"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_field->text());
        m_field->selectAll();
    });
    // The mask drops any vertical flag, so AlignHCenter | AlignTop places the button by
    // AlignHCenter alone.
    layout->addWidget(m_copy, 0, textAlignment & Qt::AlignHorizontal_Mask);

    // Hidden explicitly, so showing the parent does not reveal a box without an address.
    setVisible(false);
}

void SignInAddressBox::setAddress(const QUrl &address)
{
    m_url = address;
    m_field->setText(address.toString(QUrl::FullyEncoded));
    // setText leaves the cursor at the end, which would scroll a long address to its tail;
    // position 0 shows its start.
    m_field->setCursorPosition(0);
    setVisible(!address.isEmpty());
}
