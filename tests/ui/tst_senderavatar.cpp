// The sender avatar painted offscreen: initials in the palette of the address, logos from the
// logo cache, the badge; and grabs of the avatars and both sheets in light and dark.
#include "ViewRig.h"

#include "ui/Colors.h"
#include "ui/MoveToSheet.h"
#include "ui/SenderAvatar.h"
#include "ui/SnoozeSheet.h"
#include "viewmodels/Avatars.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A logo cache over a temporary folder asking the rig's relay.
struct LogoCache
{
    // The order of the members matters: the cache is built from the folder and the network manager
    // above it, and as members are destroyed in reverse, it goes before them.
    QTemporaryDir dir;
    NetworkAccessManager network;
    std::unique_ptr<Avatars> avatars;
    // The cache is handed the address of the rig's clock, so the rig has to outlive it; the tests
    // declare the rig first.
    explicit LogoCache(ViewRig &rig)
        : avatars(std::make_unique<Avatars>(Avatars::Options{dir.path() + "/avatars", rig.relay.baseUrl(), &network, &rig.clock}))
    {
    }
};

// Compares red, green and blue and ignores alpha. The default of 6 is wide enough for slight
// differences from antialiasing and image scaling.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(QWidget &w, QPoint at)
{
    // Grabbing paints the widget on the spot, even one that was not shown, so this reflects the
    // state and palette at the time of the call.
    return w.grab().toImage().pixelColor(at);
}

} // namespace

class TestSenderAvatar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void initial_paletteOfTheAddressInBothThemes();
    void logo_loadedDrawnAndCachedForOthers();
    void badge_dotAtLowerRight();
    void hiddenFromAccessibility();
    void grabs_lightAndDark_data();
    void grabs_lightAndDark();
};

// Decoded logos are held for the whole process, not per cache. Left in place, a logo from one test
// would show up in the next one without a request and upset the request counts.
void TestSenderAvatar::init()
{
    Avatars::clearDecodedLogos();
    QApplication::setPalette(testPalette(false));
}

void TestSenderAvatar::initial_paletteOfTheAddressInBothThemes()
{
    ViewRig rig;
    LogoCache cache(rig);
    SenderAvatar avatar("Ann", QString("Ann@Example.org"), 44);
    avatar.setAvatars(cache.avatars.get());
    avatar.show();
    // Waiting for the request proves that a lookup took place, so the initials below are the
    // result of a failed lookup and not of one that has not begun. The domain is asked for in
    // lower case though the address has capitals.
    QTRY_COMPARE(rig.relay.avatarRequests("example.org"), 1); // 404: initials stay
    const Colors::AvatarColors &colors = Colors::avatarColors("ann@example.org");
    // Near the left edge at half height: inside the 44 pixel disc but clear of the letter in the
    // middle.
    const QPoint insideDisc(7, 22);
    QVERIFY(near(pixel(avatar, insideDisc), colors.background.lightColor()));
    QApplication::setPalette(testPalette(true));
    // No events are processed after the palette change: the colour is resolved while painting, not
    // stored in the widget.
    QVERIFY(near(pixel(avatar, insideDisc), colors.background.darkColor()));
    QVERIFY(!avatar.logo());
}

void TestSenderAvatar::logo_loadedDrawnAndCachedForOthers()
{
    ViewRig rig;
    // Only the parent domain has a logo, while the first sender writes from a subdomain, so the
    // lookup has to reduce news.acme.com to acme.com.
    rig.relay.logos.insert("acme.com", FakeRelayServer::samplePng()); // solid #E07A1E
    LogoCache cache(rig);
    SenderAvatar avatar("Bob", QString("bob@news.acme.com"), 50);
    avatar.setAvatars(cache.avatars.get());
    QSignalSpy loaded(&avatar, &SenderAvatar::logoChanged);
    avatar.show();
    QTRY_VERIFY(avatar.logo());
    QVERIFY(near(pixel(avatar, QPoint(25, 25)), QColor(0xE0, 0x7A, 0x1E)));
    // Inside the disc but within the 7 px inset (14 % of 50): the white ground.
    QVERIFY(near(pixel(avatar, QPoint(4, 25)), Qt::white));

    // Another sender of the domain shows the decoded logo at once, with no further request.
    SenderAvatar other("Carol", QString("carol@acme.com"), 50);
    other.setAvatars(cache.avatars.get());
    // Checked without waiting and without showing the widget, so the logo must come from memory. A
    // new load would still be under way here and the initial would show.
    QVERIFY(near(pixel(other, QPoint(25, 25)), QColor(0xE0, 0x7A, 0x1E)));
    QCOMPARE(rig.relay.avatarRequests("acme.com"), 1);

    // A new address drops the logo and loads again: a personal address keeps its initial.
    avatar.setSender("Bob", QString("bob@gmail.com"));
    // The old logo goes in the same call, so the new sender is not shown with the logo of the
    // previous one.
    QVERIFY(!avatar.logo());
    QVERIFY(near(pixel(avatar, QPoint(6, 25)), Colors::avatarColors("bob@gmail.com").background.lightColor()));
}

void TestSenderAvatar::badge_dotAtLowerRight()
{
    SenderAvatar avatar("Dana", std::nullopt, 44, Colors::fixed(0x2F8F5B));
    // The badge reaches 2 pixels past the 44 pixel disc, and the widget grows by as much to hold
    // it.
    QCOMPARE(avatar.size(), QSize(46, 46));
    // The 14 px dot's centre sits 2 px right of and below the disc's corner inset.
    QVERIFY(near(pixel(avatar, QPoint(46 - 7, 46 - 7)), QColor(0x2F, 0x8F, 0x5B)));
    // The last column at the height of the dot's centre shows the surface-coloured rim around it.
    // Being an outer edge it is antialiased, hence the tolerance of 40.
    QVERIFY(near(pixel(avatar, QPoint(46 - 1, 46 - 7)), Colors::baseSurfaceColor.lightColor(), 40));
}

void TestSenderAvatar::hiddenFromAccessibility()
{
    QWidget row;
    auto *avatar = new SenderAvatar("Erin", QString("erin@example.org"), 44, std::nullopt, &row);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(avatar);
    // An interface must still exist: the avatar hides itself by its role, state and empty name,
    // not by having none. QAccessible keeps the interface, so it is not deleted here.
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::NoRole);
    QVERIFY(iface->state().invisible);
    QVERIFY(iface->text(QAccessible::Name).isEmpty());
}

void TestSenderAvatar::grabs_lightAndDark_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestSenderAvatar::grabs_lightAndDark()
{
    QFETCH(bool, dark);
    const QString theme = dark ? "dark" : "light";
    QApplication::setPalette(testPalette(dark));
    // The labels give the move sheet something to list, with a nested name and an ampersand among
    // them.
    ViewRig rig({label("INBOX", "INBOX", "system"), label("Label_11", "Work"), label("Label_12", "Work/Projects"),
                 label("Label_13", "Receipts & Invoices"), label("Label_14", "Travel")});
    // A fixed time keeps what the snooze sheet derives from the clock the same from run to run.
    rig.clock.setNow(Date::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(10, 0))));
    rig.relay.logos.insert("acme.com", FakeRelayServer::samplePng());
    LogoCache cache(rig);

    // Avatars: one of each palette entry, a logo, a badge, two sizes.
    QWidget panel;
    panel.setObjectName("avatars");
    auto *column = new QVBoxLayout(&panel);
    QList<SenderAvatar *> avatars;
    for (const int size : {44, 28}) {
        auto *row = new QHBoxLayout;
        const QList<QPair<QString, std::optional<QString>>> senders{
            {"a", QString("a")}, {"Bea", QString("abc")}, {"", QString("noreply@zeta.io")},
            {QString::fromUtf8("Жанна"), QString("j@x.ru")}, {"Erik", QString("erik@y.se")},
            {"Bob", QString("bob@acme.com")}, {QString::fromUtf8("🎉"), std::nullopt}};
        // Seven senders per size, so indexes 0 to 6 are the large avatars and 7 to 13 the small
        // ones. One sender gets the badge in both rows.
        for (const auto &[name, address] : senders) {
            auto *avatar = new SenderAvatar(name, address, size, name == "Erik" ? std::optional(Colors::fixed(0x2F8F5B)) : std::nullopt);
            avatar->setAvatars(cache.avatars.get());
            row->addWidget(avatar);
            avatars << avatar;
        }
        // The row has no parent until now; joining the column is what makes the panel the owner of
        // its avatars, so the pointers kept in the list stay valid as long as the panel.
        column->addLayout(row);
    }
    panel.show();
    // Index 5 is the large avatar of the sender at acme.com. Its logo arrives later, and a grab
    // before that would show an initial.
    QTRY_VERIFY(avatars[5]->logo());
    const QImage avatarsGrab = panel.grab().toImage();
    // The result of save() is checked so that a picture that cannot be written fails the test.
    QVERIFY(avatarsGrab.save(screenshotPath("avatars-" + theme)));
    // The first avatar ("a": palette 0) shows that entry's background for the theme.
    const QPoint firstDisc = avatars[0]->geometry().topLeft() + QPoint(6, 22);
    const DynamicColor background = Colors::avatarPalette[0].background;
    QVERIFY(near(avatarsGrab.pixelColor(firstDisc), dark ? background.darkColor() : background.lightColor()));

    MoveToSheet move(*rig.store, rig.thread({"INBOX"}), rig.window());
    QVERIFY(opened(move));
    const QImage moveGrab = move.grab().toImage();
    QVERIFY(moveGrab.save(screenshotPath("move-to-sheet-" + theme)));
    // A pixel near the lower left corner, away from the controls, shows the sheet's ground in the
    // current theme.
    QCOMPARE(moveGrab.pixelColor(2, move.height() - 3), testPalette(dark).color(QPalette::Window));

    SnoozeSheet snooze(*rig.store, rig.thread({"INBOX"}), rig.window());
    QVERIFY(opened(snooze));
    // Clicked before the grab, so that the picture shows the sheet as it looks after this choice.
    QTest::mouseClick(snooze.findChild<QPushButton *>("snooze-pick"), Qt::LeftButton);
    const QImage snoozeGrab = snooze.grab().toImage();
    QVERIFY(snoozeGrab.save(screenshotPath("snooze-sheet-" + theme)));
    QCOMPARE(snoozeGrab.pixelColor(2, snooze.height() - 3), testPalette(dark).color(QPalette::Window));
}

ZORVEL_VIEW_TEST_MAIN(TestSenderAvatar)

#include "tst_senderavatar.moc"
