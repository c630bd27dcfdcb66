#pragma once

#include <QWidget>

class ComposeSession;
class MailStore;
class QComboBox;
class QLineEdit;
class RecipientField;

// The first part of the compose form: the From picker over every identity of every account, the
// To and Cc fields with contact suggestions, Bcc for a draft that has Bcc recipients, and Subject.
// Edits go straight to the session.
class AddressFields : public QWidget
{
    Q_OBJECT
public:
    AddressFields(MailStore &store, ComposeSession &session, QWidget *parent = nullptr);

    // Takes the session's values (after it was prepared).
    void load();

    QComboBox *fromPicker() const { return m_from; }
    RecipientField *toField() const { return m_to; }
    RecipientField *ccField() const { return m_cc; }
    QLineEdit *bccField() const { return m_bcc; }
    QLineEdit *subjectField() const { return m_subject; }

    // "Name <address>", or the address alone without a display name.
    static QString aliasTitle(const QString &displayName, const QString &email);

private:
    void fillFromPicker();

    MailStore &m_store;
    ComposeSession &m_session;
    QComboBox *m_from;
    RecipientField *m_to;
    RecipientField *m_cc;
    QLineEdit *m_bcc = nullptr;
    QLineEdit *m_subject;
};
