/*
 * Serves the interface's short texts by dotted key, from one table that pairs each key with its
 * English source. The named accessors hand their key to text(), which finds the table index with
 * indexOf() and returns the string at the same index in the list built by cachedTexts(). That list
 * is filled on the first successful lookup and not rebuilt, so a translator has to be installed
 * before then to affect it. selectedCount() stands apart: its text holds a number, so it
 * translates and fills its format on each call.
 */
#include "UIStrings.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Field order matches QT_TRANSLATE_NOOP3's {source, disambiguation}, which also lets lupdate see the table.
struct Entry
{
    const char *english;
    // Serves both as the lookup key and as the disambiguation, so renaming it also detaches
    // translations stored under the old key.
    const char *key;
};

// Entries may be added or moved, since nothing stores an index between calls. A key must match its
// accessor's literal exactly: a mismatch still compiles and shows up as an empty text.
const Entry entries[] = {
    QT_TRANSLATE_NOOP3("UIStrings", "Search in mail", "inbox.search.placeholder"),
    QT_TRANSLATE_NOOP3("UIStrings", "Clear search", "inbox.search.clear"),
    QT_TRANSLATE_NOOP3("UIStrings", "Compose", "inbox.compose"),
    QT_TRANSLATE_NOOP3("UIStrings", "Today", "inbox.section.today"),
    QT_TRANSLATE_NOOP3("UIStrings", "Yesterday", "inbox.section.yesterday"),
    QT_TRANSLATE_NOOP3("UIStrings", "Load older mail", "inbox.loadOlder"),
    QT_TRANSLATE_NOOP3("UIStrings", "Add a Gmail account", "inbox.empty.addAccount"),
    QT_TRANSLATE_NOOP3("UIStrings", "No conversations", "inbox.empty"),
    QT_TRANSLATE_NOOP3("UIStrings", "Select", "inbox.select"),
    QT_TRANSLATE_NOOP3("UIStrings", "Done", "inbox.select.done"),
    QT_TRANSLATE_NOOP3("UIStrings", "Select All", "inbox.select.all"),
    QT_TRANSLATE_NOOP3("UIStrings", "Deselect All", "inbox.select.none"),
    QT_TRANSLATE_NOOP3("UIStrings", "(unknown)", "thread.unknownSender"),
    QT_TRANSLATE_NOOP3("UIStrings", "(no subject)", "thread.noSubject"),
    QT_TRANSLATE_NOOP3("UIStrings", "Unread", "thread.unread"),
    QT_TRANSLATE_NOOP3("UIStrings", "Archive", "action.archive"),
    QT_TRANSLATE_NOOP3("UIStrings", "Delete", "action.delete"),
    QT_TRANSLATE_NOOP3("UIStrings", "Trash", "action.trash"),
    QT_TRANSLATE_NOOP3("UIStrings", "Read", "action.read"),
    QT_TRANSLATE_NOOP3("UIStrings", "Unread", "action.unread"),
    QT_TRANSLATE_NOOP3("UIStrings", "Mark as Read", "action.markRead"),
    QT_TRANSLATE_NOOP3("UIStrings", "Mark as Unread", "action.markUnread"),
    QT_TRANSLATE_NOOP3("UIStrings", "Star", "action.star"),
    QT_TRANSLATE_NOOP3("UIStrings", "Remove Star", "action.removeStar"),
    QT_TRANSLATE_NOOP3("UIStrings", "Move to", "action.moveTo"),
    QT_TRANSLATE_NOOP3("UIStrings", "Snooze", "action.snooze"),
    QT_TRANSLATE_NOOP3("UIStrings", "Unsnooze", "action.unsnooze"),
};
constexpr int entryCount = int(sizeof(entries) / sizeof(entries[0]));

QString lookUp(const Entry &e)
{
    // The key disambiguates entries that share an English text ("thread.unread", "action.unread").
    return QCoreApplication::translate("UIStrings", e.english, e.key);
}

// All texts are computed together on first use; a function-local static is initialised once,
// with concurrent first callers waiting for it.
const QList<QString> &cachedTexts()
{
    static const QList<QString> texts = [] {
        QList<QString> out;
        out.reserve(entryCount);
        // Appending in table order is what lets an index from indexOf() address this list.
        for (const Entry &e : entries)
            out.append(lookUp(e));
        return out;
    }();
    return texts;
}

// Linear scan over whole keys, so "inbox.empty" does not match "inbox.empty.addAccount". The first
// match wins, and key must be a non-null, terminated string because strcmp reads it.
int indexOf(const char *key)
{
    for (int i = 0; i < entryCount; ++i) {
        if (std::strcmp(entries[i].key, key) == 0)
            return i;
    }
    return -1;
}

} // namespace

namespace UIStrings {

QString searchPlaceholder()
{
    return text("inbox.search.placeholder");
}
QString searchClear()
{
    return text("inbox.search.clear");
}
QString compose()
{
    return text("inbox.compose");
}
QString sectionToday()
{
    return text("inbox.section.today");
}
QString sectionYesterday()
{
    return text("inbox.section.yesterday");
}
QString loadOlder()
{
    return text("inbox.loadOlder");
}
QString emptyAddAccount()
{
    return text("inbox.empty.addAccount");
}
QString empty()
{
    return text("inbox.empty");
}
QString select()
{
    return text("inbox.select");
}
QString selectDone()
{
    return text("inbox.select.done");
}
QString selectAll()
{
    return text("inbox.select.all");
}
QString selectNone()
{
    return text("inbox.select.none");
}
QString unknownSender()
{
    return text("thread.unknownSender");
}
QString noSubject()
{
    return text("thread.noSubject");
}
QString unread()
{
    return text("thread.unread");
}
QString archive()
{
    return text("action.archive");
}
QString deleteAction()
{
    return text("action.delete");
}
QString trash()
{
    return text("action.trash");
}
QString read()
{
    return text("action.read");
}
QString unreadAction()
{
    return text("action.unread");
}
QString markRead()
{
    return text("action.markRead");
}
QString markUnread()
{
    return text("action.markUnread");
}
QString star()
{
    return text("action.star");
}
QString removeStar()
{
    return text("action.removeStar");
}
QString moveTo()
{
    return text("action.moveTo");
}
QString snooze()
{
    return text("action.snooze");
}
QString unsnooze()
{
    return text("action.unsnooze");
}

QString text(const char *key)
{
    // An unknown key returns before cachedTexts() is reached, so the index passed to at() is in
    // range: the list has entryCount items.
    const int i = indexOf(key);
    return i < 0 ? QString() : cachedTexts().at(i);
}

QString selectedCount(qint64 count)
{
    // This key is absent from the table, so text("inbox.select.count") gives an empty string. The
    // marker is replaced as plain text because QString::arg() only knows places such as %1; a
    // count of 1234 gives "1234 Selected", without digit grouping.
    const QString format = QCoreApplication::translate("UIStrings", "%lld Selected", "inbox.select.count");
    return QString(format).replace(QLatin1String("%lld"), QString::number(count));
}

} // namespace UIStrings
