/*
 * Checks that interface texts are found by key, translated where a translation exists and English
 * otherwise. A small translator answering two keys is installed before the first lookup, because
 * looked-up texts are kept for the process. The table test and the accessor test then read through
 * it. The last test removes it, which shows that the count format is looked up afresh while kept
 * texts stay, so the order of the slots matters.
 */
#include "model/UIStrings.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

namespace {

// Stands in for a compiled translation: answers only the entries it was given, by key.
class KeyTranslator : public QTranslator
{
public:
    explicit KeyTranslator(QHash<QByteArray, QString> byKey)
        : m_byKey(std::move(byKey))
    { }
    // Nothing is loaded from a file, so the base class would call itself empty and
    // installTranslator() would report failure.
    bool isEmpty() const override { return false; }
    // The key arrives as the disambiguation; the English source text is ignored. This lets one
    // English word have different translations under different keys.
    QString translate(const char *context, const char *, const char *disambiguation, int) const override
    {
        if (qstrcmp(context, "UIStrings") != 0 || !disambiguation)
            return QString();
        // An unknown key gives a null QString, which Qt takes as "no translation" and then uses
        // the source text.
        return m_byKey.value(disambiguation);
    }

private:
    QHash<QByteArray, QString> m_byKey;
};

} // namespace

// The texts are kept for the process, so one translator is installed before the first use:
// it answers only "action.unread" and the count format; every other key falls back to English.
class TestUIStrings : public QObject
{
    Q_OBJECT

    KeyTranslator m_german { { { "action.unread", QStringLiteral("Ungelesen") },
        { "inbox.select.count", QStringLiteral("%lld ausgewählt") } } };

private Q_SLOTS:
    void initTestCase() { QVERIFY(QCoreApplication::installTranslator(&m_german)); }

    void texts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // "thread.unread" and "action.unread" are the telling pair: one stays "Unread", the other
        // comes out in German, so the two keys are not mixed up.
        const std::pair<const char *, const char *> table[] = { { "inbox.search.placeholder", "Search in mail" },
            { "inbox.search.clear", "Clear search" }, { "inbox.compose", "Compose" },
            { "inbox.section.today", "Today" }, { "inbox.section.yesterday", "Yesterday" },
            { "inbox.loadOlder", "Load older mail" }, { "inbox.empty.addAccount", "Add a Gmail account" },
            { "inbox.empty", "No conversations" }, { "inbox.select", "Select" }, { "inbox.select.done", "Done" },
            { "inbox.select.all", "Select All" }, { "inbox.select.none", "Deselect All" },
            { "thread.unknownSender", "(unknown)" }, { "thread.noSubject", "(no subject)" },
            { "thread.unread", "Unread" }, { "action.archive", "Archive" }, { "action.delete", "Delete" },
            { "action.trash", "Trash" }, { "action.read", "Read" }, { "action.unread", "Ungelesen" },
            { "action.markRead", "Mark as Read" }, { "action.markUnread", "Mark as Unread" }, { "action.star", "Star" },
            { "action.removeStar", "Remove Star" }, { "action.moveTo", "Move to" }, { "action.snooze", "Snooze" },
            { "action.unsnooze", "Unsnooze" } };
        for (const auto &[key, text] : table)
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(text);
    }
    void texts()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(UIStrings::text(key.toLatin1().constData()), expected);
    }

    // Samples accessors whose names differ from their keys or lie close together, such as unread()
    // and unreadAction().
    void accessorsMatchTheirKeys()
    {
        QCOMPARE(UIStrings::searchPlaceholder(), QStringLiteral("Search in mail"));
        QCOMPARE(UIStrings::selectNone(), QStringLiteral("Deselect All"));
        QCOMPARE(UIStrings::deleteAction(), QStringLiteral("Delete"));
        QCOMPARE(UIStrings::unread(), QStringLiteral("Unread"));
        QCOMPARE(UIStrings::unreadAction(), QStringLiteral("Ungelesen"));
        QCOMPARE(UIStrings::unsnooze(), QStringLiteral("Unsnooze"));
        // An unknown key gives an empty text, not the key itself.
        QVERIFY(UIStrings::text("no.such.key").isEmpty());
    }

    // Has to stay the last test: it removes the translator, and the earlier ones need it.
    void selectedCount_followsTheCurrentTable()
    {
        // The "%lld" in the translated format is replaced by the number.
        QCOMPARE(UIStrings::selectedCount(3), QString::fromUtf8("3 ausgewählt"));
        QCoreApplication::removeTranslator(&m_german);
        QCOMPARE(UIStrings::selectedCount(0), QStringLiteral("0 Selected"));
        QCOMPARE(UIStrings::selectedCount(1), QStringLiteral("1 Selected"));
        // The largest qint64 must print in full, which a count narrowed to 32 bits would not.
        QCOMPARE(UIStrings::selectedCount(std::numeric_limits<qint64>::max()),
            QStringLiteral("9223372036854775807 Selected"));
        // Kept texts stay as first looked up.
        QCOMPARE(UIStrings::unreadAction(), QStringLiteral("Ungelesen"));
    }
};

QTEST_GUILESS_MAIN(TestUIStrings)
#include "tst_uistrings.moc"
