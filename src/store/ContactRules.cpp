/*
 * Turns fetched messages into contact sightings, folds names into search words and writes the
 * address book to the cache. The functions share no state; a write is ordered by the future passed
 * to it.
 */
#include "ContactRules.h"

#include "gmail/AddressList.h"
#include "gmail/ApiTypes.h"
#include "model/LabelIDs.h"

#include <QRegularExpression>

namespace {

bool isNoReply(const QString &lowercasedEmail)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@]*(no-?reply|do-?not-?reply|mailer-daemon|bounce)"));
    return pattern.match(lowercasedEmail).hasMatch();
}

} // namespace

QList<ContactSighting> harvestContacts(const QList<APIMessage> &messages)
{
    QList<ContactSighting> found;
    for (const APIMessage &message : messages) {
        const Date date = Date::fromUnixSeconds(internalDateUnixSeconds(message.internalDate));
        const auto header = [&](QStringView name) -> QString {
            return message.payload ? message.payload->headerValue(name).value_or(QString()) : QString();
        };
        // A message with the sent label yields its recipients at score 2 and never its sender;
        // other messages yield the sender at score 1. Repeated addresses stay separate sightings.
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
    found.removeIf([](const ContactSighting &s) { return !MIME::isMailAddress(s.email) || isNoReply(s.email); });
    return found;
}

QString fold(const QString &text)
{
    // Decomposing splits accents off as marks that can be dropped. "Đặng" becomes "Đang", case
    // folding gives "đang", and the last replacement "dang"; that step must follow case folding to
    // catch the capital too.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    QString folded = stripped.toCaseFolded().normalized(QString::NormalizationForm_C);
    // "đ" has no decomposition, so diacritic folding alone leaves it.
    folded.replace(QChar(0x0111), QLatin1Char('d'));
    return folded;
}

QStringList foldedWords(const QString &name)
{
    const QString folded = fold(name);
    // "Anna-Maria Lee" gives "anna-maria lee", "anna", "maria" and "lee". A one-word name appears
    // twice, and an empty name gives one empty string.
    QStringList words { folded };
    QString part;
    for (const QChar c : folded) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            if (!part.isEmpty())
                words.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    if (!part.isEmpty())
        words.append(part);
    return words;
}

void saveContacts(QFuture<void> previous, QHash<QString, Contact> snapshot, CacheFolder cache)
{
    // Each link waits for the one before, so the file ends with the last snapshot.
    try {
        // Waiting rethrows an exception held by the earlier link; it is swallowed so that one
        // failed link does not stop this write.
        previous.waitForFinished();
    } catch (...) { }
    try {
        cache.writeCacheFile(snapshot, QStringLiteral("contacts"));
    } catch (...) {
        // Memory stays authoritative; the next learning step writes again.
    }
}
