/*
 * Picks the character that stands for a sender. The display name is used if it has content and no
 * "@"; otherwise the name, or failing that the address, is cut at "@" and one of the pieces is
 * chosen. The first letter or number of the chosen text is then upper-cased. Blanks are trimmed
 * from the name only.
 */
#include "AvatarInitial.h"

#include <QSet>
#include <QStringList>

namespace {

// Spaces, tabs and the other space separators; line breaks stay.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    // The bound against start makes a text of nothing but blanks come out empty without running
    // past its beginning.
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

const QSet<QString> &genericLocalParts()
{
    // Entries must be lower case, because the local part is lowered before the lookup.
    static const QSet<QString> parts{
        QStringLiteral("service"),       QStringLiteral("noreply"),      QStringLiteral("no-reply"),
        QStringLiteral("donotreply"),    QStringLiteral("do-not-reply"), QStringLiteral("info"),
        QStringLiteral("support"),       QStringLiteral("hello"),        QStringLiteral("mail"),
        QStringLiteral("mailer"),        QStringLiteral("notifications"), QStringLiteral("notification"),
        QStringLiteral("news"),          QStringLiteral("newsletter"),   QStringLiteral("team"),
        QStringLiteral("admin"),         QStringLiteral("contact"),
    };
    return parts;
}

bool isMark(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// The first letter or number with the marks that follow it (a decomposed "é" stays one letter).
QString firstLetterOrNumber(const QString &source)
{
    // Working on code points keeps a letter outside the 16-bit range whole; as UTF-16 it would be
    // two surrogates, neither of them a letter.
    const QList<uint> points = source.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Leading punctuation and symbols are passed over, so "(Ann)" gives "A".
        if (!QChar::isLetterOrNumber(char32_t(points[i])))
            continue;
        qsizetype end = i + 1;
        while (end < points.size() && isMark(char32_t(points[end])))
            ++end;
        const QList<uint> cluster = points.mid(i, end - i);
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(cluster.constData()), cluster.size()).toUpper();
    }
    return {};
}

} // namespace

QString avatarInitial(const QString &name, const std::optional<QString> &address)
{
    const QString trimmed = trimmedBlanks(name);
    const bool nameHasAt = trimmed.contains(u'@');
    QString source;
    if (!trimmed.isEmpty() && !nameHasAt) {
        source = trimmed;
    } else {
        // A name that contains "@" takes precedence, and the address is then ignored even if it is
        // present.
        const QString text = nameHasAt ? trimmed : address.value_or(QString());
        // At most one split, empty pieces dropped: leading "@" signs are skipped, the rest after
        // the first separating "@" is the second piece.
        qsizetype from = 0;
        while (from < text.size() && text.at(from) == u'@')
            ++from;
        QStringList pieces;
        if (from < text.size()) {
            const qsizetype at = text.indexOf(u'@', from);
            if (at < 0) {
                pieces << text.mid(from);
            } else {
                pieces << text.mid(from, at - from);
                // Nothing after the "@" means no second piece, so "info@" stays a single piece and
                // gives "I" although "info" is a generic name.
                if (at + 1 < text.size())
                    pieces << text.mid(at + 1);
            }
        }
        // With the domain "shop.example", the local part "noreply" selects the domain and gives
        // "S", while "ann" is kept and gives "A".
        if (pieces.size() == 2 && genericLocalParts().contains(pieces[0].toLower()))
            source = pieces[1];
        else if (!pieces.isEmpty())
            source = pieces[0];
    }
    const QString initial = firstLetterOrNumber(source);
    // Covers both an empty source, such as a missing address, and one made only of symbols.
    return initial.isEmpty() ? QStringLiteral("?") : initial;
}
