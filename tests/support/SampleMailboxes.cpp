/*
 * Generates mail from fixed tables and a seeded random generator and puts it into a FakeMailbox.
 * buildAll calls build for each account, build creates the mailbox and passes it to fill, and fill
 * runs a short-lived Maker on it. Maker first adds labels and sender addresses and prepares pools
 * of texts and addresses, then composes one thread at a time from them. Its random choices all
 * come from one generator, so the order of the draws is part of the result: an added, removed or
 * moved draw changes the mail generated after it, as does a table whose length changes.
 */
#include "SampleMailboxes.h"

#include <QHash>
#include <QRandomGenerator>

namespace {

using Header = FakeMailbox::Header;

struct Person
{
    QString name;
    QString email;
};

// Names with accents, other scripts and an apostrophe are here so that header encoding and quoting
// get exercised. The order matters, since pick() selects by index.
const QList<Person> &people()
{
    static const QList<Person> list {
        {"Grace Hopper", "grace.hopper@example.org"},   {"Alan Turing", "alan@turing.example.net"},
        {"Jürgen Müller", "juergen.mueller@example.de"}, {"Zoë Ćirić", "zoe@example.hr"},
        {"María José García", "mj.garcia@example.es"},   {"李雷", "li.lei@example.cn"},
        {"Søren Kierkegaard", "soren@example.dk"},       {"Chiamaka Obi", "chiamaka.obi@example.ng"},
        {"Priya Raman", "priya@example.in"},             {"Olivier Dubois", "olivier.dubois@example.fr"},
        {"Hana Kobayashi", "hana.k@example.jp"},         {"Tom O'Neill", "tom.oneill@example.ie"},
        {"Ana Costa", "ana.costa@example.pt"},           {"Dmitri Volkov", "d.volkov@example.ru"},
        {"Fatima Haddad", "fatima@example.ma"},          {"Ben Carter", "ben@carter.example.com"},
    };
    return list;
}

struct Sender
{
    QString name;
    QString email;
    QString category; // label id
    // In these, %1 stands for a random person's name and %2 for a four-digit number; thread()
    // fills them in.
    QStringList subjects;
    bool list = false; // mailing list: "[list] " prefix and List-Id
};

// The list is static, so the pointer to a sender that thread() takes from it stays valid.
const QList<Sender> &bulkSenders()
{
    static const QList<Sender> list {
        {"Frindle", "notifications@frindle.example.com", "CATEGORY_SOCIAL",
         {"%1 commented on your photo", "You have 3 new connection requests", "%1 mentioned you in a post"}},
        {"Chirp", "no-reply@chirp.example.net", "CATEGORY_SOCIAL", {"%1 and 4 others liked your chirp", "Trending near you"}},
        {"Nordwind Outfitters", "deals@nordwind.example.com", "CATEGORY_PROMOTIONS",
         {"Up to 40% off rain jackets 🌧️", "Last chance: free shipping ends tonight", "New arrivals for spring"}},
        {"Café Bohème", "news@cafe-boheme.example.fr", "CATEGORY_PROMOTIONS", {"Crème brûlée week ☕", "Votre carte fidélité"}},
        {"Parcelo", "tracking@parcelo.example.com", "CATEGORY_UPDATES",
         {"Your order #%2 has shipped", "Delivery update for order #%2", "Your receipt from Parcelo"}},
        {"City Bank", "alerts@citybank.example.com", "CATEGORY_UPDATES", {"Your statement is ready", "Security alert: new sign-in"}},
        {"qt-interest", "interest@lists.qt.example.org", "CATEGORY_FORUMS",
         {"QNetworkReply and HTTP/2 multiplexing", "Re: QML ListView performance with 10k rows"}, true},
        {"rust-users", "users@lists.rust.example.org", "CATEGORY_FORUMS", {"Borrow checker and async closures", "Announcing 1.%2"}, true},
    };
    return list;
}

const QStringList personalSubjects {
    "Lunch on Thursday?", "Q3 budget review", "Photos from the weekend", "Re: contract draft", "Flight details",
    "Grüße aus München", "Réunion de l'équipe lundi", "東京出張の件", "Kickoff notes", "Your feedback on the proposal",
    "Quick question about the invoice", "Happy birthday! 🎉", "Moving the 1:1", "Ποτέ δεν είναι αργά", "Dinner at Ana's",
    "Release checklist", "Offsite agenda", "Can you review my PR?", "Apartment viewing", "Конференция в мае",
};

// Some sentences hold &, <, > or quotes on purpose: unescaped, they would break the HTML bodies
// built from them.
const QStringList sentences {
    "Thanks for getting back to me so quickly.",
    "I've attached the latest version, let me know what you think.",
    "Could we move the meeting to 3 pm?",
    "The numbers look good & the team is happy with the outcome.",
    "Let's discuss this in more detail on Monday.",
    "I won't be able to make it this week, sorry about that.",
    "Here is the summary we talked about: costs < budget, timeline > plan.",
    "Please find the notes from today's call below.",
    "Does the \"final\" draft still need a signature?",
    "Looking forward to seeing you next week!",
    "Mit freundlichen Grüßen aus dem Büro.",
    "Merci beaucoup pour ton aide.",
    "I'll send the updated figures by Friday.",
    "We shipped the fix this morning; it should be live now.",
};

// Names, types and the blobs below belong together by index. Reordering one list means reordering
// the others, and attachmentBlobs() also treats positions 0, 2 and 3 specially.
const QStringList attachmentNames {"report.pdf", "Q3-budget.xlsx", "photo.jpg", "notes.txt", "Präsentation.pptx", "contract v2.docx"};
const QStringList attachmentTypes {"application/pdf", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "image/jpeg",
                                   "text/plain", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
                                   "application/vnd.openxmlformats-officedocument.wordprocessingml.document"};

// Shared blobs: implicit sharing keeps thousands of attachments cheap.
const QList<QByteArray> &attachmentBlobs()
{
    static const QList<QByteArray> blobs = [] {
        QList<QByteArray> out;
        for (int k = 0; k < attachmentNames.size(); ++k) {
            QByteArray b = k == 0 ? QByteArray("%PDF-1.4\n") : k == 2 ? QByteArray("\xFF\xD8\xFF\xE0", 4) : QByteArray("PK\x03\x04", 4);
            if (k == 3)
                b = "Notes\n=====\n";
            // Pads each blob one byte at a time to an exact size that grows with the index: 512
            // bytes for k = 0, 1212 for k = 1, up to 4012 for k = 5. The filler is computed, not
            // drawn, so it leaves the random sequence alone.
            for (int i = 0; b.size() < 512 + 700 * k; ++i)
                b.append(char('A' + (i * 7 + k) % 26));
            out.append(b);
        }
        return out;
    }();
    return blobs;
}

const QByteArray &pngBytes()
{
    // A 1×1 transparent PNG.
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
    return png;
}

// Puts the whole text into a single Base64 encoded word: "Hi" becomes "=?UTF-8?B?SGk=?=".
QString encodedWord(const QString &text)
{
    return QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(text.toUtf8().toBase64()));
}

// Encoding is decided first because an encoded word needs no quotes. Otherwise a name with an
// apostrophe or comma is quoted, as with Tom O'Neill; a bare comma would read as the end of one
// address in a list. Other names go in as they are, non-ASCII letters included.
QString address(const QString &name, const QString &email, bool encode)
{
    if (encode)
        return QStringLiteral("%1 <%2>").arg(encodedWord(name), email);
    if (name.contains(u'\'') || name.contains(u','))
        return QStringLiteral("\"%1\" <%2>").arg(name, email);
    return QStringLiteral("%1 <%2>").arg(name, email);
}

class Maker
{
public:
    // Mixes the account into the seed so that each account gets its own sequence: seed 1 gives
    // 7936 for account 0 and 112665 for account 1. The arithmetic is unsigned, so a large seed
    // wraps around without harm. The options are kept by reference and must outlive the Maker.
    Maker(FakeMailbox &box, const SampleMailboxes::Options &o, int account)
        : m_box(box), m_o(o), m_rng(o.seed * 7919u + quint32(account) * 104729u + 17u), m_account(account)
    {
    }

    void run()
    {
        const QString me = m_box.email();
        // Derives a display name from the part before the @: "ada.lovelace" becomes "Ada
        // Lovelace", and "user6" becomes "User6".
        QStringList words = me.section(u'@', 0, 0).split(u'.');
        for (QString &w : words)
            w = w.left(1).toUpper() + w.mid(1);
        m_meName = words.join(u' ');
        m_box.setNow(m_o.now);
        // Needs m_meName, which goes into the owner's pooled address, and must come before the
        // first thread, which picks from the pools.
        makePools();
        m_box.addSystemLabels();
        // The order counts: thread() takes entry 0, Receipts, for bulk mail in the updates
        // category.
        m_userLabels = {m_box.addLabel(QStringLiteral("Receipts"), QStringLiteral("#16a766"), QStringLiteral("#ffffff")),
                        m_box.addLabel(QStringLiteral("Travel"), QStringLiteral("#4a86e8"), QStringLiteral("#ffffff")),
                        m_box.addLabel(QStringLiteral("Projects")),
                        m_box.addLabel(QStringLiteral("Projects/Zorvel"), QStringLiteral("#fad165"), QStringLiteral("#000000")),
                        m_box.addLabel(QStringLiteral("Familie & Freunde"))};
        // Kept out of m_userLabels, so no generated thread carries it.
        const QString hidden = m_box.addLabel(QStringLiteral("Old notifications"));
        for (qsizetype k = 0; k < m_box.labels.size(); ++k) {
            if (m_box.labels[k][u"id"].toString() == hidden) {
                // QJsonArray hands out values, so the label is copied, changed and written back;
                // editing the copy alone would leave the array as it was.
                QJsonObject l = m_box.labels[k].toObject();
                l.insert("labelListVisibility", "labelHide");
                m_box.labels[k] = l;
            }
        }
        m_box.addSendAs(me, m_meName, QStringLiteral("<div dir=\"ltr\">— %1</div>").arg(m_meName.toHtmlEscaped()), true);
        m_box.addSendAs(QStringLiteral("%1@work.example.com").arg(me.section(u'@', 0, 0)), m_meName,
                        QStringLiteral("<div>%1<br>Zorvel Mail · Engineering</div>").arg(m_meName.toHtmlEscaped()), false);
        // Only the first account gets this extra address with a pending verification, so a test
        // that needs one must use account 0.
        if (m_account == 0) {
            m_box.addSendAs(QStringLiteral("pending@example.com"), m_meName, QString(), false);
            QJsonObject last = m_box.sendAs.last().toObject();
            last.insert("verificationStatus", "pending");
            m_box.sendAs[m_box.sendAs.size() - 1] = last;
        }

        const qint64 nowMs = m_o.now.toMSecsSinceEpoch();
        // Widened to qint64 before multiplying, as even 30 days in milliseconds overflow a 32-bit
        // int. A span of zero or less counts as one day.
        const qint64 spanMs = qint64(std::max(1, m_o.daySpan)) * 86400000;
        for (int t = 0; t < m_o.threadsPerAccount; ++t) {
            // Spread over the span with more recent mail than old: the square of a uniform value.
            const double u = m_rng.generateDouble();
            // Squaring pulls values towards now: with a span of 365 days, u = 0.5 gives about 91
            // days ago, so about half of the threads fall in the latest quarter. The threads are
            // therefore not generated in date order.
            const qint64 newest = nowMs - qint64(u * u * double(spanMs)) - m_rng.bounded(60000);
            thread(newest, nowMs);
        }
    }

private:
    // A share of 0 never hits and a share of 1 always does, because the draw lies in [0, 1). One
    // number is used up either way.
    bool chance(double p) { return m_rng.generateDouble() < p; }
    // The list must not be empty. The result refers into the list, so it lives only as long as the
    // list does.
    template<typename T>
    const T &pick(const QList<T> &list) { return list.at(m_rng.bounded(int(list.size()))); }

    // The counter keeps ids distinct within a mailbox whatever the random part is. It also marks
    // the current message: the unsubscribe link and the image's content id reuse its value.
    QString messageId()
    {
        return QStringLiteral("<%1.%2@mail.example.com>").arg(m_rng.generate64(), 0, 36).arg(++m_counter);
    }

    // Bodies and addresses come from pools so that thousands of messages share their strings.
    void makePools()
    {
        for (int k = 0; k < 512; ++k) {
            QStringList out;
            // Two to five sentences. The snippet is computed once per pooled text and shared by
            // the messages that pick it.
            const int count = 2 + int(m_rng.bounded(4));
            for (int s = 0; s < count; ++s)
                out.append(pick(sentences));
            const QString text = out.join(u' ');
            m_texts.append({text, FakeMailbox::snippetOf(text)});
        }
        // Only people get an encoded form, since thread() does not encode the names of bulk
        // senders or the owner.
        for (const Person &p : people()) {
            m_addresses.insert(p.email, address(p.name, p.email, false));
            m_encodedAddresses.insert(p.email, address(p.name, p.email, true));
        }
        for (const Sender &s : bulkSenders())
            m_addresses.insert(s.email, address(s.name, s.email, false));
        m_addresses.insert(m_box.email(), address(m_meName, m_box.email(), false));
    }

    void thread(qint64 newest, qint64 nowMs)
    {
        // With the defaults this gives 1 to 4. A maximum below the minimum yields the minimum,
        // because the range is held at one or more. Bulk threads draw the count too, but have a
        // single message.
        const int count = m_o.minMessages + int(m_rng.bounded(std::max(1, m_o.maxMessages - m_o.minMessages + 1)));
        const bool bulk = chance(0.45);
        const Sender *sender = bulk ? &pick(bulkSenders()) : nullptr;
        const Person &other = pick(people());
        // The chance is drawn before the option is looked at, here and for encodeSubject, so
        // switching encodedWords off changes how headers are written but not which mail is
        // generated.
        const bool encodeName = !bulk && chance(0.1) && m_o.encodedWords;
        const int messages = bulk ? 1 : count;

        QString subject;
        if (bulk) {
            // Uses replace() and not arg(), because arg() fills the lowest marker present: in
            // "Announcing 1.%2" the person's name would land where the number belongs. Both values
            // are drawn even if the subject has no marker.
            subject = QString(pick(sender->subjects)).replace(QStringLiteral("%1"), pick(people()).name).replace(QStringLiteral("%2"), QString::number(1000 + m_rng.bounded(9000)));
            if (sender->list)
                subject = QStringLiteral("[%1] %2").arg(sender->name, subject);
        } else {
            subject = pick(personalSubjects);
        }
        const bool encodeSubject = chance(0.08) && m_o.encodedWords;

        QStringList common;
        const QString category = bulk ? sender->category : QStringLiteral("CATEGORY_PERSONAL");
        const qint64 age = nowMs - newest;
        // Mail of a week or less is not archived and draws no number here.
        const bool archived = age > 7 * 86400000LL && chance(m_o.archivedShare);
        const bool spam = chance(m_o.spamShare);
        const bool trash = !spam && chance(m_o.trashShare);
        if (chance(m_o.importantShare))
            common.append(QStringLiteral("IMPORTANT"));
        if (chance(m_o.userLabelShare))
            common.append(bulk && sender->category == u"CATEGORY_UPDATES" ? m_userLabels[0] : pick(m_userLabels));
        const bool unread = chance(m_o.unreadShare);
        // -1 matches no message index, so nothing is starred.
        const int starredAt = chance(m_o.starredShare) ? int(m_rng.bounded(messages)) : -1;
        const bool attach = chance(m_o.attachmentShare);
        const bool inlineImage = chance(m_o.inlineImageShare);

        QList<FakeMailbox::Message> list;
        QStringList references;
        qint64 date = newest;
        QList<qint64> dates;
        // Walks back from the newest date and prepends, so dates[0] is the oldest message and the
        // last entry the newest. Gaps run from 5 minutes to 1804 minutes, about 30 hours.
        for (int k = 0; k < messages; ++k) {
            dates.prepend(date);
            date -= 60000 * (5 + qint64(m_rng.bounded(60 * 30)));
        }
        for (int k = 0; k < messages; ++k) {
            FakeMailbox::Message m;
            m.internalDate = dates[k];
            // In personal threads the other person opens and the owner answers at every odd index;
            // bulk mail has no owner messages.
            const bool fromMe = !bulk && k % 2 == 1;
            const QString from = m_addresses.value(bulk ? sender->email : fromMe ? m_box.email() : other.email);
            const QString fromShown = !bulk && !fromMe && encodeName ? m_encodedAddresses.value(other.email) : from;
            const QString to = fromMe ? m_addresses.value(other.email) : m_box.email();
            // Called before the headers that use m_counter, so they carry this message's number.
            const QString id = messageId();
            m.headers = {Header {QStringLiteral("From"), fromShown}, Header {QStringLiteral("To"), to}};
            if (!bulk && chance(0.2))
                m.headers.append(Header {QStringLiteral("Cc"), m_addresses.value(pick(people()).email)});
            const QString s = k == 0 ? subject : QStringLiteral("Re: ") + subject;
            m.headers.append(Header {QStringLiteral("Subject"), encodeSubject ? encodedWord(s) : s});
            m.headers.append(Header {QStringLiteral("Message-ID"), id});
            // A reply names its direct predecessor in In-Reply-To and all earlier ids, oldest
            // first, in References. The message's own id is appended only afterwards, or it would
            // refer to itself.
            if (!references.isEmpty()) {
                m.headers.append(Header {QStringLiteral("In-Reply-To"), references.last()});
                m.headers.append(Header {QStringLiteral("References"), references.join(u' ')});
            }
            references.append(id);
            if (bulk) {
                const QString domain = sender->email.section(u'@', 1);
                m.headers.append(Header {QStringLiteral("List-Unsubscribe"), QStringLiteral("<https://%1/unsubscribe?u=%2>, <mailto:unsubscribe@%1>").arg(domain).arg(m_counter)});
                if (!sender->list)
                    m.headers.append(Header {QStringLiteral("List-Unsubscribe-Post"), "List-Unsubscribe=One-Click"});
                else
                    m.headers.append(Header {QStringLiteral("List-Id"), QStringLiteral("<%1>").arg(QString(sender->email).replace(u'@', u'.'))});
            }
            const auto &[body, snippet] = pick(m_texts);
            m.text = body;
            m.snippet = snippet;
            m.htmlFromText = bulk || chance(0.7);

            m.labelIds = common;
            // The owner's messages get SENT in place of a category and INBOX; the shared labels,
            // SPAM and TRASH apply to both sides.
            if (fromMe) {
                m.labelIds.append(QStringLiteral("SENT"));
            } else {
                m.labelIds.append(category);
                if (!archived && !spam)
                    m.labelIds.append(QStringLiteral("INBOX"));
            }
            if (spam)
                m.labelIds.append(QStringLiteral("SPAM"));
            if (trash)
                m.labelIds.append(QStringLiteral("TRASH"));
            // Looking at the last two messages finds exactly one from the other side, whoever
            // wrote last: in a thread of four that is index 2, as index 3 is the owner's.
            if (unread && !fromMe && k >= messages - 2)
                m.labelIds.append(QStringLiteral("UNREAD"));
            if (k == starredAt)
                m.labelIds.append(QStringLiteral("STARRED"));

            const bool last = k == messages - 1;
            // Only a last message from the other side gets the file, so a personal thread that
            // ends with the owner's reply has none.
            if (attach && last && !fromMe) {
                const int a = int(m_rng.bounded(int(attachmentNames.size())));
                m.attachments.append(FakeMailbox::Attachment {attachmentNames[a], attachmentTypes[a], attachmentBlobs()[a], {}, {}});
            }
            // Writes its own HTML and switches the generated one off. The same cid goes into the
            // img tag and the attachment, which ties the two together. About half of these images
            // have no file name.
            if (inlineImage && last) {
                const QString cid = QStringLiteral("img%1@mail.example.com").arg(m_counter);
                m.htmlFromText = false;
                m.html = QStringLiteral("<div dir=\"ltr\"><p>%1</p><img src=\"cid:%2\" alt=\"logo\"></div>").arg(m.text.toHtmlEscaped(), cid);
                m.attachments.append(FakeMailbox::Attachment {chance(0.5) ? QStringLiteral("logo.png") : QString(), QStringLiteral("image/png"), pngBytes(), cid, {}});
            }
            list.append(std::move(m));
        }
        m_box.addThread(std::move(list));
    }

    FakeMailbox &m_box;
    const SampleMailboxes::Options &m_o;
    QRandomGenerator m_rng;
    int m_account;
    int m_counter = 0;
    QString m_meName;
    QStringList m_userLabels;
    QList<QPair<QString, QString>> m_texts; // body, snippet
    QHash<QString, QString> m_addresses, m_encodedAddresses; // by e-mail
};

} // namespace

// Names after the fifth are numbered by position, so index 5 is "user6". A larger count only adds
// to the end, and earlier accounts keep their addresses.
QStringList SampleMailboxes::accountEmails(int count)
{
    static const QStringList base {"ada.lovelace@example.com", "grace.hopper@example.com", "katherine.johnson@example.com",
                                   "margaret.hamilton@example.com", "hedy.lamarr@example.com"};
    QStringList out;
    for (int k = 0; k < count; ++k)
        out.append(k < base.size() ? base[k] : QStringLiteral("user%1@example.com").arg(k + 1));
    return out;
}

// The address comes from the mailbox, while accountIndex selects the random sequence and, at 0,
// the extra pending address.
void SampleMailboxes::fill(FakeMailbox &mailbox, const Options &options, int accountIndex)
{
    Maker(mailbox, options, accountIndex).run();
}

// Asks for one address more than the index and takes the last, so the index must be 0 or higher.
std::shared_ptr<FakeMailbox> SampleMailboxes::build(const Options &options, int accountIndex)
{
    auto box = std::make_shared<FakeMailbox>(accountEmails(accountIndex + 1).last());
    fill(*box, options, accountIndex);
    return box;
}

// Accounts do not depend on each other: number k comes out the same however many are built.
QList<std::shared_ptr<FakeMailbox>> SampleMailboxes::buildAll(const Options &options)
{
    QList<std::shared_ptr<FakeMailbox>> out;
    for (int k = 0; k < options.accounts; ++k)
        out.append(build(options, k));
    return out;
}
