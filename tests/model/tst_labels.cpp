/*
 * Checks what the user sees of labels and accounts: the shown name and symbol of a label, the
 * color of an account, and the place of a label in the tree that slashes in names form. Most tests
 * are tables of rows run through one short body. The nesting test works on a whole label list
 * instead, where entries with the same id affect each other.
 */
#include "model/MailAccount.h"
#include "model/MailLabel.h"
#include "model/SystemLabels.h"

#include <QTest>

#include <limits>

namespace {

// Builds a label from the two values the tests vary. The third value stays "user" even for ids
// such as SENT, so the expected names and symbols have to come from the id or the name.
MailLabel label(const QString &id, const QString &name)
{
    return MailLabel { id, name, QStringLiteral("user"), false, 0, std::nullopt };
}

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void displayAndSymbol_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("system id") << "SENT"
                                   << "SENT"
                                   << "Sent"
                                   << "paperplane";
        // For a known id the label's own name is ignored: "x" never shows.
        QTest::newRow("all mail") << "ALL"
                                  << "x"
                                  << "All Mail"
                                  << "archivebox";
        QTest::newRow("category") << "CATEGORY_FORUMS"
                                  << "CATEGORY_FORUMS"
                                  << "Forums"
                                  << "bubble.left.and.bubble.right";
        // The shown name keeps the full path; cutting it down to the leaf is the work of
        // labelDepth.
        QTest::newRow("user label keeps nested name") << "Label_7"
                                                      << "Work/Tax"
                                                      << "Work/Tax"
                                                      << "folder";
        // This label has an ordinary user id, so only its name can mark it as the snooze label.
        QTest::newRow("snooze label by name") << "Label_9"
                                              << "Zorvelmail Snoozed"
                                              << "Snoozed"
                                              << "clock";
        // Fixes the order of the two lookups: the name is tried before the id table, otherwise
        // this row would show the inbox.
        QTest::newRow("snooze name wins over system id") << "INBOX"
                                                         << "Zorvelmail Snoozed"
                                                         << "Snoozed"
                                                         << "clock";
        // An id outside the tables falls back to the label's own name and the folder symbol.
        QTest::newRow("UNREAD has no entry") << "UNREAD"
                                             << "UNREAD"
                                             << "UNREAD"
                                             << "folder";
        QTest::newRow("ids are case-sensitive") << "inbox"
                                                << "inbox"
                                                << "inbox"
                                                << "folder";
        QTest::newRow("snooze name is exact") << "Label_9"
                                              << "zorvelmail snoozed"
                                              << "zorvelmail snoozed"
                                              << "folder";
    }
    void displayAndSymbol()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, symbol);
        const MailLabel l = label(id, name);
        QCOMPARE(l.displayName(), shown);
        QCOMPARE(l.symbolName(), symbol);
    }

    void tablesHoldTheTwelveIds()
    {
        QCOMPARE(systemLabelNames().size(), 12);
        QCOMPARE(systemLabelSymbols().keys().size(), 12);
        // Compared as sets because key order does not matter. An id with a name but no symbol is
        // caught here even if both tables still hold twelve entries.
        QCOMPARE(QSet<QString>(systemLabelNames().keyBegin(), systemLabelNames().keyEnd()),
            QSet<QString>(systemLabelSymbols().keyBegin(), systemLabelSymbols().keyEnd()));
    }

    // Six colors repeat over all indexes, so 6 gives the color of 0 and 7 that of 1. The index is
    // signed and may be negative, and the wrap must still land in 0 to 5.
    void accountColor_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<quint32>("rgb");
        QTest::newRow("0") << qint64(0) << quint32(0x3a6ea5);
        QTest::newRow("5") << qint64(5) << quint32(0x2a8f9e);
        QTest::newRow("6 wraps") << qint64(6) << quint32(0x3a6ea5);
        QTest::newRow("7 wraps") << qint64(7) << quint32(0xe07a1e);
        // In C++ -1 % 6 is -1, which is no valid position; the wrapped result has to be 5, the
        // same color as the row for 5.
        QTest::newRow("negative from a file") << qint64(-1) << quint32(0x2a8f9e);
        // The remainder of this value is -2, and adding 6 gives 4. Negating the index first would
        // overflow, as qint64 has no positive counterpart for it.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min()
                                       << accountColors().at(4); // -2^63 mod 6 = 4
        // Adding 6 before taking the remainder would overflow here.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << accountColors().at(1); // 2^63-1 mod 6 = 1
    }
    void accountColor()
    {
        QFETCH(qint64, index);
        QFETCH(quint32, rgb);
        // The leading :: is needed because the test slot of the same name hides the free function.
        QCOMPARE(::accountColor(index), rgb);
        QCOMPARE((MailAccount { QStringLiteral("a"), QString(), std::nullopt, index }.color()), rgb);
    }

    // The known list stands for the names of all labels. A name is split at its last slash only
    // when the part before it is known too; depth then counts the known ancestors.
    void labelDepth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<int>("depth");
        const QStringList chain { "A", "A/B", "A/B/C" };
        QTest::newRow("top") << "A" << chain << "A" << 0;
        QTest::newRow("child") << "A/B" << chain << "B" << 1;
        QTest::newRow("grandchild") << "A/B/C" << chain << "C" << 2;
        // The direct parent "A/B" is not known, so the name is not split at all, even though "A"
        // further up is known.
        QTest::newRow("missing middle keeps whole name") << "A/B/C" << QStringList { "A", "A/B/C" } << "A/B/C" << 0;
        // A trailing slash still splits: the parent is "A" and the leaf is the empty text after
        // the slash.
        QTest::newRow("empty leaf") << "A/" << QStringList { "A", "A/" } << "" << 1;
        QTest::newRow("no slash, empty set") << "Plain" << QStringList() << "Plain" << 0;
        QTest::newRow("parent compared exactly") << "a/B" << QStringList { "A" } << "a/B" << 0;
        // The parent "X/A" is known but "X" is not, so the depth is 1 and not 2, although the name
        // has two slashes.
        QTest::newRow("depth counts known ancestors only") << "X/A/B" << QStringList { "X/A", "X/A/B" } << "B" << 1;
    }
    void labelDepth()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, known);
        QFETCH(QString, leaf);
        QFETCH(int, depth);
        const LabelLevel level = ::labelDepth(name, QSet<QString>(known.begin(), known.end()));
        QCOMPARE(level.leaf, leaf);
        QCOMPARE(level.depth, depth);
    }

    void labelNesting_laterDuplicateIdWins()
    {
        // L2 comes twice, so five labels give four entries. Known names are gathered from the
        // whole list, while results are keyed by id, with the later entry replacing the earlier.
        const QList<MailLabel> labels { label("L1", "A"), label("L2", "A/B"), label("L3", "A/B/C"), label("L4", "Z/Y"),
            label("L2", "Q") };
        const QHash<QString, LabelLevel> nesting = labelNesting(labels);
        QCOMPARE(nesting.size(), 4);
        QCOMPARE(nesting.value("L1"), (LabelLevel { "A", 0 }));
        QCOMPARE(nesting.value("L2"), (LabelLevel { "Q", 0 }));
        // "A/B" still counts as known for its child even though its id was overwritten.
        QCOMPARE(nesting.value("L3"), (LabelLevel { "C", 2 }));
        // No label is named "Z", so this one stays at the top under its full name.
        QCOMPARE(nesting.value("L4"), (LabelLevel { "Z/Y", 0 }));
    }
};

QTEST_GUILESS_MAIN(TestLabels)
#include "tst_labels.moc"
