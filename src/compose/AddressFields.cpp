/*
 * Ties the address inputs to a compose session in both directions. Typing goes out through the
 * edit signals to the session's setters, and the session's fieldsChanged comes back through load,
 * which writes the texts that differ. The From list is rebuilt from the store whenever the
 * aliases, the accounts or the chosen sender change, and a pick is matched to an alias by its
 * position. The constructor fills just the picker, so the text fields stay empty until load runs.
 */
#include "AddressFields.h"

#include "RecipientField.h"
#include "store/MailStore.h"
#include "ui/PopUpButton.h"
#include "viewmodels/ComposeSession.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace {

// Accepts null because m_bcc exists only for some drafts. QLineEdit's textEdited is not emitted by
// setText, so loading Subject or Bcc does not echo back into the session.
void setValue(QLineEdit *field, const QString &text)
{
    // Only a real difference is written back: setText would move the cursor while the user types.
    if (field && field->text() != text)
        field->setText(text);
}

} // namespace

AddressFields::AddressFields(MailStore &store, ComposeSession &session, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
    , m_from(new PopUpButton(this))
    , m_to(new RecipientField(store, this))
    , m_cc(new RecipientField(store, this))
    , m_subject(new QLineEdit(this))
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_from->setObjectName(QStringLiteral("compose-from"));
    m_from->setAccessibleName(tr("From"));
    form->addRow(tr("From"), m_from);

    const auto field = [&](QLineEdit *edit, const QString &id, const QString &title) {
        edit->setObjectName(id);
        edit->setAccessibleName(title);
        form->addRow(title, edit);
    };
    field(m_to, QStringLiteral("compose-to"), tr("To"));
    field(m_cc, QStringLiteral("compose-cc"), tr("Cc"));
    // Only a draft saved with Bcc recipients has the field; it stays while the window is open.
    const ComposeContext &context = session.context();
    if (context.kind == ComposeContext::Kind::draft && context.message && !context.message->bcc.isEmpty()) {
        m_bcc = new QLineEdit(this);
        field(m_bcc, QStringLiteral("compose-bcc"), tr("Bcc"));
        connect(m_bcc, &QLineEdit::textEdited, &session, &ComposeSession::setBcc);
    }
    field(m_subject, QStringLiteral("compose-subject"), tr("Subject"));

    connect(m_to, &RecipientField::edited, &session, &ComposeSession::setTo);
    connect(m_cc, &RecipientField::edited, &session, &ComposeSession::setCc);
    connect(m_subject, &QLineEdit::textEdited, &session, &ComposeSession::setSubject);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. The extra
    // entry that fillFromPicker may append has an index equal to aliases.size(), so it fails the
    // range check and the session keeps its sender.
    connect(m_from, &QComboBox::activated, this, [this](int index) {
        const QList<SendAsAlias> aliases = m_store.allAliases();
        if (index >= 0 && index < aliases.size())
            m_session.setFrom(aliases.at(index));
    });
    connect(&session, &ComposeSession::fieldsChanged, this, &AddressFields::load);
    connect(&session, &ComposeSession::fromChanged, this, &AddressFields::fillFromPicker);
    connect(&store, &MailStore::aliasesChanged, this, &AddressFields::fillFromPicker);
    connect(&store, &MailStore::accountsChanged, this, &AddressFields::fillFromPicker);
    fillFromPicker();
}

QString AddressFields::aliasTitle(const QString &displayName, const QString &email)
{
    return displayName.isEmpty() ? email : displayName + QStringLiteral(" <") + email + u'>';
}

void AddressFields::load()
{
    setValue(m_to, m_session.to());
    setValue(m_cc, m_session.cc());
    setValue(m_bcc, m_session.bcc());
    setValue(m_subject, m_session.subject());
    fillFromPicker();
}

void AddressFields::fillFromPicker()
{
    const QList<SendAsAlias> aliases = m_store.allAliases();
    // Clearing and refilling moves the current index several times; with the signals blocked,
    // nobody listening to the picker sees those steps.
    const QSignalBlocker quiet(m_from);
    m_from->clear();
    int current = -1;
    for (int i = 0; i < aliases.size(); ++i) {
        m_from->addItem(aliasTitle(aliases.at(i).displayName, aliases.at(i).email));
        if (m_session.from() && aliases.at(i) == *m_session.from())
            current = i;
    }
    // With three aliases and a sender that matches none, the extra entry lands at index 3 and
    // count() - 1 selects it.
    if (current < 0 && m_session.from()) {
        // An identity the store no longer lists stays chosen until the user picks another.
        m_from->addItem(aliasTitle(m_session.from()->displayName, m_session.from()->email));
        current = m_from->count() - 1;
    }
    // Still -1 when the session has no sender, which leaves the picker without a selection.
    m_from->setCurrentIndex(current);
}
