// The rules behind the settings controls: category and label switches over stored id lists, the
// day titles and counts shown beside accounts, the picker times and the version text.
#include "viewmodels/AppVersion.h"
#include "viewmodels/SettingBinding.h"
#include "viewmodels/SettingRules.h"
#include "viewmodels/SettingTitles.h"

#include <QTest>

namespace {

// The switches are expected to store ids in a fixed order that this declaration order agrees with:
// social comes before promotions and updates before forums, however the user clicked.
const QString social = QStringLiteral("CATEGORY_SOCIAL");
const QString updates = QStringLiteral("CATEGORY_UPDATES");
const QString forums = QStringLiteral("CATEGORY_FORUMS");
const QString promotions = QStringLiteral("CATEGORY_PROMOTIONS");

// A list binding over a local list, counting the writes.
struct ListCell
{
    // Stands in for the stored setting. The binding reads and replaces this list as a whole, so a
    // test can look at exactly what would be saved.
    QStringList value;
    int writes = 0;
    // Both lambdas capture this, so a binding may be used only while its cell is alive and in
    // place. Two bindings from one cell share the same list: what one sets, the other reads.
    SettingBinding<QStringList> binding()
    {
        return {[this] { return value; }, [this](const QStringList &v) {
                    value = v;
                    ++writes;
                }};
    }
};

} // namespace

// A slot whose name has a twin ending in _data runs once for each row of that twin, and QFETCH
// takes the columns by name and exact type. A column renamed or retyped in one place must change
// in the other.
class TestSettingBindings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stored list holds the categories that are off, so "-id" adds an id to it and "+id" takes
    // it away.
    void categorySwitch_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("flips"); // "+id" turns the category on, "-id" off
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fixed order, not click order") << QStringList {} << QStringList {"-" + promotions, "-" + social}
                                                      << QStringList {social, promotions};
        // A write rebuilds the list from the known ids: forums stays, "SPAM" goes although nobody
        // touched it, and updates lands before forums.
        QTest::newRow("unknown ids dropped") << QStringList {forums, "SPAM"} << QStringList {"-" + updates}
                                             << QStringList {updates, forums};
        // Both copies of social go with one click, and updates, which was not clicked, stays.
        QTest::newRow("on removes only that id, duplicates collapse")
            << QStringList {social, social, updates} << QStringList {"+" + social} << QStringList {updates};
        QTest::newRow("all on stores empty") << QStringList {promotions} << QStringList {"+" + promotions} << QStringList {};
        QTest::newRow("off twice keeps one copy") << QStringList {} << QStringList {"-" + forums, "-" + forums}
                                                  << QStringList {forums};
    }
    void categorySwitch()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, flips);
        QFETCH(QStringList, expected);
        ListCell cell {stored};
        for (const QString &flip : flips) {
            // The id is the flip without its sign. A new switch is made for each flip, so the
            // result of the earlier one can reach it only through the cell.
            const SettingBinding<bool> toggle = categoryToggleBinding(flip.mid(1), cell.binding());
            toggle.set(flip.startsWith(u'+'));
            QCOMPARE(toggle.get(), flip.startsWith(u'+'));
        }
        QCOMPARE(cell.value, expected);
        // One write per set, even where the list stays the same: "off twice" expects 2 writes and
        // one stored id.
        QCOMPARE(cell.writes, flips.size());
    }

    // Matching is case-sensitive: "category_social" does not switch social off, while forums in
    // the same list is off. Reading must not tidy the list either, hence no writes.
    void categorySwitch_readsExactIDs()
    {
        ListCell cell {{forums, QStringLiteral("category_social")}};
        QVERIFY(categoryToggleBinding(social, cell.binding()).get());
        QVERIFY(!categoryToggleBinding(forums, cell.binding()).get());
        QCOMPARE(cell.writes, 0);
    }

    // With adding true the id joins the list, which comes back sorted and without duplicates; with
    // false the id is filtered out and nothing is sorted.
    void labelList_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("expected");
        // The order is textual, not numeric: after the shared "Label_" the character 1 comes
        // before 9, so 10 stands before 9.
        QTest::newRow("sorted by code point") << QStringList {"Label_9"} << true << "Label_10" << QStringList {"Label_10", "Label_9"};
        QTest::newRow("duplicates collapse") << QStringList {"Label_2", "Label_2"} << true << "Label_1"
                                             << QStringList {"Label_1", "Label_2"};
        QTest::newRow("adding a present id keeps one") << QStringList {"A"} << true << "A" << QStringList {"A"};
        // Both X entries go, and B stays ahead of A, which a sort would have swapped.
        QTest::newRow("removing drops every copy, keeps order")
            << QStringList {"B", "X", "A", "X"} << false << "X" << QStringList {"B", "A"};
        // QString's own comparison goes by UTF-16 code unit, where an astral character begins with
        // a surrogate and so falls below the BMP characters from U+E000 up. Plain sorting would
        // therefore reverse this pair.
        QTest::newRow("astral characters sort above the BMP")
            << QStringList {QString::fromUtf8("\xef\xbd\x81")} << true << QString::fromUtf8("\xf0\x9f\x98\x80")
            << QStringList {QString::fromUtf8("\xef\xbd\x81"), QString::fromUtf8("\xf0\x9f\x98\x80")};
    }
    void labelList()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, adding);
        QFETCH(QString, id);
        QFETCH(QStringList, expected);
        QCOMPARE(toggledLabelList(stored, adding, id), expected);
    }

    // The last argument tells what being in the list means. With true the list names hidden
    // labels, so the switch is on while the id is absent and turning it off adds the id. With
    // false the switch is on while the id is present.
    void labelSwitches_hiddenReadsInverted()
    {
        ListCell hidden;
        const SettingBinding<bool> show = labelToggleBinding(QStringLiteral("Label_1"), hidden.binding(), true);
        QVERIFY(show.get());
        show.set(false);
        QCOMPARE(hidden.value, QStringList {"Label_1"});
        QVERIFY(!show.get());
        // The id is stored twice, so turning the switch off has to remove both copies or it would
        // still read as on.
        ListCell notify {{"Label_1", "Label_1"}};
        const SettingBinding<bool> bell = labelToggleBinding(QStringLiteral("Label_1"), notify.binding(), false);
        QVERIFY(bell.get());
        bell.set(false);
        QCOMPARE(notify.value, QStringList {});
    }

    // Zero days means no limit and has its own title, and 1 is the one singular. 365 stays a count
    // of days. Both link choices share one title.
    void titles()
    {
        QCOMPARE(syncDaysTitle(1), QStringLiteral("1 day"));
        QCOMPARE(syncDaysTitle(0), QStringLiteral("All mail"));
        QCOMPARE(syncDaysTitle(30), QStringLiteral("30 days"));
        QCOMPARE(syncDaysTitle(365), QStringLiteral("365 days"));
        QCOMPARE(linkOpeningTitle(AppSettings::LinkOpening::safari), QStringLiteral("Default browser"));
        QCOMPARE(linkOpeningTitle(AppSettings::LinkOpening::inApp), QStringLiteral("Default browser"));
        QCOMPARE(appearanceStyleTitle(AppSettings::AppearanceStyle::liquidGlass), QStringLiteral("Glass"));
    }

    // The count starts from five and drops by one for each different known id that is hidden: one
    // hidden leaves 4, four leave 1. With nothing known hidden the text is "All" instead of a
    // number.
    void inboxCategoriesValue_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList {} << "All";
        QTest::newRow("one") << QStringList {social} << "4 shown";
        QTest::newRow("all four") << QStringList {social, updates, forums, promotions} << "1 shown";
        QTest::newRow("duplicates count once") << QStringList {social, social} << "4 shown";
        QTest::newRow("unknown ids do not count") << QStringList {"SPAM", "Label_1"} << "All";
    }
    void inboxCategoriesValue()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QString, expected);
        AccountSettings settings;
        settings.hiddenInboxCategories = hidden;
        // The leading :: is needed: inside this class the bare name would find the test slot of
        // the same name and not the function under test.
        QCOMPARE(::inboxCategoriesValue(settings), expected);
    }

    void pickerTimes()
    {
        // A named zone keeps the results the same on a machine set to another one.
        const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
        const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0), berlin);
        // 465 is 7 * 60 + 45. The second argument gives the day, and it is also the answer when
        // the minutes are out of range.
        QCOMPARE(minutesToDate(465, noon, berlin).time(), QTime(7, 45));
        QCOMPARE(minutesToDate(0, noon, berlin).time(), QTime(0, 0));
        // No time of day: the picker shows now.
        QCOMPARE(minutesToDate(-30, noon, berlin), noon);
        // 1440 is the first value past the day; the last minute of a day is 1439, or 23:59.
        QCOMPARE(minutesToDate(24 * 60, noon, berlin), noon);
        // 02:30 does not exist on the spring change; the next existing time shows.
        const QDateTime spring(QDate(2026, 3, 29), QTime(12, 0), berlin);
        // 150 minutes is 02:30, inside the skipped hour. The answer is the end of the gap, 03:00,
        // and not 03:30, which carrying the half hour across would give.
        QCOMPARE(minutesToDate(150, spring, berlin).time(), QTime(3, 0));
        QCOMPARE(dateToMinutes(QTime(21, 30)), 1290);
        QCOMPARE(dateToMinutes(QTime(0, 0)), 0);
    }

    // Missing parts leave the space and the brackets in place. The call without arguments is
    // checked by shape alone: three numbers with dots, then something without blanks in brackets,
    // so a new release does not break the test.
    void version()
    {
        QCOMPARE(versionText(QStringLiteral("1.4"), QStringLiteral("52")), QStringLiteral("1.4 (52)"));
        QCOMPARE(versionText(QStringLiteral("1.4"), QString()), QStringLiteral("1.4 ()"));
        QCOMPARE(versionText(QString(), QString()), QStringLiteral(" ()"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+ \\(\\S+\\)$")).match(versionText()).hasMatch());
    }
};

// Runs under a QCoreApplication, so no display is needed. The .moc include has to follow because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettingBindings)
#include "tst_settingbindings.moc"
