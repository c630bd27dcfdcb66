/*
 * Checks how Appearance combines the desktop portal's colour scheme with the user's own choice and
 * applies the result to the application palette. A fake portal and the Appearance under test use
 * separate connections to one private bus, so reads and change signals arrive through the event
 * loop and are awaited with the QTRY macros. The palette belongs to the whole application, so
 * cleanup() resets it as well as the bus.
 */
#include "platform/Appearance.h"
#include "support/FakeDesktopPortal.h"
#include "support/PrivateDBus.h"

#include <QGuiApplication>
#include <QTest>

namespace {
// Lightness runs from 0 to 255, so the lower half counts as dark. This looks at the effect on the
// application, apart from what isDark() reports.
bool paletteIsDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
} // namespace

class TestAppearance : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateDBus> m_bus;

private Q_SLOTS:
    // Runs before each data row too, so a portal value from one row cannot reach the next.
    void init()
    {
        m_bus = std::make_unique<PrivateDBus>();
        if (!m_bus->isRunning())
            QSKIP("dbus-daemon is not available");
    }
    void cleanup()
    {
        m_bus.reset();
        QGuiApplication::setPalette(QPalette());
    }

    void colorSchemeFromPortal_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Appearance::ColorScheme>("expected");
        using S = Appearance::ColorScheme;
        // Qt holds a D-Bus variant as a QDBusVariant inside a QVariant. Each call adds one such
        // layer, and the rows below expect all of them to be peeled off.
        const auto wrap = [](const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); };
        QTest::newRow("1 dark") << QVariant(uint(1)) << S::Dark;
        QTest::newRow("2 light") << QVariant(uint(2)) << S::Light;
        QTest::newRow("0 none") << QVariant(uint(0)) << S::NoPreference;
        QTest::newRow("unknown 3") << QVariant(uint(3)) << S::NoPreference;
        QTest::newRow("wrapped twice") << wrap(wrap(QVariant(uint(1)))) << S::Dark;
        QTest::newRow("wrapped thrice") << wrap(wrap(wrap(QVariant(uint(2))))) << S::Light;
        QTest::newRow("signed int") << QVariant(int(2)) << S::Light;
        // The type counts as well as the content: the text "1" is not read as the number 1.
        QTest::newRow("text") << QVariant(QStringLiteral("1")) << S::NoPreference;
        QTest::newRow("nothing") << QVariant() << S::NoPreference;
    }
    void colorSchemeFromPortal()
    {
        QFETCH(QVariant, value);
        QFETCH(Appearance::ColorScheme, expected);
        QCOMPARE(Appearance::colorSchemeFromPortal(value), expected);
    }

    void system_followsPortal_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("hasReadOne");
        QTest::addColumn<Appearance::ColorScheme>("expected");
        using S = Appearance::ColorScheme;
        QTest::newRow("ReadOne 1") << 1u << true << S::Dark;
        QTest::newRow("ReadOne 2") << 2u << true << S::Light;
        QTest::newRow("ReadOne 0") << 0u << true << S::NoPreference;
        // Without ReadOne the outcome must be the same, so Appearance cannot depend on that method
        // being there.
        QTest::newRow("Read only 1") << 1u << false << S::Dark;
        QTest::newRow("Read only 2") << 2u << false << S::Light;
    }
    void system_followsPortal()
    {
        QFETCH(uint, value);
        QFETCH(bool, hasReadOne);
        QFETCH(Appearance::ColorScheme, expected);
        FakeDesktopPortal portal(m_bus->connect());
        portal.colorScheme = QVariant::fromValue(value);
        portal.hasReadOne = hasReadOne;
        QVERIFY(portal.publish());

        Appearance appearance(m_bus->connect());
        appearance.setAppearance(AppearanceMode::System);
        // Waits for a read first. NoPreference is also what Appearance reports with no portal, so
        // comparing at once would prove nothing in that row.
        QTRY_VERIFY(portal.reads > 0);
        QTRY_COMPARE(appearance.systemScheme(), expected);
        // With no preference the palette is the platform's own, so its darkness is not for this
        // test to fix.
        if (expected != Appearance::ColorScheme::NoPreference) {
            QCOMPARE(appearance.isDark(), expected == Appearance::ColorScheme::Dark);
            QCOMPARE(paletteIsDark(), expected == Appearance::ColorScheme::Dark);
        }
    }

    void settingChanged_switchesOnlyInSystemMode()
    {
        FakeDesktopPortal portal(m_bus->connect());
        portal.colorScheme = QVariant::fromValue(2u);
        QVERIFY(portal.publish());
        Appearance appearance(m_bus->connect());
        appearance.setAppearance(AppearanceMode::System);
        QTRY_COMPARE(appearance.systemScheme(), Appearance::ColorScheme::Light);
        QVERIFY(!paletteIsDark());

        portal.change(QVariant::fromValue(1u));
        QTRY_VERIFY(paletteIsDark());
        QVERIFY(appearance.isDark());

        appearance.setAppearance(AppearanceMode::Light);
        QVERIFY(!paletteIsDark());
        portal.change(QVariant::fromValue(2u));
        // The scheme is still tracked in Light mode. It goes to 2 and back to 1, and waiting for
        // both shows that the signals arrived before the palette is checked.
        QTRY_COMPARE(appearance.systemScheme(), Appearance::ColorScheme::Light);
        portal.change(QVariant::fromValue(1u));
        QTRY_COMPARE(appearance.systemScheme(), Appearance::ColorScheme::Dark);
        QVERIFY(!paletteIsDark()); // an explicit choice outranks the desktop

        appearance.setAppearance(AppearanceMode::Dark);
        QVERIFY(paletteIsDark());
        // The last portal value was 1, so the palette must be dark right away, without waiting for
        // another read.
        appearance.setAppearance(AppearanceMode::System);
        QVERIFY(paletteIsDark());
    }

    void noPortal_leavesNoPreference()
    {
        Appearance appearance(m_bus->connect());
        appearance.setAppearance(AppearanceMode::Dark);
        QVERIFY(paletteIsDark());
        appearance.setAppearance(AppearanceMode::System);
        // Nothing announces a missing portal, so a fixed wait gives a late answer the chance to
        // show up.
        QTest::qWait(50);
        QCOMPARE(appearance.systemScheme(), Appearance::ColorScheme::NoPreference);
        QVERIFY(!paletteIsDark()); // the platform's own palette, light under offscreen
    }
};

// Palettes need a QGuiApplication, so the guiless main would not do here.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
