#pragma once

#include "viewmodels/ComposeContext.h"
#include "viewmodels/ComposeSession.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class AddressFields;
class AttachmentsSection;
class MailStore;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SignatureSection;

// The compose window: a window-modal dialog (open it with open()) over a ComposeSession, with
// Cancel and Send above the form of address fields, body, attachments, signature and the quoted
// message. It fills itself from its context when first shown. Esc and the window's close button
// act only while the window is unchanged and idle; otherwise Cancel decides. It finishes (and the
// caller deletes it) when the session asks it to close.
//
// A save or send keeps running when the window is deleted: the session stays until it ends.
class ComposeView : public QDialog
{
    Q_OBJECT
public:
    // The keyboard-focus targets of the form.
    enum class Field { to, cc, subject, body };

    ComposeView(MailStore &store, ComposeContext context, QWidget *parent = nullptr);
    ~ComposeView() override;

    ComposeSession *session() const { return m_session; }
    AddressFields *addressFields() const { return m_fields; }
    QWidget *fieldWidget(Field field) const;
    // The draft dialog and the alert while they are open; else null.
    QMessageBox *draftDialog() const { return m_draftDialog; }
    QMessageBox *alert() const { return m_alert; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildForm(MailStore &store);
    void loadFromSession();
    void updateButtons();
    void updateQuote();
    void showDraftDialog();
    void showAlert();
    void dismiss(); // asked by the session, whatever the state
    void applyColours();

    QPointer<ComposeSession> m_session;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QProgressBar *m_progress;
    QLabel *m_title;
    AddressFields *m_fields = nullptr;
    QPlainTextEdit *m_body = nullptr;
    AttachmentsSection *m_attachments = nullptr;
    SignatureSection *m_signature = nullptr;
    QWidget *m_quoted = nullptr;
    QLabel *m_quoteHeader = nullptr;
    QLabel *m_quoteText = nullptr;
    QPointer<QMessageBox> m_draftDialog;
    QPointer<QMessageBox> m_alert;
    bool m_shown = false;
};
