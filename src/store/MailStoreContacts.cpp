#include "MailStore.h"

#include "gmail/AddressList.h"
#include "gmail/ApiTypes.h"
#include "gmail/GmailClient.h"
#include "model/LabelIDs.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr qsizetype contactsLimit = 2500;
constexpr qsizetype contactsKept = 2000;
// Year 1, as far back as any sighting can be.
constexpr Date distantPast(-63113904000.0);

QString seededKey(const QString &email)
{
    return email + QStringLiteral("/contacts-seeded");
}

// Kept out of the coroutine: g++ 12 cannot place QStringLiteral arrays in a coroutine frame.
QStringList recipientHeaders()
{
    return { QStringLiteral("To"), QStringLiteral("Cc") };
}

bool isNoReply(const QString &lowercasedEmail)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@]*(no-?reply|do-?not-?reply|mailer-daemon|bounce)"));
    return pattern.match(lowercasedEmail).hasMatch();
}

} // namespace

QList<MailStore::ContactSighting> MailStore::harvestContacts(const QList<APIMessage> &messages)
{
    QList<ContactSighting> found;
    for (const APIMessage &message : messages) {
        const Date date = Date::fromUnixSeconds(internalDateUnixSeconds(message.internalDate));
        const auto header = [&](QStringView name) -> QString {
            return message.payload ? message.payload->headerValue(name).value_or(QString()) : QString();
        };
        if (message.labelIds && message.labelIds->contains(LabelID::sent)) {
            for (const QStringView name : { u"To", u"Cc" }) {
                for (const MIME::Address &a : MIME::parseAddressList(header(name)))
                    found.append({ a.email.toLower(), a.name, 2.0, date });
            }
        } else if (message.payload) {
            if (const std::optional<QString> from = message.payload->headerValue(u"From")) {
                const MIME::Address a = MIME::parseAddress(*from);
                found.append({ a.email.toLower(), a.name, 1.0, date });
            }
        }
    }
    found.removeIf([](const ContactSighting &s) { return !s.email.contains(u'@') || isNoReply(s.email); });
    return found;
}

void MailStore::learnContacts(const QList<ContactSighting> &sightings)
{
    if (sightings.isEmpty())
        return;
    // One change for the whole step: views only care about the table it ends with.
    mutateContacts([&](QHash<QString, Contact> &contacts) {
        for (const ContactSighting &s : sightings) {
            // The table is keyed by lowercased address whatever a caller hands in.
            const QString key = s.email.toLower();
            auto it = contacts.find(key);
            if (it == contacts.end()) {
                Contact fresh;
                fresh.email = key;
                fresh.last = distantPast;
                it = contacts.insert(key, fresh);
            }
            Contact &c = *it;
            c.score += s.score;
            // A name that only repeats the address says nothing about the person.
            const bool personal = !s.name.isEmpty() && s.name.toLower() != key;
            if (s.date >= c.last) {
                c.last = s.date;
                if (personal)
                    c.name = s.name;
            } else if (personal && c.name.isEmpty()) {
                c.name = s.name;
            }
        }
        if (contacts.size() > contactsLimit) {
            QList<Contact> ranked(contacts.cbegin(), contacts.cend());
            std::sort(ranked.begin(), ranked.end(), [](const Contact &a, const Contact &b) {
                if (a.score != b.score)
                    return a.score > b.score;
                return a.last > b.last;
            });
            ranked.resize(std::min(ranked.size(), contactsKept));
            contacts.clear();
            for (const Contact &c : std::as_const(ranked))
                contacts.insert(c.email, c);
        }
    });

    const QFuture<void> previous = m_contactsWrite;
    const QHash<QString, Contact> snapshot = m_contacts;
    const CacheFolder cache = m_cache;
    m_contactsWrite = QtConcurrent::run([previous, snapshot, cache] { saveContacts(previous, snapshot, cache); });
}

void MailStore::saveContacts(QFuture<void> previous, QHash<QString, Contact> snapshot, CacheFolder cache)
{
    // Each link waits for the one before, so the file ends with the last snapshot.
    try {
        previous.waitForFinished();
    } catch (...) { }
    try {
        cache.writeCacheFile(snapshot, QStringLiteral("contacts"));
    } catch (...) {
        // Memory stays authoritative; the next learning step writes again.
    }
}

QCoro::Task<void> MailStore::seedContacts(QString email)
{
    if (loadJSON<bool>(seededKey(email)))
        co_return;
    if (m_seeding.contains(email))
        co_return;
    mutateSeeding([&](QSet<QString> &s) { s.insert(email); });
    const QPointer<MailStore> self(this);
    const GmailClient client(email, m_auth);

    QStringList ids;
    try {
        ids = co_await client.messageIDs(LabelID::sent, 50);
    } catch (...) {
        // Silent: no flag is written, so the next account refresh tries again.
        if (self)
            mutateSeeding([&](QSet<QString> &s) { s.remove(email); });
        co_return;
    }
    if (!self)
        co_return;
    const QList<std::optional<APIMessage>> fetched = co_await client.messagesMetadata(ids, recipientHeaders());
    if (!self)
        co_return;

    if (hasAccount(email)) {
        QList<APIMessage> messages;
        for (const std::optional<APIMessage> &m : fetched) {
            if (m)
                messages.append(*m);
        }
        learnContacts(harvestContacts(messages));
        m_cache.writeCacheFile(true, seededKey(email));
    }
    mutateSeeding([&](QSet<QString> &s) { s.remove(email); });
}
