#pragma once

#include "ComposeAttachment.h"
#include "ComposeContext.h"
#include "gmail/MimeOutgoing.h"
#include "model/InlinePart.h"
#include "model/SendAsAlias.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <exception>
#include <optional>

class MailStore;

// The state of one compose window and everything it does without widgets: filling itself from
// its context, telling a changed window from an unchanged one, attachments under the limit,
// building the outgoing message, and saving it as a draft or sending it through the store.
//
// The window binds to it and may go away while a save or a send runs: the session then stays
// until that task ends (release()), and its signals reach no widget that is gone.
class ComposeSession : public QObject
{
    Q_OBJECT
public:
    // The most the attachments of one message may add up to; a total equal to it is allowed.
    static constexpr qint64 attachmentLimit = 26'214'400;

    ComposeSession(MailStore &store, ComposeContext context, QObject *parent = nullptr);

    const ComposeContext &context() const { return m_context; }
    // "New Message", "Reply", "Forward" or "Draft" by kind.
    QString title() const;

    // ---- State ------------------------------------------------------------------------------
    const std::optional<SendAsAlias> &from() const { return m_from; }
    const QString &to() const { return m_to; }
    const QString &cc() const { return m_cc; }
    const QString &bcc() const { return m_bcc; }
    const QString &subject() const { return m_subject; }
    const QString &text() const { return m_text; }
    bool useSignature() const { return m_useSignature; }
    const QList<ComposeAttachment> &attachments() const { return m_attachments; }
    // The quote of a reply or forward. A long one is built on a worker after prepare(): until then
    // quotePending() holds and both are empty; quoteChanged() tells when it is in.
    const QString &quoteHTML() const { return m_quoteHTML; }
    const QString &quotePlain() const { return m_quotePlain; }
    bool quotePending() const { return m_quotePending; }
    const QList<InlinePart> &inlineParts() const { return m_inline; }
    const std::optional<QString> &inReplyTo() const { return m_inReplyTo; }
    const std::optional<QString> &references() const { return m_references; }
    const std::optional<QString> &draftID() const { return m_draftID; }
    bool busy() const { return m_busy; }
    bool ready() const { return m_ready; }
    const QString &initial() const { return m_initial; }
    bool confirmClose() const { return m_confirmClose; }
    const std::optional<QString> &failure() const { return m_failure; }

    // Each emits its signal only when the value differs.
    void setFrom(std::optional<SendAsAlias> alias);
    void setTo(const QString &v);
    void setCc(const QString &v);
    void setBcc(const QString &v);
    void setSubject(const QString &v);
    void setText(const QString &v);
    void setUseSignature(bool v);
    void setConfirmClose(bool v);
    void setFailure(std::optional<QString> v);
    // Removes the attachments at these rows (any order; rows out of range are ignored).
    void removeAttachments(QList<int> rows);

    // ---- Snapshot ---------------------------------------------------------------------------
    // To, Cc, Bcc, Subject, text and the attachments' file names joined by "|", separated by
    // U+0001. The sender, the signature switch, the quote and the threading headers are not in it.
    QString snapshot() const;
    // Prepared, and the snapshot differs from the one taken when it was.
    bool isChanged() const;
    // A sender is chosen and To holds something besides spaces and tabs.
    bool canSend() const;

    // ---- Preparing (once) -------------------------------------------------------------------
    // Fills the sender, recipients, subject, quote, carried attachments and threading headers
    // from the context, then takes the initial snapshot. Later calls change nothing. The quote of
    // a message body longer than this is built on a worker (quotePending()), so the window opens
    // at once: turning a large HTML body into text takes seconds.
    static constexpr qsizetype quickQuoteLimit = 256 * 1024;
    void prepare();
    // Each address of a header as shown in a recipient field: the bare e-mail when the name is
    // empty or equal to it, else the name (quoted when it holds a special character) and <e-mail>.
    static QStringList formattedAddresses(const QString &header);
    // The quoted message's date as the quote header writes it (tests pin locale and zone).
    void setDateFormatting(QLocale locale, QTimeZone zone);

    // ---- Signature --------------------------------------------------------------------------
    // The account's mobile signature as HTML when it is switched on and not blank; otherwise the
    // alias's Gmail signature as stored.
    QString effectiveSignature(const SendAsAlias &alias) const;
    QString signatureCaption(const SendAsAlias &alias) const;

    // ---- The outgoing message ---------------------------------------------------------------
    // Waits for a quote still being built, downloads the carried attachments and the inline
    // images the quote refers to, one at a time, and builds the message. Throws only the
    // downloads' errors.
    QCoro::Task<MIME::Outgoing> makeOutgoing(SendAsAlias alias);

    // ---- Ending the window ------------------------------------------------------------------
    // An unchanged window closes at once; a changed one asks first (confirmClose).
    void cancel();
    // The draft dialog's destructive button: closes without any Gmail call.
    void discard();
    // Start the save or the send; nothing happens without a sender or while one already runs.
    void saveDraft();
    void send();
    // The tasks behind them; failures end in failure(), never in an exception.
    QCoro::Task<void> saveDraftTask();
    QCoro::Task<void> sendTask();
    // For a draft being edited, looks its Gmail draft id up once it is unknown. Throws the lookup's error.
    QCoro::Task<void> resolveDraftID();
    // The conversation the message or draft joins, and the draft it replaces.
    std::optional<QString> replyThreadID() const;
    std::optional<QString> draftIDForSave() const;

    // ---- Attachments ------------------------------------------------------------------------
    qint64 attachmentsTotal() const;
    // False, with the limit's failure text, when the total would pass the limit.
    bool addAttachment(const QString &filename, const QString &mimeType, const QByteArray &data);
    // Files chosen in the file dialog, in order: typed by extension. Anything that is not a
    // regular readable file is skipped; a file over the remaining limit is refused unread.
    void importFiles(const QStringList &paths);
    // Photos and videos chosen in the photo dialog, in order, under their file names and typed
    // by their content; HEIC and HEIF photos are converted to JPEG and named <base name>.jpg.
    void loadPhotos(const QStringList &paths);
    // The footer under the attachments: the total, then the limit ("3 kB of 25 MB.").
    static QString footerText(qint64 total);

    // The window calls this instead of deleting the session: it goes now, or when its task ends.
    void release();

signals:
    void fromChanged();
    // To, Cc, Bcc, Subject or the text changed.
    void fieldsChanged();
    void useSignatureChanged();
    void attachmentsChanged();
    void busyChanged();
    void confirmCloseChanged();
    void failureChanged();
    // prepare() filled the state.
    void prepared();
    // A quote built on a worker is in.
    void quoteChanged();
    // The window should close.
    void dismissRequested();

private:
    std::optional<QString> replyThreadID(const std::optional<SendAsAlias> &alias) const;
    std::optional<QString> draftIDForSave(const std::optional<SendAsAlias> &alias) const;
    QString dateText(const MessageDetail &message) const;
    void prepareReply(const MessageDetail &m, const QSet<QString> &own);
    void prepareForward(const MessageDetail &m, QList<ComposeAttachment> carried);
    void prepareQuote(const MessageDetail &m);
    void prepareDraft(const MessageDetail &m, QList<ComposeAttachment> carried);
    struct Quote
    {
        QString html;
        QString plain;
    };
    static Quote quoteOf(const MessageDetail &m, bool forward, const QString &date);
    void takeQuote(const Quote &quote);
    void setBusy(bool v);
    void fail(const std::exception_ptr &error);
    void finish();
    // Reads at most `limit` bytes plus one of a regular file; nothing when it is not one or unreadable.
    std::optional<QByteArray> readPicked(const QString &path, qint64 limit, bool *tooLarge);

    QPointer<MailStore> m_store;
    ComposeContext m_context;
    QLocale m_locale;
    QTimeZone m_zone = QTimeZone::systemTimeZone();

    std::optional<SendAsAlias> m_from;
    QString m_to;
    QString m_cc;
    QString m_bcc;
    QString m_subject;
    QString m_text;
    bool m_useSignature = true;
    QList<ComposeAttachment> m_attachments;
    QString m_quoteHTML;
    QString m_quotePlain;
    bool m_quotePending = false;
    QFuture<Quote> m_quoting; // a quote being built
    QList<InlinePart> m_inline;
    std::optional<QString> m_inReplyTo;
    std::optional<QString> m_references;
    std::optional<QString> m_draftID;
    bool m_busy = false;
    bool m_ready = false;
    QString m_initial;
    bool m_confirmClose = false;
    std::optional<QString> m_failure;
    bool m_released = false;
};
