#include "gmail/AddressList.h"
#include "MailStore.h"

#include "ContactRules.h"
#include "gmail/ApiTypes.h"
#include "gmail/GmailClient.h"
#include "model/LabelIDs.h"

#include <QPointer>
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

} // namespace

void MailStore::learnContacts(const QList<ContactSighting> &sightings)
{
    if (sightings.isEmpty())
        return;
    // One change for the whole step: views only care about the table it ends with.
    mutateContacts([&](QHash<QString, Contact> &contacts) {
        for (const ContactSighting &s : sightings) {
            // Text a malformed header left where the address belongs is never offered again.
            if (!MIME::isMailAddress(s.email))
                continue;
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
