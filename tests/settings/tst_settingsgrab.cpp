// ctest-labels: xvfb
// Grabs of the settings window's root page and of one account's notifications page, light and
// dark, on a real X server: the canvas is the settings colour and a switch that is on draws its
// track in the accent colour.
#include "SettingsRig.h"
#include "kit/WebTestMain.h"
#include "reading/MessageWebView.h"
#include "settings/NavigationRow.h"
#include "settings/SignatureRow.h"
#include "settings/SignatureSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/ToggleSwitch.h"
#include "support/MailStoreTesting.h"
#include "ui/Colors.h"

#include <QApplication>

namespace {

// Renders settings pages to images and checks their pixels, so that a wrong palette or a switch
// drawn in the wrong colour fails a test. near lets each channel differ by up to 3, and trackPoint
// turns a switch's geometry into a pixel of the window's image. The first test uses both, once per
// theme, with the palette set before the rig and its widgets are built. The signature test counts
// dark pixels instead, since glyph edges have no one colour to compare.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// A point inside the track of `toggle`, clear of the knob on its right, in window coordinates.
QPoint trackPoint(ToggleSwitch *toggle, QWidget *window)
{
    const QRect track = toggle->trackRect();
    return toggle->mapTo(window, QPoint(track.left() + 6, track.center().y()));
}

} // namespace

class TestSettingsGrab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootAndAccountPage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rootAndAccountPage()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(testPalette(dark));
        SettingsRig rig;
        // Turns one root page switch on, which gives the accent check below something to look at.
        rig.store->updateSettings([](AppSettings &s) { s.inboxTabs = true; });
        auto *window = rig.show(new SettingsWindow(*rig.store, *rig.master));
        // The fixed size keeps pixel (8, 120) in the empty left margin, where the canvas shows.
        window->resize(620, 820);
        QTest::qWait(50);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The canvas colours are written out here, so a change of the settings colour has to be
        // made here too; the accent is read from Colors.
        const QColor canvas = dark ? QColor(0x0B131D) : QColor(0xF6F8FB);
        const QColor accent = dark ? Colors::accentColor.darkColor() : Colors::accentColor.lightColor();

        QImage grab = window->grab().toImage();
        QVERIFY(!saveScreenshot(grab, QStringLiteral("settings-root-") + theme).isEmpty());
        QVERIFY2(near(grab.pixelColor(8, 120), canvas), qPrintable(grab.pixelColor(8, 120).name()));
        auto *tabs = named<ToggleSwitch>(window, QStringLiteral("inbox-tabs-toggle"));
        QVERIFY(tabs->isChecked());
        const QPoint on = trackPoint(tabs, window);
        QVERIFY2(near(grab.pixelColor(on), accent), qPrintable(grab.pixelColor(on).name()));
        // A switch that is off does not draw the accent.
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example/up"));
        rig.store->updateSettings([](AppSettings &s) { s.badge = false; });
        // An image doesn't follow later changes, so the window is grabbed again after the badge is
        // turned off.
        grab = window->grab().toImage();
        const QPoint off = trackPoint(named<ToggleSwitch>(window, QStringLiteral("badge-toggle")), window);
        // This rules out the accent without fixing which colour an off switch has.
        QVERIFY2(!near(grab.pixelColor(off), accent), qPrintable(grab.pixelColor(off).name()));

        QTest::mouseClick(named<NavigationRow>(window, QStringLiteral("settings-notifications")), Qt::LeftButton);
        QCOMPARE(window->navigation()->title(), QStringLiteral("Email notifications"));
        QTest::qWait(50);
        grab = window->grab().toImage();
        QVERIFY(!saveScreenshot(grab, QStringLiteral("settings-notifications-") + theme).isEmpty());
        QVERIFY2(near(grab.pixelColor(8, 120), canvas), qPrintable(grab.pixelColor(8, 120).name()));
        // Nothing was stored for sound, so this also relies on its default being on.
        const QPoint sound = trackPoint(named<ToggleSwitch>(window, QStringLiteral("sound")), window);
        QVERIFY2(near(grab.pixelColor(sound), accent), qPrintable(grab.pixelColor(sound).name()));
    }

    // The signature preview draws the signature: dark text on its white card.
    void signaturePreview()
    {
        QApplication::setPalette(testPalette(false));
        SettingsRig rig;
        SendAsAlias alias;
        alias.account = ViewRig::ann;
        alias.email = ViewRig::ann;
        alias.isDefault = true;
        // The text colour #111 has lightness 17, well under the limit of 100 used below, while the
        // white card has 255.
        alias.signature = QStringLiteral("<p style='font-size:16px;color:#111'><b>Ann Example</b><br>Example Ltd</p>");
        MailStoreTesting(*rig.store).setAliases({{ViewRig::ann, {alias}}});
        auto *page = rig.show(new SignatureSettingsView(*rig.store, ViewRig::ann));
        auto *row = page->findChild<SignatureRow *>();
        // The row grows once the web view has loaded and measured the signature, which can take
        // seconds when the web engine starts cold.
        QTRY_VERIFY_WITH_TIMEOUT(row->previewHeight() > 35, 20000);
        MessageWebView *preview = row->preview();
        int dark = 0;
        // The height can arrive before the text is painted, so each retry takes a fresh grab and
        // counts from zero. The outer parentheses keep the macro from splitting the lambda at its
        // commas.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const QImage grab = page->grab().toImage();
            const QRect area(preview->mapTo(page, QPoint(0, 0)), preview->size());
            dark = 0;
            // Steps of 2 in both directions look at a quarter of the pixels; more than 20 dark
            // samples mean real text, not a stray line.
            for (int y = area.top(); y < area.bottom(); y += 2)
                for (int x = area.left(); x < area.right(); x += 2)
                    dark += grab.pixelColor(x, y).lightness() < 100 ? 1 : 0;
            return dark > 20;
        }()), 20000);
        QVERIFY(!saveScreenshot(page->grab().toImage(), QStringLiteral("settings-signatures-xvfb-light")).isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Time zone and locale are fixed before the application starts, so dates and numbers look the
    // same on different machines.
    qputenv("TZ", "Europe/Berlin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return runWebTest<TestSettingsGrab, QApplication>(argc, argv, true);
}
#include "tst_settingsgrab.moc"
