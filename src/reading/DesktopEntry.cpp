/*
 * Finds a desktop entry and turns its Exec line into the argument list that opens a URL. parse()
 * undoes the value's string escapes first and splits the result into words after that, since the
 * quoting rules apply to the unescaped text. commandFor() expands field codes last, word by word,
 * so a URL with blanks or quotes stays one argument. An entry that is absent, hidden or unusable
 * has no words and yields an empty command.
 */
#include "DesktopEntry.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// The string escapes of a desktop file value (\s, \n, \t, \r, \\).
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // Unknown escapes keep their backslash, because splitExec() may still need it: a quoted
        // \\$ in the file becomes \$ here and $ there.
        default: out += u'\\'; out += n; break;
        }
    }
    return out;
}

// Splits an Exec value into words: blanks separate, double quotes group, and inside quotes a
// backslash escapes ", `, $ and \. An unterminated quote makes the line unusable.
QStringList splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    // inWord is kept apart from the word's text so that "" still makes a word. Quotes may open in
    // mid-word: --name="My App" becomes the single word --name=My App.
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return {};
    if (inWord)
        words << word;
    return words;
}

} // namespace

DesktopEntry DesktopEntry::find(const QString &fileName, const QStringList &folders)
{
    const QStringList dirs = folders.isEmpty() ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
                                               : folders;
    for (const QString &dir : dirs) {
        QFile file(dir + u'/' + fileName);
        // A file that cannot be opened is passed over and the next folder is tried. One that opens
        // ends the search even if it is hidden, so it masks entries of the same name in later
        // folders.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first folder that has the file decides, as the XDG lookup order intends.
        return parse(file.read(1 << 20));
    }
    return {};
}

DesktopEntry DesktopEntry::parse(const QByteArray &contents)
{
    DesktopEntry entry;
    bool inMain = false, hidden = false;
    QString exec;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as [Desktop Action new], can have an Exec of their own, which
            // must not replace the main one.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    // The last Exec in the group wins. A hidden entry counts as deleted, so its words stay empty.
    if (!hidden)
        entry.m_exec = splitExec(unescapeValue(exec));
    return entry;
}

QStringList DesktopEntry::commandFor(const QString &url) const
{
    QStringList command;
    bool placed = false;
    for (const QString &word : m_exec) {
        // Only the first word that is exactly one of these codes takes the URL; a later one falls
        // through and is dropped.
        if (!placed && (word == QLatin1String("%u") || word == QLatin1String("%U") || word == QLatin1String("%f")
                        || word == QLatin1String("%F"))) {
            command << url;
            placed = true;
            continue;
        }
        // Field codes inside a word, and standalone ones not used for the URL, are dropped.
        QString out;
        // A percent sign swallows the character after it, and only %% leaves one behind:
        // --title=%c becomes --title= and 100%% becomes 100%. A percent sign at the end of the
        // word stays.
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word.at(i) == u'%' && i + 1 < word.size()) {
                if (word.at(++i) == u'%')
                    out += u'%';
                continue;
            }
            out += word.at(i);
        }
        if (!out.isEmpty())
            command << out;
    }
    // This comes before the URL is appended, so an entry without words does not give a command
    // made of the URL alone.
    if (command.isEmpty())
        return {};
    // An Exec without a URL code still gets the URL, as its last argument.
    if (!placed)
        command << url;
    return command;
}
