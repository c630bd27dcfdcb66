/*
 * Turns a request to compose into an editable message and hands the finished one to the store.
 * prepare() fills the fields, quote and attachments from the source message, then takes the
 * snapshot that isChanged() compares with. Saving and sending run as coroutines that build the
 * outgoing message from the current fields. The session can be deleted while one of them is
 * suspended, so they hold a QPointer to it and check that before they touch members again. The
 * busy flag admits one save or send at a time and puts off a deletion asked for by release().
 */
#include "ComposeSession.h"

#include "ByteCount.h"

#include "DateLabels.h"
#include "PhotoConversion.h"
#include "gmail/AddressList.h"
#include "gmail/MimeBuilder.h"
#include "model/PlainText.h"
#include "model/HtmlEscaped.h"
#include "model/ZorvelError.h"
#include "store/BackgroundTask.h"
#include "store/BuildMessage.h"
#include "store/MailStore.h"
#include "store/StoreLog.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>


namespace {

// A control character that typed text is not expected to hold keeps the fields apart: without it,
// To "ab" with an empty Cc would look the same as To "a" with Cc "b".
const QChar snapshotSeparator(0x0001);

// Cuts spaces and tabs only; line breaks at the ends stay, unlike with QString::trimmed().
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Expects text that is already escaped: escaping after this call would turn the inserted tags into
// visible text.
QString withLineBreaks(QString html)
{
    return html.replace(u'\n', QStringLiteral("<br>"));
}

// Empty, and so dropped, for an entry that is no address: a malformed header must leave the
// field empty rather than fail the send.
QString addressKey(const QString &entry)
{
    // The display name is left out and the case folded, so one mailbox written in two ways counts
    // as one recipient.
    const QString email = MIME::parseAddress(entry).email;
    return MIME::isMailAddress(email) ? email.toLower() : QString();
}

// The last div stays open: makeOutgoing() appends the signature and then the closing tag.
const QString signatureBlock
    = QStringLiteral("<br clear=\"all\"><div><br></div><span class=\"gmail_signature_prefix\">-- </span><br>"
                     "<div dir=\"ltr\" class=\"gmail_signature\">");

} // namespace

// Only stores the request; the fields stay empty and isChanged() stays false until prepare() has
// run.
ComposeSession::ComposeSession(MailStore &store, ComposeContext context, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_context(std::move(context))
{ }

QString ComposeSession::title() const
{
    switch (m_context.kind) {
    case ComposeContext::Kind::newMessage:
        return tr("New Message");
    case ComposeContext::Kind::reply:
    case ComposeContext::Kind::replyAll:
        return tr("Reply");
    case ComposeContext::Kind::forward:
        return tr("Forward");
    case ComposeContext::Kind::draft:
        return tr("Draft");
    }
    return {};
}

// ---- State ---------------------------------------------------------------------------------

void ComposeSession::setFrom(std::optional<SendAsAlias> alias)
{
    if (m_from == alias)
        return;
    // Reached only for a different value, so a view that writes back what it has just been told
    // does not start a signal loop. The other setters keep the same rule.
    m_from = std::move(alias);
    emit fromChanged();
}

// The text fields share one signal, so a listener learns that some field changed but not which
// one.
#define COMPOSE_FIELD_SETTER(name, member)                                                                             \
    void ComposeSession::name(const QString &v)                                                                        \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        emit fieldsChanged();                                                                                          \
    }
COMPOSE_FIELD_SETTER(setTo, m_to)
COMPOSE_FIELD_SETTER(setCc, m_cc)
COMPOSE_FIELD_SETTER(setBcc, m_bcc)
COMPOSE_FIELD_SETTER(setSubject, m_subject)
COMPOSE_FIELD_SETTER(setText, m_text)
#undef COMPOSE_FIELD_SETTER

void ComposeSession::setUseSignature(bool v)
{
    if (m_useSignature == v)
        return;
    m_useSignature = v;
    emit useSignatureChanged();
}

void ComposeSession::setConfirmClose(bool v)
{
    if (m_confirmClose == v)
        return;
    m_confirmClose = v;
    emit confirmCloseChanged();
}

// Setting the failure already shown emits nothing; it has to be cleared before the same text is
// announced again.
void ComposeSession::setFailure(std::optional<QString> v)
{
    if (m_failure == v)
        return;
    m_failure = std::move(v);
    emit failureChanged();
}

void ComposeSession::removeAttachments(QList<int> rows)
{
    // Highest row first, so that a removal does not shift the rows still to come: for rows 1 and
    // 3, row 3 goes before row 1.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // A row given twice would otherwise also remove the attachment that has just moved into its
    // place.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (int row : rows) {
        if (row < 0 || row >= m_attachments.size())
            continue;
        m_attachments.removeAt(row);
        removed = true;
    }
    if (removed)
        emit attachmentsChanged();
}

void ComposeSession::setBusy(bool v)
{
    if (m_busy == v)
        return;
    m_busy = v;
    emit busyChanged();
    // Carries out a release() that came while a save or send was running. deleteLater() lets the
    // current call finish on a live object.
    if (!m_busy && m_released)
        deleteLater();
}

// Gives the session up: it deletes itself now if idle, or from setBusy(false) once the running
// task ends.
void ComposeSession::release()
{
    m_released = true;
    if (!m_busy)
        deleteLater();
}

// ---- Snapshot ------------------------------------------------------------------------------

QString ComposeSession::snapshot() const
{
    QStringList names;
    names.reserve(m_attachments.size());
    // Attachments count by name only. The sender, the signature switch and the quote are not in
    // the snapshot, so changing just those does not make the message changed.
    for (const ComposeAttachment &a : m_attachments)
        names.append(a.filename);
    return QStringList { m_to, m_cc, m_bcc, m_subject, m_text, names.join(u'|') }.join(snapshotSeparator);
}

bool ComposeSession::isChanged() const
{
    // Before prepare() there is no snapshot to compare with, so a window closed that early asks
    // nothing.
    return m_ready && snapshot() != m_initial;
}

bool ComposeSession::canSend() const
{
    // Only To counts: a message with nothing but Cc or Bcc recipients cannot be sent.
    return m_from.has_value() && !trimmedBlanks(m_to).isEmpty();
}

// ---- Preparing -----------------------------------------------------------------------------

QStringList ComposeSession::formattedAddresses(const QString &header)
{
    QStringList out;
    // One formatter with the builder: a backslash in a quoted name is written as a quoted pair,
    // so the text reads back as the same name.
    for (const MIME::Address &a : MIME::parseAddressList(header))
        out.append(MIME::formatAddress(a.name, a.email, false));
    return out;
}

void ComposeSession::setDateFormatting(QLocale locale, QTimeZone zone)
{
    // Has to be set before prepare(), which writes the date into the quote as finished text.
    m_locale = std::move(locale);
    m_zone = std::move(zone);
}

QString ComposeSession::dateText(const MessageDetail &message) const
{
    // Converted to the zone before it is split into date and time, since the day can differ: 23:30
    // UTC is 01:30 of the next day at UTC+2.
    const QDateTime at = message.date.toDateTime().toTimeZone(m_zone);
    //: The date of a quoted message: the full date, then the short time.
    return tr("%1 at %2")
        .arg(m_locale.toString(at.date(), QLocale::LongFormat), shortTimeText(at.time(), m_locale));
}

void ComposeSession::prepare()
{
    // Fills the session once; a second call would overwrite what the user has typed since.
    if (m_ready || !m_store)
        return;
    const MailStore &store = *m_store;

    // The addresses of every account, not just the acting one, so a reply leaves out the user's
    // other mailboxes as well.
    QSet<QString> own;
    for (const SendAsAlias &a : store.allAliases())
        own.insert(a.email.toLower());

    if (m_context.message) {
        const MessageDetail &m = *m_context.message;

        // The first of the account's aliases the message was addressed to.
        const QList<SendAsAlias> aliases
            = m_context.account ? store.aliases().value(*m_context.account) : QList<SendAsAlias>();
        // deliveredTo can name an alias that is in neither To nor Cc, as with a blind copy.
        const QString addressed = (m.to + u',' + m.cc + u',' + m.deliveredTo).toLower();
        m_from.reset();
        for (const SendAsAlias &a : aliases) {
            // An empty address has to be skipped: contains() is true for an empty string, so it
            // would match every message.
            if (!a.email.isEmpty() && addressed.contains(a.email.toLower())) {
                m_from = a;
                break;
            }
        }
        if (!m_from)
            m_from = store.defaultSender(m_context.account);

        m_inline = m.inlineParts;

        // Inline parts are left out of the attachment list because makeOutgoing() sends them as
        // images of the quote; listed here too, they would go out twice.
        QSet<QString> inlineIDs;
        for (const InlinePart &p : m.inlineParts)
            inlineIDs.insert(p.info.attachmentID);
        QList<ComposeAttachment> carried;
        for (const AttachmentInfo &info : m.attachments) {
            if (inlineIDs.contains(info.attachmentID))
                continue;
            ComposeAttachment a;
            a.filename = info.filename;
            a.mimeType = info.mimeType;
            a.size = info.size;
            // Only the description is copied. The bytes are fetched in makeOutgoing(), so opening
            // the window does not wait for a download.
            a.remote = info;
            carried.append(a);
        }

        switch (m_context.kind) {
        case ComposeContext::Kind::newMessage:
            break;
        // A reply quotes the message but leaves its attachments behind; only a forward and a draft
        // take the carried list.
        case ComposeContext::Kind::reply:
        case ComposeContext::Kind::replyAll:
            prepareReply(m, own);
            prepareQuote(m);
            break;
        case ComposeContext::Kind::forward:
            prepareForward(m, std::move(carried));
            prepareQuote(m);
            break;
        case ComposeContext::Kind::draft:
            prepareDraft(m, std::move(carried));
            break;
        }
    } else {
        m_from = store.defaultSender(m_context.account);
    }

    // Taken after every field has its first value, so the prefilled text does not count as an
    // edit. m_ready is set before the signal, so listeners already find a session that can be
    // compared.
    m_initial = snapshot();
    m_ready = true;
    emit prepared();
}

// Gathers candidate recipients, drops duplicates and the user's own addresses, then puts the
// primary addressee in To and, for a reply to all, the rest in Cc.
void ComposeSession::prepareReply(const MessageDetail &m, const QSet<QString> &own)
{
    const bool all = m_context.kind == ComposeContext::Kind::replyAll;
    // The test ignores case, so "RE: Lunch" stays as it is and "Lunch" becomes "Re: Lunch";
    // replies do not pile up prefixes.
    m_subject = m.subject.toLower().startsWith(QLatin1String("re:")) ? m.subject : QStringLiteral("Re: ") + m.subject;

    const bool senderOwn = own.contains(m.fromEmail.toLower());
    // Answering one's own message writes to its recipients again instead of to oneself. Otherwise
    // Reply-To, when present, goes before the sender's address.
    const QString primary = senderOwn ? m.to : (!m.replyTo.isEmpty() ? m.replyTo : m.fromEmail);

    QStringList candidates { primary };
    if (all)
        candidates += formattedAddresses(m.to) + formattedAddresses(m.cc);
    QStringList entries;
    // Parsed once more because the primary may be a whole To header: "a, b" has to become two
    // entries before duplicates can be found.
    for (const QString &c : std::as_const(candidates))
        entries += formattedAddresses(c);

    struct Kept
    {
        QString entry;
        QString key;
    };
    QList<Kept> kept;
    QSet<QString> seen;
    for (const QString &e : std::as_const(entries)) {
        const QString key = addressKey(e);
        // The first spelling of an address wins. Own addresses go, unless the user wrote the
        // message: then they may be real recipients, such as a note sent to oneself.
        const bool dropped = key.isEmpty() || seen.contains(key) || (own.contains(key) && !senderOwn);
        seen.insert(key);
        if (!dropped)
            kept.append({ e, key });
    }

    QSet<QString> primaryKeys;
    for (const QString &d : formattedAddresses(primary))
        primaryKeys.insert(addressKey(d));
    QStringList to;
    QSet<QString> toKeys;
    // For a reply to all to a message from A to me and B, with C in Cc, the kept entries are A, B
    // and C; A goes to To, B and C to Cc.
    for (const Kept &k : std::as_const(kept)) {
        if (primaryKeys.contains(k.key)) {
            to.append(k.entry);
            toKeys.insert(k.key);
        }
    }
    // Happens when the primary was dropped, for example a Reply-To that names only the user. The
    // first entry left moves to To, because canSend() needs one there.
    if (to.isEmpty() && !kept.isEmpty()) {
        to.append(kept.first().entry);
        toKeys.insert(kept.first().key);
    }
    m_to = to.join(QStringLiteral(", "));
    QStringList cc;
    if (all) {
        for (const Kept &k : std::as_const(kept)) {
            if (!toKeys.contains(k.key))
                cc.append(k.entry);
        }
    }
    m_cc = cc.join(QStringLiteral(", "));

    m_inReplyTo = m.messageIDHeader;
    // The chain so far plus the answered message, which lets mail programs thread the reply. With
    // no earlier chain, the trim removes the leading space.
    m_references = trimmedBlanks(m.references + u' ' + m.messageIDHeader);
}

void ComposeSession::prepareForward(const MessageDetail &m, QList<ComposeAttachment> carried)
{
    // Recipients and the reply headers stay unset, so a forward starts a conversation of its own.
    m_subject = m.subject.toLower().startsWith(QLatin1String("fwd:")) ? m.subject : QStringLiteral("Fwd: ") + m.subject;
    m_attachments = std::move(carried);
}

// Builds the HTML and the plain form of one quote. It may run on a worker thread, so it works from
// its arguments alone and must not read session state.
ComposeSession::Quote ComposeSession::quoteOf(const MessageDetail &m, bool forward, const QString &date)
{
    QString sourceHTML;
    QString sourcePlain;
    if (m.isHTML) {
        // cidBody goes first: makeOutgoing() looks for "cid:" references in the quote to decide
        // which images to attach.
        sourceHTML = m.cidBody.value_or(m.body);
        sourcePlain = plainText(sourceHTML);
    } else {
        // Escaped before the breaks go in, so that markup typed in a plain message shows as text
        // and the breaks still work.
        sourceHTML = withLineBreaks(htmlEscaped(m.body));
        sourcePlain = m.body;
    }
    // The sender's address is escaped too: a From without a closing ">" is taken whole.
    const QString senderHTML
        = htmlEscaped(m.fromName) + QStringLiteral(" &lt;") + htmlEscaped(m.fromEmail) + QStringLiteral("&gt;");
    Quote quote;
    if (forward) {
        quote.html = QStringLiteral("<br><div class=\"gmail_quote\">---------- Forwarded message ---------<br>From: ")
            + senderHTML + QStringLiteral("<br>Date: ") + date + QStringLiteral("<br>Subject: ") + htmlEscaped(m.subject)
            + QStringLiteral("<br>To: ") + htmlEscaped(m.to) + QStringLiteral("<br><br>") + sourceHTML
            + QStringLiteral("</div>");
        quote.plain = QStringLiteral("\n\n---------- Forwarded message ---------\nFrom: ") + m.fromName
            + QStringLiteral(" <") + m.fromEmail + QStringLiteral(">\nDate: ") + date + QStringLiteral("\nSubject: ")
            + m.subject + QStringLiteral("\nTo: ") + m.to + QStringLiteral("\n\n") + sourcePlain;
        return quote;
    }
    quote.html = QStringLiteral("<br><div class=\"gmail_quote\"><div dir=\"ltr\" class=\"gmail_attr\">On ") + date
        + QStringLiteral(", ") + senderHTML
        + QStringLiteral(" wrote:<br></div><blockquote class=\"gmail_quote\" style=\"margin:0px 0px 0px 0.8ex;"
                         "border-left:1px solid rgb(204,204,204);padding-left:1ex\">")
        + sourceHTML + QStringLiteral("</blockquote></div>");
    quote.plain = QStringLiteral("\n\nOn ") + date + QStringLiteral(", ") + m.fromName + QStringLiteral(" <") + m.fromEmail
        + QStringLiteral("> wrote:\n");
    // Two characters for each line: "a\n\nb" has two line breaks and three lines, so 2 * 2 + 2 = 6
    // extra.
    quote.plain.reserve(quote.plain.size() + sourcePlain.size() + sourcePlain.count(u'\n') * 2 + 2);
    // Every line, empty ones too, behind "> ".
    qsizetype from = 0;
    // "a\n\nb" becomes "> a\n> \n> b". The last line has no line break after it, so the search
    // finds none and the loop ends there.
    for (;;) {
        const qsizetype end = sourcePlain.indexOf(u'\n', from);
        quote.plain += QStringLiteral("> ");
        quote.plain += QStringView(sourcePlain).mid(from, end < 0 ? sourcePlain.size() - from : end - from);
        if (end < 0)
            break;
        quote.plain += u'\n';
        from = end + 1;
    }
    return quote;
}

void ComposeSession::prepareQuote(const MessageDetail &m)
{
    const bool forward = m_context.kind == ComposeContext::Kind::forward;
    const QString date = dateText(m);
    // A short quote is built at once and is there before prepared() is emitted. A longer one goes
    // to a worker, and quoteChanged() tells when it has come.
    if (m.cidBody.value_or(m.body).size() <= quickQuoteLimit) {
        const Quote quote = quoteOf(m, forward, date);
        m_quoteHTML = quote.html;
        m_quotePlain = quote.plain;
        return;
    }
    // Only the message's values cross to the worker; a later quote than this one never comes.
    m_quotePending = true;
    m_quoting = QtConcurrent::run([m, forward, date]() -> Quote {
        try {
            return quoteOf(m, forward, date);
        } catch (...) {
            return {}; // out of memory: the message goes without its quote
        }
    });
    // The watcher is a child of the session and the session is the receiver, so a session deleted
    // first is not called back.
    auto *watcher = new QFutureWatcher<Quote>(this);
    connect(watcher, &QFutureWatcher<Quote>::finished, this, [this, watcher] {
        watcher->deleteLater();
        takeQuote(watcher->result());
    });
    watcher->setFuture(m_quoting);
}

void ComposeSession::takeQuote(const Quote &quote)
{
    // The result can arrive twice, from the watcher and from makeOutgoing() waiting for it. The
    // first clears the flag and the second is ignored, so quoteChanged() is emitted once.
    if (!m_quotePending)
        return;
    m_quotePending = false;
    m_quoteHTML = quote.html;
    m_quotePlain = quote.plain;
    emit quoteChanged();
}

void ComposeSession::prepareDraft(const MessageDetail &m, QList<ComposeAttachment> carried)
{
    // The draft's own sender replaces the alias that prepare() chose from the recipients; when no
    // alias has that address, the earlier choice stays.
    if (m_context.account && m_store) {
        const QString sender = m.fromEmail.toLower();
        for (const SendAsAlias &a : m_store->aliases().value(*m_context.account)) {
            if (a.email.toLower() == sender) {
                m_from = a;
                break;
            }
        }
    }
    m_to = m.to;
    m_cc = m.cc;
    m_bcc = m.bcc;
    m_subject = m.subject;
    // The stored body is taken apart again into the user's text, the signature and the quote. Of
    // the signature only the switch is kept, since makeOutgoing() writes it anew and would
    // otherwise add a second one.
    const MIME::HtmlSplit split = MIME::htmlToText(m.cidBody.value_or(m.body), m.isHTML);
    m_text = split.text;
    m_useSignature = split.signature;
    m_quoteHTML = split.quote;
    m_quotePlain = split.quote.isEmpty() ? QString() : QStringLiteral("\n\n") + plainText(split.quote);
    // An empty header becomes no value, because replyThreadID() takes the mere presence of
    // m_inReplyTo as the sign of a reply.
    m_inReplyTo = m.inReplyTo.isEmpty() ? std::nullopt : std::optional<QString>(m.inReplyTo);
    m_references = m.references.isEmpty() ? std::nullopt : std::optional<QString>(m.references);
    m_attachments = std::move(carried);
}

// ---- Signature -----------------------------------------------------------------------------

QString ComposeSession::effectiveSignature(const SendAsAlias &alias) const
{
    if (m_store) {
        const AccountSettings settings = m_store->accountSettings(alias.account);
        const QString mobile = settings.mobileSignature.trimmed();
        // The mobile signature wins only when it is switched on and not blank. It is plain text
        // and gets escaped, while the alias's signature is returned unchanged and used as HTML.
        if (settings.useMobileSignature && !mobile.isEmpty())
            return withLineBreaks(htmlEscaped(mobile));
    }
    return alias.signature;
}

QString ComposeSession::signatureCaption(const SendAsAlias &alias) const
{
    if (m_store) {
        const AccountSettings settings = m_store->accountSettings(alias.account);
        // Has to stay the same test as in effectiveSignature(), or the caption would name the
        // wrong source.
        if (settings.useMobileSignature && !settings.mobileSignature.trimmed().isEmpty())
            return tr("Mobile signature from Settings.");
    }
    return tr("Synced from Gmail settings for %1.").arg(alias.email);
}

// ---- The outgoing message ------------------------------------------------------------------

QCoro::Task<MIME::Outgoing> ComposeSession::makeOutgoing(SendAsAlias alias)
{
    // The store and the account are copied along with this guard, so that after a suspension they
    // can be used without reading members of a session that may be gone.
    const QPointer<ComposeSession> self(this);
    const QPointer<MailStore> store = m_store;
    const std::optional<QString> account = m_context.account;
    MIME::Outgoing out;

    if (m_quotePending) {
        // A copy of the future, since the member would go away with the session during the wait.
        // Waiting here keeps a quick send from leaving without its quote.
        QFuture<Quote> quoting = m_quoting;
        const Quote quote = co_await quoting;
        if (!self)
            throw CancellationError();
        takeQuote(quote);
    }

    // Iterates over a copy: the user may add or remove attachments while a download is suspended,
    // which would invalidate the loop.
    const QList<ComposeAttachment> attachments = m_attachments;
    for (const ComposeAttachment &a : attachments) {
        if (a.remote && account) {
            if (!store)
                throw CancellationError();
            const QByteArray bytes = co_await store->attachment(*account, a.remote->messageID, a.remote->attachmentID);
            out.attachments.append({ a.filename, a.mimeType, bytes });
        } else {
            out.attachments.append({ a.filename, a.mimeType, a.data.value_or(QByteArray()) });
        }
        if (!self)
            throw CancellationError();
    }

    const QList<InlinePart> parts = m_inline;
    for (const InlinePart &p : parts) {
        // Fetches just the images the quote refers to. A message without a quote gets none, even
        // though m_inline may list some.
        if (!m_quoteHTML.contains(QStringLiteral("cid:") + p.cid))
            continue;
        if (!account)
            break;
        if (!store)
            throw CancellationError();
        const QByteArray bytes = co_await store->attachment(*account, p.info.messageID, p.info.attachmentID);
        if (!self)
            throw CancellationError();
        out.inlineImages.append({ p.cid, p.info.filename, p.info.mimeType, bytes });
    }

    const QString signature = m_useSignature ? effectiveSignature(alias) : QString();
    out.html = QStringLiteral("<div dir=\"ltr\">") + withLineBreaks(htmlEscaped(m_text)) + QStringLiteral("</div>");
    out.text = m_text;
    // "-- " alone on a line is the customary signature delimiter, which mail programs use to
    // recognise the block; the trailing space belongs to it.
    if (!signature.isEmpty()) {
        out.html += signatureBlock + signature + QStringLiteral("</div>");
        out.text += QStringLiteral("\n\n-- \n") + plainText(signature);
    }
    // Both forms count together, since both are copied on the GUI thread here.
    if (m_quoteHTML.size() + m_quotePlain.size() <= quickQuoteLimit) {
        out.html += m_quoteHTML;
        out.text += m_quotePlain;
    } else {
        // Tens of megabytes of fresh text take the GUI thread long to write: joined on a worker.
        QFuture<Quote> joining = QtConcurrent::run(
            [head = Quote { out.html, out.text }, quote = Quote { m_quoteHTML, m_quotePlain }]() -> Quote {
                try {
                    return { head.html + quote.html, head.plain + quote.plain };
                } catch (...) {
                    return {};
                }
            });
        const Quote joined = co_await joining;
        if (!self)
            throw CancellationError();
        // The head holds at least its opening div, so empty HTML can only mean that the worker
        // failed. The error is raised again so that the send stops instead of delivering an empty
        // message.
        if (joined.html.isEmpty())
            throw std::bad_alloc();
        out.html = joined.html;
        out.text = joined.plain;
    }

    out.fromEmail = alias.email;
    // The alias's own name goes first, then the account's; if the account is not found either, the
    // name stays empty.
    if (!alias.displayName.isEmpty()) {
        out.fromName = alias.displayName;
    } else if (m_store) {
        if (const std::optional<MailAccount> owner = m_store->account(alias.account))
            out.fromName = owner->name;
    }
    out.to = m_to;
    out.cc = m_cc;
    out.bcc = m_bcc;
    out.subject = m_subject;
    out.inReplyTo = m_inReplyTo;
    out.references = m_references;
    co_return out;
}

// ---- Ending the window ---------------------------------------------------------------------

void ComposeSession::cancel()
{
    // An untouched window closes at once. For a changed one only the question is raised, and
    // saveDraft() or discard() then settles it.
    if (isChanged()) {
        setConfirmClose(true);
        return;
    }
    emit dismissRequested();
}

// Drops the edits without a call to the store, so a draft that was opened for editing is not
// changed here.
void ComposeSession::discard()
{
    setConfirmClose(false);
    emit dismissRequested();
}

void ComposeSession::saveDraft()
{
    setConfirmClose(false);
    startInBackground(saveDraftTask(), QStringLiteral("save draft"));
}

void ComposeSession::send()
{
    startInBackground(sendTask(), QStringLiteral("send"));
}

// The log and the user get different texts of the same error. The window is not asked to close, so
// the content stays for another try. Idle comes last, as it may schedule the deletion.
void ComposeSession::fail(const std::exception_ptr &error)
{
    qCInfo(storeLog).noquote() << "compose:" << errorText(error);
    setFailure(userErrorText(error));
    setBusy(false);
}

void ComposeSession::finish()
{
    // Idle first: the window may be deleted as soon as it hears that it should close.
    const QPointer<ComposeSession> self(this);
    setBusy(false);
    if (self)
        emit dismissRequested();
}

QCoro::Task<void> ComposeSession::saveDraftTask()
{
    // A second request while one is running ends here, before it can change any state.
    if (!m_from || m_busy || !m_store)
        co_return;
    const QPointer<ComposeSession> self(this);
    const QPointer<MailStore> store = m_store;
    // The sender is fixed for the whole task. If the user picked another during a download, the
    // message, its thread and its draft ID could otherwise belong to different accounts.
    const SendAsAlias from = *m_from;
    setBusy(true);
    std::exception_ptr error;
    try {
        // Has to come before draftIDForSave(), which only reads the ID found here.
        co_await resolveDraftID();
        if (self) {
            const MIME::Outgoing outgoing = co_await makeOutgoing(from);
            if (self && store) {
                const std::optional<QString> threadID = replyThreadID(from);
                const std::optional<QString> replaced = draftIDForSave(from);
                const QByteArray raw = co_await buildMessageTask(outgoing);
                if (self && store)
                    co_await store->saveDraft(from.account, replaced, threadID, raw);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Without a session there is no window left to tell about success or failure.
    if (!self)
        co_return;
    if (error) {
        fail(error);
        co_return;
    }
    // Gmail has the draft: what follows cannot fail the save.
    if (store)
        co_await store->reloadAll(from.account);
    if (self)
        finish();
}

QCoro::Task<void> ComposeSession::sendTask()
{
    if (!m_from || m_busy || !m_store)
        co_return;
    const QPointer<ComposeSession> self(this);
    const QPointer<MailStore> store = m_store;
    const SendAsAlias from = *m_from;
    setBusy(true);
    std::exception_ptr error;
    try {
        co_await resolveDraftID();
        if (self) {
            MIME::Outgoing outgoing = co_await makeOutgoing(from);
            // The thread and the draft ID follow the fixed sender, not the one selected at this
            // moment.
            if (self && store)
                co_await store->send(std::move(outgoing), from.account, replyThreadID(from), draftIDForSave(from));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        fail(error);
    else
        finish();
}

QCoro::Task<void> ComposeSession::resolveDraftID()
{
    // Gmail gives a draft an ID other than its message's, so it has to be looked up. Once found it
    // is kept; after an empty answer the next save or send asks again.
    if (m_context.kind != ComposeContext::Kind::draft || m_draftID || !m_context.message || !m_context.account
        || !m_store)
        co_return;
    const QPointer<ComposeSession> self(this);
    const std::optional<QString> id = co_await m_store->findDraftID(*m_context.account, m_context.message->id);
    if (self && !m_draftID)
        m_draftID = id;
}

// Answers for the sender selected now; the running tasks pass the one they fixed at the start.
std::optional<QString> ComposeSession::replyThreadID() const
{
    return replyThreadID(m_from);
}

std::optional<QString> ComposeSession::draftIDForSave() const
{
    return draftIDForSave(m_from);
}

std::optional<QString> ComposeSession::replyThreadID(const std::optional<SendAsAlias> &alias) const
{
    // A Gmail thread ID holds within one mailbox only, so a message sent through an alias of
    // another account starts a new thread there.
    if (!alias || !m_context.account || alias->account != *m_context.account || !m_context.thread)
        return std::nullopt;
    switch (m_context.kind) {
    case ComposeContext::Kind::reply:
    case ComposeContext::Kind::replyAll:
        return m_context.thread->threadID;
    case ComposeContext::Kind::draft:
        // A draft counts as a reply when it has the header or when its thread holds something
        // besides itself: a count of 1 is the draft alone, 2 means there is a message to answer.
        if ((m_inReplyTo || m_context.thread->messageCount >= 2) && m_context.message)
            return m_context.message->threadID;
        return std::nullopt;
    case ComposeContext::Kind::newMessage:
    case ComposeContext::Kind::forward:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> ComposeSession::draftIDForSave(const std::optional<SendAsAlias> &alias) const
{
    const std::optional<QString> aliasAccount = alias ? std::optional<QString>(alias->account) : std::nullopt;
    // A draft can be replaced only in the account that holds it; with an alias of another account
    // no ID is given.
    return aliasAccount == m_context.account ? m_draftID : std::nullopt;
}

// ---- Attachments ---------------------------------------------------------------------------

qint64 ComposeSession::attachmentsTotal() const
{
    // Attachments not fetched yet count too, with the size the source message gives for them.
    qint64 total = 0;
    for (const ComposeAttachment &a : m_attachments)
        total += a.size;
    return total;
}

bool ComposeSession::addAttachment(const QString &filename, const QString &mimeType, const QByteArray &data)
{
    // A total of exactly the limit still passes. A refused file leaves the list as it was.
    if (attachmentsTotal() + data.size() > attachmentLimit) {
        setFailure(tr("Attachments are limited to 25 MB per message."));
        return false;
    }
    ComposeAttachment a;
    a.filename = filename;
    a.mimeType = mimeType;
    a.size = data.size();
    a.data = data;
    m_attachments.append(a);
    emit attachmentsChanged();
    return true;
}

// Returns the bytes, or nothing: with tooLarge set when the file exceeds the limit, without it
// when the file cannot be read. The limit is the room left, not the full allowance.
std::optional<QByteArray> ComposeSession::readPicked(const QString &path, qint64 limit, bool *tooLarge)
{
    *tooLarge = false;
    // Only regular files: a FIFO or a device would block or never end.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // The room can be below zero when a forward carries more than the limit; then even an empty
    // file stops here, before the limit is used as a read length.
    if (info.size() > limit) {
        *tooLarge = true;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was measured: never read past the limit.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // The one extra byte tells a full file from a longer one: with a limit of 10, a file grown to
    // 12 gives 11 bytes and is refused.
    if (bytes.size() > limit) {
        *tooLarge = true;
        return std::nullopt;
    }
    return bytes;
}

void ComposeSession::importFiles(const QStringList &paths)
{
    const QMimeDatabase types;
    for (const QString &path : paths) {
        bool tooLarge = false;
        // The room is worked out anew for each file. With 10 MB left, files of 8, 5 and 1 MB give
        // the first and the third: one that is too large does not stop the rest.
        const std::optional<QByteArray> bytes = readPicked(path, attachmentLimit - attachmentsTotal(), &tooLarge);
        if (tooLarge) {
            setFailure(tr("Attachments are limited to 25 MB per message."));
            continue;
        }
        if (!bytes)
            continue;
        // Goes by the name alone, without looking into the content; an unknown extension gets the
        // general binary type.
        const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        const QString mime
            = type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
        addAttachment(QFileInfo(path).fileName(), mime, *bytes);
    }
}

void ComposeSession::loadPhotos(const QStringList &paths)
{
    const QMimeDatabase types;
    for (const QString &path : paths) {
        bool tooLarge = false;
        const std::optional<QByteArray> bytes = readPicked(path, attachmentLimit - attachmentsTotal(), &tooLarge);
        if (tooLarge) {
            setFailure(tr("Attachments are limited to 25 MB per message."));
            continue;
        }
        // An empty photo is skipped, whereas importFiles() accepts an empty file.
        if (!bytes || bytes->isEmpty())
            continue;
        // Picked from the file system, a photo has a name of its own: it keeps it.
        const QFileInfo file(path);
        // Name and content are both used, so a photo with a missing extension can still be
        // recognised.
        const QMimeType type = types.mimeTypeForFileNameAndData(path, *bytes);
        const bool typed = type.isValid() && !type.isDefault();
        if (typed && (type.inherits(QStringLiteral("image/heic")) || type.inherits(QStringLiteral("image/heif")))) {
            // If the conversion fails, control falls through and the original bytes are attached
            // under their own type.
            if (const std::optional<QByteArray> jpeg = heifToJpeg(*bytes)) {
                // "a.b.heic" gives "a.b.jpg". A file named just ".heic" has no base name, so its
                // full name is used and it becomes ".heic.jpg".
                const QString base = file.completeBaseName().isEmpty() ? file.fileName() : file.completeBaseName();
                // The JPEG can be larger than the file that was measured, so the limit check in
                // addAttachment() matters here.
                addAttachment(base + QStringLiteral(".jpg"), QStringLiteral("image/jpeg"), *jpeg);
                continue;
            }
        }
        addAttachment(file.fileName(), typed ? type.name() : QStringLiteral("application/octet-stream"), *bytes);
    }
}

// The limit is written out here and in the failure messages, so a change of attachmentLimit has to
// be made in those texts too.
QString ComposeSession::footerText(qint64 total)
{
    //: The attachments' total size, then the fixed limit.
    return tr("%1 of 25 MB.").arg(ByteCount::text(total));
}
