/*
 * Answers questions from the state the store holds in memory: accounts, settings, aliases,
 * contacts, threads and unread counts. Nothing here waits or goes to the network, and missing data
 * gives an empty or default result rather than an error. Two lookups also write: foldedName()
 * fills a cache that contact suggestions rely on, and selectedThreadSummary() remembers the last
 * summary it found. The unread total built here is what the label and settings code hand to
 * setDockBadge().
 */
#include "MailStore.h"

#include "BadgeSink.h"
#include "ContactRules.h"
#include "model/LabelIDs.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

std::optional<MailAccount> MailStore::account(const QString &email) const
{
    for (const MailAccount &a : m_accounts) {
        if (a.email == email)
            return a;
    }
    return std::nullopt;
}

bool MailStore::hasAccount(const QString &email) const
{
    return std::any_of(m_accounts.cbegin(), m_accounts.cend(), [&](const MailAccount &a) { return a.email == email; });
}

AccountSettings MailStore::accountSettings(const QString &email) const
{
    // An account without saved settings gets the defaults, so callers need no check of their own.
    return m_accountSettings.value(email, AccountSettings{});
}

QList<SendAsAlias> MailStore::allAliases() const
{
    QList<SendAsAlias> out;
    // Walks m_accounts rather than the alias hash, which gives the result the order of the
    // accounts and leaves out aliases of accounts not in the list.
    for (const MailAccount &a : m_accounts)
        out += m_aliases.value(a.email);
    return out;
}

// Uses the given account's aliases, or those of the first account that has an entry if the given
// one has none. Within that list the alias marked as default wins, then the first one. An entry
// that exists but is empty ends the search without a sender.
std::optional<SendAsAlias> MailStore::defaultSender(const std::optional<QString> &account) const
{
    const QList<SendAsAlias> *list = nullptr;
    if (account) {
        const auto it = m_aliases.constFind(*account);
        if (it != m_aliases.cend())
            list = &*it;
    }
    if (!list) {
        for (const MailAccount &a : m_accounts) {
            const auto it = m_aliases.constFind(a.email);
            if (it != m_aliases.cend()) {
                list = &*it;
                break;
            }
        }
    }
    if (!list || list->isEmpty())
        return std::nullopt;
    for (const SendAsAlias &alias : *list) {
        if (alias.isDefault)
            return alias;
    }
    return list->first();
}

QStringList MailStore::foldedName(const Contact &contact)
{
    const auto it = m_foldedNames.constFind(contact.email);
    // The name is compared as well as the address, so a contact whose name has changed gets its
    // words computed anew and the old entry replaced.
    if (it != m_foldedNames.cend() && it->name == contact.name)
        return it->words;
    const QStringList words = foldedWords(contact.name);
    m_foldedNames.insert(contact.email, FoldedName{contact.name, words});
    return words;
}

namespace {

// Space separators and tab only: a line break typed into the field is kept.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// The query is matched as one piece: it has to start the address or a single word of the name, and
// is not split at inner spaces.
QList<Contact> MailStore::suggestContacts(const QString &prefix, qsizetype limit)
{
    const QString q = fold(trimBlanks(prefix));
    // Every string starts with an empty one, so without this check a blank field would suggest the
    // whole table.
    if (q.isEmpty() || limit <= 0)
        return {};
    QList<Contact> matches;
    for (const Contact &c : std::as_const(m_contacts)) {
        if (c.email.startsWith(q)) {
            matches.append(c);
            // An address match is enough; going on could add the contact twice.
            continue;
        }
        const QStringList words = foldedName(c);
        if (std::any_of(words.cbegin(), words.cend(), [&](const QString &w) { return w.startsWith(q); }))
            matches.append(c);
    }
    // The higher score comes first, and equal scores are settled by the later sighting. Sorting
    // before the cut makes sure the best matches survive it.
    std::sort(matches.begin(), matches.end(), [](const Contact &a, const Contact &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.last > b.last;
    });
    if (matches.size() > limit)
        matches.resize(limit);
    return matches;
}

std::optional<ThreadSummary> MailStore::thread(const QString &id) const
{
    return m_lists.row(id);
}

// Falls back on the last summary found, so an open thread keeps its summary after its row has left
// the lists.
std::optional<ThreadSummary> MailStore::selectedThreadSummary()
{
    if (!m_selectedThread)
        return std::nullopt;
    if (std::optional<ThreadSummary> found = thread(*m_selectedThread)) {
        m_lastOpened = found;
        return found;
    }
    // The ID check keeps the summary of an earlier thread from being shown for a new selection.
    if (m_lastOpened && m_lastOpened->id() == *m_selectedThread)
        return m_lastOpened;
    return std::nullopt;
}

qint64 MailStore::inboxUnread(const MailAccount &account) const
{
    const auto it = m_labels.constFind(account.email);
    if (it == m_labels.cend())
        return 0;
    for (const MailLabel &label : *it) {
        if (label.id == LabelID::inbox)
            return label.unread;
    }
    return 0;
}

qint64 MailStore::totalInboxUnread() const
{
    // Saturating: cached counts come from outside and may be absurd.
    qint64 total = 0;
    for (const MailAccount &a : m_accounts) {
        const qint64 n = inboxUnread(a);
        // An overflow goes in the direction of n. With the total 5 below the maximum and n = 10,
        // the result is the maximum instead of a wrapped negative number.
        if (qAddOverflow(total, n, &total))
            total = n > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return total;
}

void MailStore::setDockBadge(qint64 count)
{
    // Without a badge sink this does nothing, and a negative total is shown as 0.
    if (m_badge)
        m_badge->setBadgeCount(std::max<qint64>(0, count));
}
