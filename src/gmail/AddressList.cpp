/*
 * Splits address headers into names and addresses, checks addresses and shortens sender lists for
 * display. parseAddressList() cuts the text into entries but leaves quotes and backslashes in
 * them, because parseAddress() needs these to unquote the name. Parsing accepts malformed text;
 * isMailAddress() is the separate, strict test.
 */
#include "AddressList.h"

namespace MIME {

namespace {

QString trimSpacesAndTabs(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s.at(b) == u' ' || s.at(b) == u'\t'))
        ++b;
    while (e > b && (s.at(e - 1) == u' ' || s.at(e - 1) == u'\t'))
        --e;
    return s.mid(b, e - b).toString();
}

// A backslash is dropped and the character after it kept, whatever it is. A backslash at the very
// end has nothing to escape and stays.
QString unescapeQuotedPairs(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'\\' && i + 1 < s.size())
            ++i;
        out.append(s.at(i));
    }
    return out;
}

} // namespace

Address parseAddress(const QString &text)
{
    // The last brackets count, so a "<" inside the name does no harm: "a <b> <c@d>" gives the name
    // "a <b>" and the address "c@d".
    const qsizetype lt = text.lastIndexOf(u'<');
    const qsizetype gt = text.lastIndexOf(u'>');
    if (lt >= 0 && gt >= 0 && lt < gt) {
        const QString email = text.mid(lt + 1, gt - lt - 1);
        QString name = trimSpacesAndTabs(QStringView(text).left(lt));
        // The size test keeps a lone quote, which is both first and last character, from counting
        // as a quoted name.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = unescapeQuotedPairs(QStringView(name).mid(1, name.size() - 2));
        if (name.isEmpty())
            return {email, email};
        return {name, email};
    }
    const QString whole = trimSpacesAndTabs(text);
    return {whole, whole};
}

bool isMailAddress(QStringView email)
{
    // A result of -1 means no "@" and 0 means an empty local part; an empty text fails here too.
    const qsizetype at = email.indexOf(u'@');
    if (at <= 0 || at == email.size() - 1 || email.indexOf(u'@', at + 1) >= 0)
        return false;
    for (const QChar c : email) {
        // Format characters are refused because they are invisible, such as a zero-width joiner.
        if (c.isSpace() || c == u'<' || c == u'>' || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

QList<Address> parseAddressList(const QString &text)
{
    QList<Address> out;
    QString piece;
    bool quoted = false;
    auto finish = [&] {
        const QString t = trimSpacesAndTabs(piece);
        if (!t.isEmpty())
            out.append(parseAddress(t));
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An escaped quote must not end the quoted stretch, so the pair is copied whole and
        // skipped.
        if (quoted && c == u'\\' && i + 1 < text.size()) {
            piece.append(c);
            piece.append(text.at(++i));
        } else if (c == u'"') {
            quoted = !quoted;
            piece.append(c);
        } else if (!quoted && (c == u',' || c == u';')) {
            finish();
        } else {
            piece.append(c);
        }
    }
    // The last entry has no separator after it. With an unclosed quote, the rest of the text ends
    // up in this one entry.
    finish();
    return out;
}

QString participantsSummary(const QStringList &senders)
{
    QStringList names;
    for (const QString &s : senders) {
        const QString name = parseAddress(s).name;
        // Removing before appending moves a repeated sender to the latest position: A, B, A
        // becomes B, A.
        names.removeAll(name);
        names.append(name);
    }
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return names.first();
    QStringList shown;
    // Only the last three names are shown, each cut to its first word; a single name was returned
    // whole above.
    for (qsizetype i = qMax<qsizetype>(0, names.size() - 3); i < names.size(); ++i) {
        const QStringList words = names.at(i).split(u' ', Qt::SkipEmptyParts);
        shown.append(words.isEmpty() ? names.at(i) : words.first());
    }
    return shown.join(QStringLiteral(", "));
}

} // namespace MIME
