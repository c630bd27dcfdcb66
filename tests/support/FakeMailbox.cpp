/*
 * Keeps a mailbox in memory and answers label, search and record queries about it as Gmail-style
 * JSON. Messages live in m_store, m_messages maps their ids to pointers into it, and m_threads
 * lists message ids per thread in the order added. Additions and label changes pass through
 * touch(), whose rising history number marks what changed and tells counts() when its cache is
 * stale. A search runs from parse() through matches() to page(), which sorts, cuts and issues the
 * next token; the ids it gives can then be passed to the record methods.
 */
#include "FakeMailbox.h"

#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace {

// Ids that knowsLabel() accepts and the search parser resolves even when `labels` holds no record
// for them.
const QStringList builtInLabels {"INBOX", "SENT", "DRAFT", "SPAM", "TRASH", "UNREAD", "STARRED", "IMPORTANT", "CHAT",
                                 "CATEGORY_PERSONAL", "CATEGORY_SOCIAL", "CATEGORY_UPDATES", "CATEGORY_FORUMS",
                                 "CATEGORY_PROMOTIONS"};

// Gmail operators this fake does not evaluate; any other "word:word" is plain text, as in Gmail.
const QSet<QString> unsupportedOperators {"bcc", "larger", "smaller", "size", "filename", "list", "deliveredto", "rfc822msgid",
                                          "around", "older", "newer"};

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gmail's snippets come HTML-escaped.
QString makeSnippet(const QString &text)
{
    // Cutting to 120 characters before escaping keeps an entity from being split; the escaped
    // result may be longer than 120.
    QString s = text.simplified().left(120);
    // The ampersand must be replaced first; done later, it would escape the entities written here
    // a second time.
    s.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;")).replace(u'\'', QStringLiteral("&#39;"));
    return s;
}

// A line becomes a div and an empty line a br. An empty text still splits into one empty line, so
// the result is never empty.
QString htmlOf(const QString &text)
{
    QString html = QStringLiteral("<div dir=\"ltr\">");
    for (const QString &line : text.split(u'\n'))
        html += line.isEmpty() ? QStringLiteral("<br>") : QStringLiteral("<div>") + line.toHtmlEscaped() + QStringLiteral("</div>");
    return html + QStringLiteral("</div>");
}

QString rfc2822Date(qint64 ms)
{
    // The C locale keeps day and month names in English on any machine. The time is taken in UTC,
    // which the fixed +0000 relies on.
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()), QStringLiteral("ddd, d MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

// Gmail's label: operator: case-insensitive, with spaces and slashes written as dashes.
QString labelSearchForm(QString name)
{
    // Both sides of a comparison go through this, so label:work-big-deals finds "Work/Big Deals".
    // Names differing just in these characters become equal, and the first record found wins.
    name = name.toLower();
    name.replace(u' ', u'-').replace(u'/', u'-');
    return name;
}

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

} // namespace

QString FakeMailbox::Message::header(const QString &name) const
{
    for (const Header &h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return {};
}

FakeMailbox::FakeMailbox(const QString &email) : m_email(email)
{
}

QString FakeMailbox::snippetOf(const QString &text)
{
    return makeSnippet(text);
}

QDateTime FakeMailbox::now() const
{
    // A valid m_now freezes the clock, which makes relative terms such as newer_than repeatable.
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

void FakeMailbox::addSystemLabels()
{
    // No duplicate check is made, so call this once per mailbox. Labels not shown lack the two
    // visibility keys altogether.
    const auto add = [this](const QString &id, bool shownInList) {
        QJsonObject l {{"id", id}, {"name", id}, {"type", "system"}};
        if (shownInList) {
            l.insert("messageListVisibility", "show");
            l.insert("labelListVisibility", "labelShow");
        }
        labels.append(l);
    };
    for (const char *id : {"CHAT", "SENT", "INBOX", "IMPORTANT", "TRASH", "DRAFT", "SPAM", "CATEGORY_FORUMS", "CATEGORY_UPDATES",
                           "CATEGORY_PERSONAL", "CATEGORY_PROMOTIONS", "CATEGORY_SOCIAL", "STARRED", "UNREAD"})
        add(QString::fromLatin1(id), QByteArray(id) == "INBOX" || QByteArray(id) == "SENT" || QByteArray(id) == "SPAM");
}

QString FakeMailbox::addLabel(const QString &name, const QString &backgroundColor, const QString &textColor)
{
    const QString id = QStringLiteral("Label_%1").arg(m_nextLabel++);
    QJsonObject l {{"id", id}, {"name", name}, {"type", "user"}, {"messageListVisibility", "show"}, {"labelListVisibility", "labelShow"}};
    if (!backgroundColor.isEmpty())
        l.insert("color", QJsonObject {{"backgroundColor", backgroundColor}, {"textColor", textColor.isEmpty() ? QStringLiteral("#000000") : textColor}});
    labels.append(l);
    return id;
}

QString FakeMailbox::labelIdByName(const QString &name) const
{
    for (const QJsonValue &l : labels) {
        if (l[u"name"].toString().compare(name, Qt::CaseInsensitive) == 0)
            return l[u"id"].toString();
    }
    return {};
}

void FakeMailbox::addSendAs(const QString &email, const QString &displayName, const QString &signature, bool isDefault)
{
    // isPrimary and treatAsAlias come from the same comparison, so they are always opposite.
    // isDefault is stored as given and does not clear the flag on earlier entries.
    sendAs.append(QJsonObject {{"sendAsEmail", email}, {"displayName", displayName}, {"replyToAddress", ""}, {"signature", signature},
                               {"isPrimary", email == m_email}, {"isDefault", isDefault}, {"treatAsAlias", email != m_email},
                               {"verificationStatus", "accepted"}});
}

void FakeMailbox::touch(Message &m)
{
    // Numbers are unique and rise across the whole mailbox. counts() compares m_history with the
    // value it cached, so a label change that skipped this call would leave its counts stale.
    m.historyId = ++m_history;
}

QString FakeMailbox::addThread(QList<Message> messages, const QString &threadId)
{
    // Empty threads are refused because threadListEntry() takes a thread's last message without
    // checking.
    if (messages.isEmpty())
        return {};
    QString id = threadId;
    if (id.isEmpty()) {
        id = messages.first().id;
        // m_nextId is read but not advanced, so the first message normally takes the same number
        // in addMessage(): with m_nextId 1 both become 18f0000000000001.
        if (id.isEmpty())
            id = QStringLiteral("%1").arg(0x18f0000000000000ULL + quint64(m_nextId), 16, 16, QChar(u'0'));
    }
    if (m_threads.contains(id))
        return {};
    m_threads.insert(id, Thread {id, {}});
    m_threadOrder.append(id);
    for (Message &m : messages)
        addMessage(id, std::move(m));
    return id;
}

QString FakeMailbox::addMessage(const QString &threadId, Message m)
{
    auto t = m_threads.find(threadId);
    if (t == m_threads.end())
        return {};
    // An id already taken is replaced without an error, so callers should use the returned one.
    // The loop skips numbers that collide with ids set by hand.
    if (m.id.isEmpty() || m_messages.contains(m.id)) {
        do
            m.id = QStringLiteral("%1").arg(0x18f0000000000000ULL + quint64(m_nextId++), 16, 16, QChar(u'0'));
        while (m_messages.contains(m.id));
    }
    m.threadId = threadId;
    if (m.snippet.isEmpty())
        m.snippet = makeSnippet(m.text);
    // These ids are built from m.id, so it must be settled first; the index keeps them apart
    // within one message.
    for (qsizetype k = 0; k < m.attachments.size(); ++k) {
        if (m.attachments[k].attachmentId.isEmpty())
            m.attachments[k].attachmentId = QStringLiteral("ANGjdJ_%1_%2").arg(m.id).arg(k);
    }
    touch(m);
    t->messageIds.append(m.id);
    // The id is copied before m is moved away. m_messages keeps the address of the stored element,
    // so m_store must be a container that leaves its elements in place as it grows.
    const QString id = m.id;
    m_store.push_back(std::move(m));
    m_messages.insert(id, &m_store.back());
    return id;
}

const FakeMailbox::Message *FakeMailbox::message(const QString &id) const
{
    return m_messages.value(id);
}

const FakeMailbox::Thread *FakeMailbox::thread(const QString &id) const
{
    auto it = m_threads.constFind(id);
    return it == m_threads.cend() ? nullptr : &*it;
}

QStringList FakeMailbox::threadIds() const
{
    return m_threadOrder;
}

QStringList FakeMailbox::threadLabelIds(const QString &threadId) const
{
    QSet<QString> all;
    if (const Thread *t = thread(threadId)) {
        for (const QString &id : t->messageIds)
            for (const QString &l : m_messages[id]->labelIds)
                all.insert(l);
    }
    QStringList out(all.begin(), all.end());
    out.sort();
    return out;
}

quint64 FakeMailbox::threadHistoryId(const QString &threadId) const
{
    // A thread stores no history id; the highest among its messages stands for it, so changing one
    // message moves the thread's value. An unknown id gives 0.
    quint64 h = 0;
    if (const Thread *t = thread(threadId)) {
        for (const QString &id : t->messageIds)
            h = std::max(h, m_messages[id]->historyId);
    }
    return h;
}

qint64 FakeMailbox::threadDate(const QString &threadId) const
{
    qint64 d = 0;
    if (const Thread *t = thread(threadId)) {
        for (const QString &id : t->messageIds)
            d = std::max(d, m_messages[id]->internalDate);
    }
    return d;
}

void FakeMailbox::relabel(Message &m, const QStringList &add, const QStringList &remove)
{
    // Edits a copy so the outcome can be compared with the old list. Removals come first, so a
    // label named in both lists ends up present, at the end.
    QStringList next = m.labelIds;
    for (const QString &r : remove)
        next.removeAll(r);
    for (const QString &a : add) {
        if (!next.contains(a))
            next.append(a);
    }
    // A request that changes nothing takes no new number: adding STARRED to a starred message
    // leaves its historyId alone.
    if (next != m.labelIds) {
        m.labelIds = next;
        touch(m);
    }
}

bool FakeMailbox::modifyMessage(const QString &id, const QStringList &add, const QStringList &remove)
{
    Message *m = m_messages.value(id);
    if (!m)
        return false;
    // True means the message exists, not that a label changed. Label ids are not checked here;
    // knowsLabel() does that.
    relabel(*m, add, remove);
    return true;
}

bool FakeMailbox::modifyThread(const QString &id, const QStringList &add, const QStringList &remove)
{
    const Thread *t = thread(id);
    if (!t)
        return false;
    for (const QString &m : t->messageIds)
        relabel(*m_messages[m], add, remove);
    return true;
}

bool FakeMailbox::trashMessage(const QString &id)
{
    // untrashMessage() does not restore what is removed here: a message with just INBOX ends up
    // with no labels after both calls.
    return modifyMessage(id, {QStringLiteral("TRASH")}, {QStringLiteral("INBOX"), QStringLiteral("SPAM")});
}

bool FakeMailbox::untrashMessage(const QString &id)
{
    return modifyMessage(id, {}, {QStringLiteral("TRASH")});
}

bool FakeMailbox::trashThread(const QString &id)
{
    return modifyThread(id, {QStringLiteral("TRASH")}, {QStringLiteral("INBOX"), QStringLiteral("SPAM")});
}

bool FakeMailbox::untrashThread(const QString &id)
{
    return modifyThread(id, {}, {QStringLiteral("TRASH")});
}

bool FakeMailbox::knowsLabel(const QString &id) const
{
    // Built-in ids count as known without a record, so this can be true where labelJson() gives an
    // empty object.
    if (builtInLabels.contains(id))
        return true;
    return std::any_of(labels.begin(), labels.end(), [&](const QJsonValue &l) { return l[u"id"].toString() == id; });
}

FakeMailbox::Counts FakeMailbox::counts(const QString &labelId) const
{
    // Counts for all labels are computed in one pass and kept until m_history moves, so asking for
    // many labels in a row stays cheap.
    if (m_countsAt != m_history) {
        m_counts.clear();
        for (const QString &tid : m_threadOrder) {
            QSet<QString> threadLabels;
            bool threadUnread = false;
            for (const QString &mid : m_threads[tid].messageIds) {
                const Message &m = *m_messages[mid];
                const bool unread = m.labelIds.contains(QStringLiteral("UNREAD"));
                threadUnread |= unread;
                for (const QString &l : m.labelIds) {
                    Counts &c = m_counts[l];
                    ++c.messagesTotal;
                    c.messagesUnread += unread;
                    threadLabels.insert(l);
                }
            }
            // A thread counts once per label, and as unread under each of its labels if one
            // message in it is unread. With one message in INBOX and another in SENT and UNREAD,
            // INBOX gets messagesUnread 0 but threadsUnread 1.
            for (const QString &l : threadLabels) {
                Counts &c = m_counts[l];
                ++c.threadsTotal;
                c.threadsUnread += threadUnread;
            }
        }
        m_countsAt = m_history;
    }
    return m_counts.value(labelId);
}

// ---- search ----

struct FakeMailbox::Term
{
    // Anywhere and Nothing test nothing about a message: matches() leaves hit true for them.
    // Anywhere works through spamTrash, which parse() sets.
    enum Kind { Label, After, Before, Text, HeaderText, Attachment, Anywhere, Nothing };
    Kind kind = Nothing;
    bool negate = false;
    QString label; // Label
    qint64 ms = 0; // After / Before
    QString text; // Text, HeaderText (lower case)
    QString header; // HeaderText
};

// The parsed form of a Search. A message must satisfy the terms and carry the labelIds together;
// problems collects what could not be honoured and reaches the caller in Page without stopping the
// search.
struct FakeMailbox::Query
{
    QList<Term> terms;
    QStringList labelIds;
    bool spamTrash = false;
    QStringList problems;
};

FakeMailbox::Query FakeMailbox::parse(const Search &search) const
{
    Query query;
    query.labelIds = search.labelIds;
    // Asking for SPAM or TRASH by id has to lift the default exclusion, or such a search would
    // come back empty.
    query.spamTrash = search.includeSpamTrash || search.labelIds.contains(QStringLiteral("SPAM")) || search.labelIds.contains(QStringLiteral("TRASH"));

    // Split at spaces outside double quotes; quotes are kept out of the words.
    QStringList words;
    QString current;
    // `any` records that a word has begun even if it has no characters, so an empty pair of quotes
    // still makes a word. Example: from:"Ann Lee" x gives two words, from:Ann Lee and x.
    bool quoted = false, any = false;
    for (const QChar c : search.q) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                words.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        words.append(current);
    if (quoted)
        query.problems.append(QStringLiteral("unbalanced quote in q=\"%1\"").arg(search.q));

    const auto labelTerm = [&](const QString &id) {
        Term t;
        t.kind = Term::Label;
        t.label = id;
        return t;
    };
    const auto byName = [&](const QString &value) -> QString {
        const QString wanted = labelSearchForm(value);
        for (const QJsonValue &l : labels) {
            if (labelSearchForm(l[u"name"].toString()) == wanted || l[u"id"].toString().toLower() == wanted)
                return l[u"id"].toString();
        }
        for (const QString &id : builtInLabels) {
            if (id.toLower() == wanted)
                return id;
        }
        return QStringLiteral("\x01unknown"); // an unknown label matches nothing, as in Gmail
    };
    // The last character is the unit and the rest the number: 2d becomes 2 and d, a limit two days
    // before now(). An empty value, a negative number or another unit is reported as a problem and
    // yields Term::Nothing.
    const auto age = [&](const QString &value, Term::Kind kind, const QString &word) {
        Term t;
        t.kind = kind;
        const QChar unit = value.isEmpty() ? QChar() : value.back().toLower();
        bool ok = false;
        const int n = value.chopped(value.isEmpty() ? 0 : 1).toInt(&ok);
        const QDateTime base = now();
        if (!ok || n < 0 || (unit != u'd' && unit != u'm' && unit != u'y')) {
            query.problems.append(QStringLiteral("unreadable term \"%1\"").arg(word));
            t.kind = Term::Nothing;
        } else {
            t.ms = (unit == u'd' ? base.addDays(-n) : unit == u'm' ? base.addMonths(-n) : base.addYears(-n)).toMSecsSinceEpoch();
        }
        return t;
    };

    for (const QString &word : std::as_const(words)) {
        // Grouping is not evaluated: the word is dropped and the others still apply, so from:a OR
        // from:b reports a problem and then requires both.
        if (word == u"OR" || word.contains(u'(') || word.contains(u')') || word.contains(u'{') || word.contains(u'}')) {
            query.problems.append(QStringLiteral("unsupported search syntax \"%1\" in q=\"%2\"").arg(word, search.q));
            continue;
        }
        if (word == u"AND")
            continue;
        bool negate = word.startsWith(u'-') && word.size() > 1;
        const QString body = negate ? word.mid(1) : word;
        // The split is at the first colon, which must follow at least one character: subject:a:b
        // has the value a:b, while :b has no operator and stays plain text.
        const qsizetype colon = body.indexOf(u':');
        const QString op = colon > 0 ? body.left(colon).toLower() : QString();
        const QString value = colon > 0 ? body.mid(colon + 1) : body;
        const QString lower = value.toLower();
        Term t;
        if (op == u"in") {
            static const QHash<QString, QString> places {{"inbox", "INBOX"}, {"sent", "SENT"}, {"draft", "DRAFT"}, {"drafts", "DRAFT"},
                                                         {"spam", "SPAM"}, {"trash", "TRASH"}, {"starred", "STARRED"},
                                                         {"important", "IMPORTANT"}, {"unread", "UNREAD"}, {"chats", "CHAT"}};
            // Names missing from the table fall back to a label lookup, so in:work-big-deals acts
            // like label:work-big-deals.
            if (lower == u"anywhere")
                t.kind = Term::Anywhere;
            else
                t = labelTerm(places.value(lower, byName(value)));
        } else if (op == u"label") {
            t = labelTerm(byName(value));
        } else if (op == u"is") {
            if (lower == u"unread" || lower == u"starred" || lower == u"important") {
                t = labelTerm(lower.toUpper());
            } else if (lower == u"read") {
                // Being read has no label; it is the absence of UNREAD. Flipping negate instead of
                // setting it lets -is:read mean unread.
                t = labelTerm(QStringLiteral("UNREAD"));
                negate = !negate;
            } else {
                query.problems.append(QStringLiteral("unsupported term \"%1\"").arg(word));
                continue;
            }
        } else if (op == u"category") {
            static const QHash<QString, QString> categories {{"primary", "CATEGORY_PERSONAL"}, {"personal", "CATEGORY_PERSONAL"},
                                                             {"social", "CATEGORY_SOCIAL"}, {"updates", "CATEGORY_UPDATES"},
                                                             {"forums", "CATEGORY_FORUMS"}, {"promotions", "CATEGORY_PROMOTIONS"}};
            if (!categories.contains(lower)) {
                query.problems.append(QStringLiteral("unknown category in \"%1\"").arg(word));
                continue;
            }
            t = labelTerm(categories.value(lower));
        } else if (op == u"newer_than") {
            t = age(lower, Term::After, word);
        } else if (op == u"older_than") {
            t = age(lower, Term::Before, word);
        } else if (op == u"after" || op == u"before") {
            // Dates as YYYY/MM/DD (midnight UTC here; Gmail uses the account's zone) or epoch seconds.
            QDate d = QDate::fromString(value, QStringLiteral("yyyy/M/d"));
            if (!d.isValid())
                d = QDate::fromString(value, QStringLiteral("yyyy-M-d"));
            // A plain number is taken as epoch seconds: after:1714521600 and after:2024/5/1 both
            // give a limit of 1714521600000 ms.
            bool isSeconds = false;
            const qint64 seconds = value.toLongLong(&isSeconds);
            if (!d.isValid() && !isSeconds) {
                query.problems.append(QStringLiteral("unreadable date in \"%1\"").arg(word));
                continue;
            }
            t.kind = op == u"after" ? Term::After : Term::Before;
            t.ms = isSeconds ? seconds * 1000 : QDateTime(d, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        } else if (op == u"from" || op == u"to" || op == u"cc" || op == u"subject") {
            t.kind = Term::HeaderText;
            t.header = op;
            t.text = lower;
        } else if (op == u"has") {
            if (lower != u"attachment") {
                query.problems.append(QStringLiteral("unsupported term \"%1\"").arg(word));
                continue;
            }
            t.kind = Term::Attachment;
        } else if (unsupportedOperators.contains(op)) {
            query.problems.append(QStringLiteral("unsupported operator \"%1\" in q=\"%2\"").arg(op, search.q));
            continue;
        } else {
            // An unlisted operator such as foo:bar lands here and is searched for whole, colon
            // included, because body is used and not value.
            t.kind = Term::Text;
            t.text = body.toLower();
        }
        t.negate = negate;
        // negate must be final by now. in:spam opens both spam and trash to the whole query, while
        // -in:spam leaves the default exclusion as it was.
        if (!negate && ((t.kind == Term::Label && (t.label == u"SPAM" || t.label == u"TRASH")) || t.kind == Term::Anywhere))
            query.spamTrash = true;
        query.terms.append(t);
    }
    return query;
}

bool FakeMailbox::matches(const Message &m, const Query &query) const
{
    if (!query.spamTrash && (m.labelIds.contains(QStringLiteral("SPAM")) || m.labelIds.contains(QStringLiteral("TRASH"))))
        return false;
    for (const QString &l : query.labelIds) {
        if (!m.labelIds.contains(l))
            return false;
    }
    for (const Term &t : query.terms) {
        bool hit = true;
        switch (t.kind) {
        case Term::Label:
            hit = m.labelIds.contains(t.label);
            break;
        case Term::After:
            // Both date bounds are strict, so a message dated exactly at the limit matches neither
            // after nor before.
            hit = m.internalDate > t.ms;
            break;
        case Term::Before:
            hit = m.internalDate < t.ms;
            break;
        case Term::Text:
            // Plain words are looked for in the subject, sender and snippet, not in the full text,
            // so a word beyond the snippet is not found.
            hit = m.header(QStringLiteral("Subject")).contains(t.text, Qt::CaseInsensitive)
                || m.header(QStringLiteral("From")).contains(t.text, Qt::CaseInsensitive) || m.snippet.contains(t.text, Qt::CaseInsensitive);
            break;
        case Term::HeaderText:
            hit = m.header(t.header).contains(t.text, Qt::CaseInsensitive);
            break;
        case Term::Attachment:
            hit = std::any_of(m.attachments.begin(), m.attachments.end(), [](const Attachment &a) { return !a.filename.isEmpty(); });
            break;
        case Term::Anywhere:
        case Term::Nothing:
            break;
        }
        // Rejects the message when a plain term missed (both false) or a negated one hit (both
        // true).
        if (hit == t.negate)
            return false;
    }
    return true;
}

FakeMailbox::Page FakeMailbox::page(QList<QPair<qint64, QString>> keyed, int maxResults, const QString &pageToken) const
{
    // Newest first; the id breaks ties so the order is total and paging stays stable.
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
    Page p;
    // Counts the matches as a whole, whatever the token or page size.
    p.resultSizeEstimate = int(keyed.size());
    qsizetype start = 0;
    if (!pageToken.isEmpty()) {
        // The token is the sort key of the last row handed out, so changes between pages never repeat or skip rows.
        const QString cursor = QString::fromUtf8(QByteArray::fromBase64(pageToken.toLatin1(), QByteArray::Base64UrlEncoding));
        // The date holds no colon, so the first one ends it and the id may contain others. A token
        // without a colon or a readable number gives an empty page marked badToken.
        const qsizetype colon = cursor.indexOf(u':');
        bool ok = false;
        const qint64 date = cursor.left(colon).toLongLong(&ok);
        if (colon < 0 || !ok) {
            p.badToken = true;
            return p;
        }
        const QPair<qint64, QString> last {date, cursor.mid(colon + 1)};
        // The comparison must be the same as in the sort above. It finds the first row past the
        // token's key, even if that row has since gone: with rows (300,a), (200,c), (200,b) and
        // two per page, the token holds 200:c and the next page starts at b.
        start = std::upper_bound(keyed.begin(), keyed.end(), last, [](const auto &a, const auto &b) {
                    return a.first != b.first ? a.first > b.first : a.second > b.second;
                }) - keyed.begin();
    }
    const qsizetype end = std::min<qsizetype>(keyed.size(), start + maxResults);
    for (qsizetype k = start; k < end; ++k)
        p.ids.append(keyed[k].second);
    // The last page carries no token, which tells a caller to stop. maxResults must be at least 1,
    // as the token is taken from the row before end.
    if (end < keyed.size())
        p.nextPageToken = base64Url(QStringLiteral("%1:%2").arg(keyed[end - 1].first).arg(keyed[end - 1].second).toUtf8());
    return p;
}

FakeMailbox::Page FakeMailbox::searchThreads(const Search &search, int maxResults, const QString &pageToken) const
{
    const Query query = parse(search);
    QList<QPair<qint64, QString>> keyed;
    for (const QString &tid : m_threadOrder) {
        const Thread &t = m_threads[tid];
        // One message has to meet the whole query: from:ann is:unread does not match a thread
        // where Ann's message is read and someone else's is unread.
        const bool hit = std::any_of(t.messageIds.begin(), t.messageIds.end(), [&](const QString &mid) { return matches(*m_messages[mid], query); });
        // The key is the date of the thread's newest message, even when the match is an older one.
        if (hit)
            keyed.append({threadDate(tid), tid});
    }
    Page p = page(std::move(keyed), maxResults, pageToken);
    p.problems = query.problems;
    return p;
}

FakeMailbox::Page FakeMailbox::searchMessages(const Search &search, int maxResults, const QString &pageToken) const
{
    const Query query = parse(search);
    QList<QPair<qint64, QString>> keyed;
    for (const Message &m : m_store) {
        if (matches(m, query))
            keyed.append({m.internalDate, m.id});
    }
    Page p = page(std::move(keyed), maxResults, pageToken);
    p.problems = query.problems;
    return p;
}

// ---- records ----

QJsonObject FakeMailbox::payloadJson(const Message &m, Format format, const QStringList &metadataHeaders) const
{
    const auto headersJson = [](const QList<Header> &headers, const QStringList &only) {
        QJsonArray a;
        for (const Header &h : headers) {
            if (only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString &o) { return o.compare(h.name, Qt::CaseInsensitive) == 0; }))
                a.append(QJsonObject {{"name", h.name}, {"value", h.value}});
        }
        return a;
    };

    // The MIME tree: alternative bodies, wrapped in related when there are inline images and in
    // mixed when there are attached files.
    struct Node
    {
        QString mimeType;
        QString filename;
        QList<Header> headers;
        QByteArray data;
        // When set, the rendered body refers to this id and leaves the data out; data still
        // supplies the size.
        QString attachmentId;
        QList<Node> parts;
    };
    const auto textNode = [&](const QString &type, const QString &text, const QString &bodyId) {
        // mimeType holds the type with its charset just long enough to fill the Content-Type
        // header, then is cut back to the bare type.
        Node n {type + QStringLiteral("; charset=\"UTF-8\""), {}, {}, text.toUtf8(), {}, {}};
        n.headers = {{"Content-Type", n.mimeType}, {"Content-Transfer-Encoding", "quoted-printable"}};
        n.mimeType = type;
        // attachmentData() builds the same ids from the same suffixes, so the two must change
        // together.
        if (m.bodiesAsAttachments)
            n.attachmentId = bodyId;
        return n;
    };
    QList<Node> bodies;
    const QString html = m.html.isEmpty() && m.htmlFromText ? htmlOf(m.text) : m.html;
    // A message with neither text nor html still gets an empty text/plain part, so bodies has at
    // least one entry and bodies.first() is valid.
    if (!m.text.isEmpty() || html.isEmpty())
        bodies.append(textNode(QStringLiteral("text/plain"), m.text, m.id + QStringLiteral("_body_plain")));
    if (!html.isEmpty())
        bodies.append(textNode(QStringLiteral("text/html"), html, m.id + QStringLiteral("_body_html")));
    int boundary = 0;
    const auto multipart = [&](const QString &subtype, QList<Node> parts) {
        const QString type = QStringLiteral("multipart/") + subtype;
        const QString b = QStringLiteral("%1%2").arg(QString::number(qHash(m.id), 16)).arg(++boundary, 4, 10, QChar(u'0'));
        return Node {type, {}, {{"Content-Type", QStringLiteral("%1; boundary=\"%2\"").arg(type, b)}}, {}, {}, parts};
    };
    Node root = bodies.size() == 1 ? bodies.first() : multipart(QStringLiteral("alternative"), bodies);
    QList<Node> inlines, files;
    for (const Attachment &a : m.attachments) {
        Node n {a.mimeType, a.filename, {}, a.data, a.attachmentId, {}};
        const QString named = a.filename.isEmpty() ? QString() : QStringLiteral("; name=\"%1\"").arg(a.filename);
        n.headers.append(Header {"Content-Type", a.mimeType + named});
        n.headers.append(Header {"Content-Transfer-Encoding", "base64"});
        if (!a.contentId.isEmpty()) {
            n.headers.append(Header {"Content-Disposition", a.filename.isEmpty() ? QStringLiteral("inline") : QStringLiteral("inline; filename=\"%1\"").arg(a.filename)});
            n.headers.append(Header {"Content-ID", QStringLiteral("<%1>").arg(a.contentId)});
            n.headers.append(Header {"X-Attachment-Id", a.contentId});
            inlines.append(n);
        } else {
            n.headers.append(Header {"Content-Disposition", QStringLiteral("attachment; filename=\"%1\"").arg(a.filename)});
            files.append(n);
        }
    }
    // Wrapping related before mixed sets the nesting. Text, html, an inline image and an attached
    // PDF give mixed(related(alternative(plain, html), image), pdf).
    if (!inlines.isEmpty())
        root = multipart(QStringLiteral("related"), QList<Node> {root} + inlines);
    if (!files.isEmpty())
        root = multipart(QStringLiteral("mixed"), QList<Node> {root} + files);

    // A Date header is made from internalDate when the message has none.
    QList<Header> messageHeaders = m.headers;
    if (m.header(QStringLiteral("Date")).isEmpty())
        messageHeaders.append(Header {QStringLiteral("Date"), rfc2822Date(m.internalDate)});

    // Metadata carries neither parts nor bodies. Content-Type is taken as the root's first header,
    // so the node builders above must keep it first. An empty metadataHeaders lets every header
    // through.
    if (format == Format::Metadata) {
        QList<Header> all = messageHeaders;
        all.append(Header {"MIME-Version", "1.0"});
        all.append(root.headers.first());
        return QJsonObject {{"mimeType", root.mimeType}, {"headers", headersJson(all, metadataHeaders)}};
    }

    // A std::function, because the lambda has to call itself by name. Part ids follow position:
    // the root's is empty, its children are 0 and 1, and those of 0 are 0.0 and 0.1. In the tree
    // sketched above, html is 0.0.1 and the PDF is 1.
    std::function<QJsonObject(const Node &, const QString &, bool)> render = [&](const Node &n, const QString &partId, bool top) {
        QList<Header> headers = n.headers;
        // The message's own headers appear on the root part alone, ahead of that part's content
        // headers.
        if (top)
            headers = messageHeaders + QList<Header> {{"MIME-Version", "1.0"}} + n.headers;
        QJsonObject body {{"size", int(n.data.size())}};
        if (!n.attachmentId.isEmpty())
            body.insert("attachmentId", n.attachmentId);
        else if (n.parts.isEmpty())
            body.insert("data", base64Url(n.data));
        QJsonObject o {{"partId", partId}, {"mimeType", n.mimeType}, {"filename", n.filename}, {"headers", headersJson(headers, {})}, {"body", body}};
        if (!n.parts.isEmpty()) {
            o["body"] = QJsonObject {{"size", 0}};
            QJsonArray parts;
            for (qsizetype k = 0; k < n.parts.size(); ++k)
                parts.append(render(n.parts[k], partId.isEmpty() ? QString::number(k) : partId + u'.' + QString::number(k), false));
            o.insert("parts", parts);
        }
        return o;
    };
    return render(root, QString(), true);
}

QJsonObject FakeMailbox::messageJson(const QString &id, Format format, const QStringList &metadataHeaders) const
{
    const Message *m = message(id);
    if (!m)
        return {};
    // A rough figure, not measured on the rendered payload: a 300-byte attachment adds 300 * 4 / 3
    // + 200 = 600.
    qint64 size = 0;
    for (const Header &h : m->headers)
        size += h.name.size() + h.value.toUtf8().size() + 4;
    size += m->text.toUtf8().size() + m->html.toUtf8().size() + (m->htmlFromText ? m->text.size() * 2 : 0);
    for (const Attachment &a : m->attachments)
        size += a.data.size() * 4 / 3 + 200;
    QJsonObject o {{"id", m->id}, {"threadId", m->threadId}, {"labelIds", toArray(m->labelIds)}, {"snippet", m->snippet},
                   {"historyId", QString::number(m->historyId)}, {"internalDate", QString::number(m->internalDate)},
                   {"sizeEstimate", int(size)}};
    if (format != Format::Minimal)
        o.insert("payload", payloadJson(*m, format, metadataHeaders));
    return o;
}

QJsonObject FakeMailbox::threadJson(const QString &id, Format format, const QStringList &metadataHeaders) const
{
    const Thread *t = thread(id);
    if (!t)
        return {};
    // Messages keep the order in which they were added; they are not sorted by date.
    QJsonArray messages;
    for (const QString &mid : t->messageIds)
        messages.append(messageJson(mid, format, metadataHeaders));
    return QJsonObject {{"id", t->id}, {"historyId", QString::number(threadHistoryId(id))}, {"messages", messages}};
}

QJsonObject FakeMailbox::threadListEntry(const QString &id) const
{
    const Thread *t = thread(id);
    if (!t)
        return {};
    // last() is the message added last, which need not be the newest by date. It exists because
    // addThread() refuses empty threads.
    return QJsonObject {{"id", id}, {"snippet", m_messages[t->messageIds.last()]->snippet}, {"historyId", QString::number(threadHistoryId(id))}};
}

QJsonObject FakeMailbox::labelJson(const QString &id, bool withCounts) const
{
    for (const QJsonValue &l : labels) {
        if (l[u"id"].toString() != id)
            continue;
        // Works on a copy: counts written back into `labels` would be taken for scripted ones next
        // time and stop following the mailbox.
        QJsonObject o = l.toObject();
        if (withCounts) {
            // Counts written into the record by a test stay as scripted.
            const Counts c = counts(id);
            const std::pair<const char *, int> computed[] {{"messagesTotal", c.messagesTotal}, {"messagesUnread", c.messagesUnread},
                                                           {"threadsTotal", c.threadsTotal}, {"threadsUnread", c.threadsUnread}};
            for (const auto &[key, value] : computed) {
                if (!o.contains(QLatin1String(key)))
                    o.insert(QLatin1String(key), value);
            }
        }
        return o;
    }
    return {};
}

std::optional<QByteArray> FakeMailbox::attachmentData(const QString &messageId, const QString &attachmentId) const
{
    // The bytes come back raw, not in base64. No value means not found, which differs from an
    // attachment that is empty.
    const Message *m = message(messageId);
    if (!m)
        return std::nullopt;
    for (const Attachment &a : m->attachments) {
        if (a.attachmentId == attachmentId)
            return a.data;
    }
    // Body ids are valid just with this flag, since payloadJson() otherwise puts the text in the
    // part itself. The html is chosen by the same rule as there, so its length agrees with the
    // size reported.
    if (m->bodiesAsAttachments) {
        if (attachmentId == m->id + QStringLiteral("_body_plain"))
            return m->text.toUtf8();
        if (attachmentId == m->id + QStringLiteral("_body_html"))
            return (m->html.isEmpty() && m->htmlFromText ? htmlOf(m->text) : m->html).toUtf8();
    }
    return std::nullopt;
}
