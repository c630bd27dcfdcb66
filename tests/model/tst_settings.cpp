/*
 * Checks the stored settings of the app and of an account: the lists derived from category
 * choices, the JSON form, its decoding errors, equality, and the text names of enum cases.
 * Decoding cases start from the JSON of default settings and change one key, so a failure can only
 * come from that key. Paths in DecodingError show which key was refused.
 */
#include "model/AccountSettings.h"
#include "model/AppSettings.h"

#include <QTest>

namespace {

// A complete stored settings object with one key replaced (or removed when value is undefined).
QJsonObject withKey(QJsonObject o, const QString &key, const QJsonValue &value)
{
    // Undefined means the key is gone, while QJsonValue::Null stays in the object as a null; the
    // decode rows need both. The object is taken by value, so the caller's copy is left as it was.
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notifiedCategories_data()
    {
        QTest::addColumn<QStringList>("muted");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = inboxCategories();
        QTest::newRow("defaults") << QStringList() << all;
        // The result is what remains of inboxCategories(), in that list's order: taking out
        // promotions and social leaves updates, then forums.
        QTest::newRow("two muted, order of the stored list ignored") << QStringList { "CATEGORY_PROMOTIONS",
            "CATEGORY_SOCIAL" } << QStringList { "CATEGORY_UPDATES", "CATEGORY_FORUMS" };
        // An id that is not an inbox category mutes nothing and causes no error.
        QTest::newRow("non-category ignored") << QStringList { "INBOX" } << all;
        QTest::newRow("case-sensitive") << QStringList { "category_social" } << all;
        QTest::newRow("all muted") << all << QStringList();
    }
    void notifiedCategories()
    {
        QFETCH(QStringList, muted);
        QFETCH(QStringList, expected);
        AccountSettings s;
        s.mutedCategories = muted;
        QCOMPARE(s.notifiedCategories(), expected);
    }

    void hiddenCategoryQuery_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << QStringList() << QString();
        // Promotions is stored twice and first, yet appears once and after social: the query
        // follows a fixed category order, not the stored list.
        QTest::newRow("repeats and order collapse") << QStringList { "CATEGORY_PROMOTIONS", "CATEGORY_SOCIAL",
            "CATEGORY_PROMOTIONS" } << "-category:social -category:promotions";
        // Only inbox categories make a term, so INBOX must not turn into a term that would hide
        // the whole inbox.
        QTest::newRow("non-category ignored") << QStringList { "INBOX" } << QString();
        QTest::newRow("forums") << QStringList { "CATEGORY_FORUMS" } << "-category:forums";
    }
    void hiddenCategoryQuery()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QString, expected);
        AccountSettings s;
        s.hiddenInboxCategories = hidden;
        QCOMPARE(s.hiddenCategoryQuery(), expected);
    }

    // An unset style writes no key at all, not a null, which is why the count goes from 13 to 14
    // once it is set. A new stored field changes both counts.
    void appSettingsJson_leavesOutAbsentStyle()
    {
        AppSettings s;
        QJsonObject o = s.toJson();
        QCOMPARE(o.size(), 13);
        QVERIFY(!o.contains(u"appearanceStyle"));
        QCOMPARE(o.value(u"swipeRight").toString(), QStringLiteral("toggleRead"));
        QCOMPARE(o.value(u"snoozeMorning").toInteger(), 480);

        s.appearanceStyle = AppSettings::AppearanceStyle::material;
        o = s.toJson();
        QCOMPARE(o.size(), 14);
        QCOMPARE(o.value(u"appearanceStyle").toString(), QStringLiteral("material"));
    }

    // A field forgotten by both toJson and fromJson would come back with its default. The
    // comparison notices that only when the value set here differs from the default, so a new
    // field needs such a value too.
    void roundTrip_keepsEveryField()
    {
        AppSettings app;
        app.theme = AppSettings::Theme::dark;
        app.appearanceStyle = AppSettings::AppearanceStyle::liquidGlass;
        app.inboxType = AppSettings::InboxType::priority;
        app.preview = AppSettings::Preview::twoLines;
        app.swipeRight = AppSettings::SwipeAction::snooze;
        app.swipeLeft = AppSettings::SwipeAction::none;
        app.linkOpening = AppSettings::LinkOpening::chrome;
        app.askBeforeExternalImages = true;
        app.badge = false;
        app.inboxTabs = true;
        app.conversationView = false;
        app.snoozeMorning = 540;
        app.snoozeEvening = 1020;
        app.weekendStart = 1;
        // Goes through actual text and not just a QJsonObject, so the writing and parsing of the
        // bytes are covered as well.
        QCOMPARE(AppSettings::fromJson(Json::parse(Json::compact(app.toJson()))), app);
        // Covers the unset style, which has to come back unset and not as some chosen style.
        QCOMPARE(AppSettings::fromJson(AppSettings().toJson()), AppSettings());

        AccountSettings account;
        account.notify = AccountSettings::Notify::important;
        account.sound = false;
        account.hiddenInboxCategories = { "CATEGORY_SOCIAL" };
        account.mutedCategories = { "CATEGORY_FORUMS" };
        account.notifyLabels = { "Label_1" };
        account.hiddenLabels = { "Label_2", "Label_3" };
        // Zero must survive as a stored value and not be taken for a missing one.
        account.syncDays = 0;
        account.useMobileSignature = true;
        // The line break has to be escaped in JSON and the dash takes several bytes in UTF-8, so
        // both must survive the trip through text.
        account.mobileSignature = QStringLiteral("Sent from my desk\n– Ann");
        QCOMPARE(AccountSettings::fromJson(Json::parse(Json::compact(account.toJson()))), account);
        QCOMPARE(AccountSettings().toJson().size(), 9);
    }

    // Each row damages or changes one key of otherwise complete settings. The last column is the
    // exact path the error must carry, so failing for another reason does not pass.
    void decode_data()
    {
        QTest::addColumn<bool>("app"); // AppSettings, else AccountSettings
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("failPath"); // empty: decodes
        const QJsonObject app = AppSettings().toJson();
        const QJsonObject account = AccountSettings().toJson();

        QTest::newRow("theme not a case") << true << withKey(app, "theme", "sepia") << "theme";
        // Enum texts match exactly; "Dark" is not the case "dark".
        QTest::newRow("theme case differs") << true << withKey(app, "theme", "Dark") << "theme";
        // The style is optional, so null reads as unset. The swipe row below shows the same null
        // being refused for a required key.
        QTest::newRow("style null is absent") << true << withKey(app, "appearanceStyle", QJsonValue::Null) << "";
        QTest::newRow("style not a case") << true << withKey(app, "appearanceStyle", "glass") << "appearanceStyle";
        QTest::newRow("style not a string") << true << withKey(app, "appearanceStyle", 1) << "appearanceStyle";
        // A missing required key is an error and is not filled in with the default.
        QTest::newRow("badge missing") << true << withKey(app, "badge", QJsonValue::Undefined) << "badge";
        QTest::newRow("swipe null") << true << withKey(app, "swipeLeft", QJsonValue::Null) << "swipeLeft";
        QTest::newRow("morning fractional") << true << withKey(app, "snoozeMorning", 480.5) << "snoozeMorning";
        // Unknown keys are skipped, so settings holding a key this code does not know still load.
        QTest::newRow("unknown key ignored") << true << withKey(app, "future", true) << "";
        QTest::newRow("notify not a case") << false << withKey(account, "notify", "some") << "notify";
        // The path goes down to the element: the number 2 is at index 1 of the list.
        QTest::newRow("hiddenLabels holds a number")
            << false << withKey(account, "hiddenLabels", QJsonArray { "a", 2 }) << "hiddenLabels[1]";
        // Text is not converted to a number, even when it holds only digits.
        QTest::newRow("syncDays as string") << false << withKey(account, "syncDays", "30") << "syncDays";
        QTest::newRow("signature missing")
            << false << withKey(account, "mobileSignature", QJsonValue::Undefined) << "mobileSignature";
    }
    void decode()
    {
        QFETCH(bool, app);
        QFETCH(QJsonObject, json);
        QFETCH(QString, failPath);
        // A row passes in one of two ways: it decodes and expects no path, or it throws and names
        // the expected one. When a row meant to decode throws, the error's own text becomes the
        // failure message.
        try {
            if (app)
                AppSettings::fromJson(json);
            else
                AccountSettings::fromJson(json);
            QVERIFY2(failPath.isEmpty(), "decoded, expected a failure");
        } catch (const DecodingError &e) {
            QVERIFY2(!failPath.isEmpty(), qPrintable(e.logText()));
            QCOMPARE(e.path(), failPath);
        }
    }

    // Equality is about what is stored, not about what it leads to. Lists with the same labels in
    // another order are different, and so are an unset style and an explicitly stored one.
    void equality_listOrderAndAbsentStyleCount()
    {
        AccountSettings a;
        a.hiddenLabels = { "L1", "L2" };
        AccountSettings b;
        b.hiddenLabels = { "L2", "L1" };
        QVERIFY(a != b);
        b.hiddenLabels = a.hiddenLabels;
        QVERIFY(a == b);

        AppSettings x;
        AppSettings y;
        y.appearanceStyle = AppSettings::AppearanceStyle::liquidGlass; // the platform default, but stored
        QVERIFY(x != y);
        // Clearing the style makes the two equal again, which shows that it was the only
        // difference.
        y.appearanceStyle.reset();
        QVERIFY(x == y);
        y.weekendStart = 1;
        QVERIFY(x != y);
    }

    void enumRawValues()
    {
        QCOMPARE(rawValue(AppSettings::InboxType::starredFirst), QStringLiteral("starredFirst"));
        QCOMPARE(fromRawValue<AppSettings::SwipeAction>(u"moveTo"), AppSettings::SwipeAction::moveTo);
        // Lookup by text is exact in case and gives nothing for an unknown text, leaving the
        // caller to decide what that means.
        QVERIFY(!fromRawValue<AppSettings::SwipeAction>(u"MoveTo"));
        QVERIFY(!fromRawValue<AccountSettings::Notify>(u""));
        // Lists compare position by position, so the order of the cases is fixed here along with
        // their number.
        QCOMPARE(allCases<AppSettings::LinkOpening>(),
            (QList {
                AppSettings::LinkOpening::inApp, AppSettings::LinkOpening::safari, AppSettings::LinkOpening::chrome }));
        QCOMPARE(allCases<AppSettings::SwipeAction>().size(), 6);
        // An enum is stored as a plain JSON string of its case name.
        QCOMPARE(Json::compact(Json::fromEnum(AccountSettings::Notify::none)), QByteArray("\"none\""));
        // A number is refused even when it could be the position of a case: only the text form is
        // read.
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toEnum<AppSettings::Preview>(QJsonValue(2), QString()));
    }
};

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
