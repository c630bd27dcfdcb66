// The settings pages against a real store: every control writes its setting through the store
// (the store's value and the settings file), stored changes show without being written back,
// the per-account chooser, the label, sync, data usage, about and signature pages, and the
// effects a change has at the fake Gmail and relay servers.
// ctest-timeout: 300
#include "SettingsRig.h"
#include "kit/WebTestMain.h"
#include "reading/MessageWebView.h"
#include "settings/AboutView.h"
#include "settings/AccountChooser.h"
#include "settings/ChoiceRow.h"
#include "settings/DataPrivacyView.h"
#include "settings/DataUsageView.h"
#include "settings/DefaultAppsView.h"
#include "settings/InboxCategoriesView.h"
#include "settings/InboxCustomizationsView.h"
#include "settings/InboxTypeView.h"
#include "settings/LabelSettingsView.h"
#include "settings/LabelsSettingsView.h"
#include "settings/NavigationRow.h"
#include "settings/NotificationsView.h"
#include "settings/PreviewView.h"
#include "settings/SegmentedControl.h"
#include "settings/ServiceLinks.h"
#include "settings/SettingsLabel.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/SignatureRow.h"
#include "settings/SignatureSettingsView.h"
#include "settings/SnoozeSettingsView.h"
#include "settings/SwipeActionsView.h"
#include "settings/SyncSettingsView.h"
#include "settings/TextRow.h"
#include "settings/ToggleSwitch.h"
#include "support/FakeGmailServer.h"
#include "support/MailStoreTesting.h"
#include "ui/UpdateDialog.h"
#include "viewmodels/AppVersion.h"
#include "viewmodels/ByteCount.h"

#include <QComboBox>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTimeEdit>

namespace {

// Runs the settings pages against a real store and fake servers, and follows a setting both ways:
// from a control through the store to its file, and from a store change back to the controls.
// makePage and act turn the names in a data table into a page and a user action, so one test body
// covers a long list of controls. Tests build their own SettingsRig, so stored settings don't pass
// from one to the next. What they do share is process-wide: the cache folder, the link opener and
// the update check handler, which are redirected or reset around the tests.
const QString appFile = QStringLiteral("settings");
// Account settings live in a file below a folder named after the account's address, apart from the
// application's own settings file.
const QString annFile = ViewRig::ann + QStringLiteral("/settings");

// Builds the page for a short name from the test tables; the caller hands it to the rig to show.
// The per-account pages are made for ann. An unknown name gives null, so a new page needs a branch
// here before a table can use it.
SettingsPage *makePage(SettingsRig &rig, const QString &name)
{
    MailStore &s = *rig.store;
    const QString &ann = ViewRig::ann;
    if (name == u"root")
        return new SettingsView(s, *rig.master);
    if (name == u"inboxType")
        return new InboxTypeView(s);
    if (name == u"preview")
        return new PreviewView(s);
    if (name == u"customizations")
        return new InboxCustomizationsView(s);
    if (name == u"swipes")
        return new SwipeActionsView(s);
    if (name == u"snooze")
        return new SnoozeSettingsView(s);
    if (name == u"defaultApps")
        return new DefaultAppsView(s);
    if (name == u"privacy")
        return new DataPrivacyView(s);
    if (name == u"notifications")
        return new NotificationsView(s, ann);
    if (name == u"categories")
        return new InboxCategoriesView(s, ann);
    // The label's id matters: the table rows for this page expect "Label_1" in the stored lists.
    if (name == u"label")
        return new LabelSettingsView(s, ann, label(QStringLiteral("Label_1"), QStringLiteral("Work")));
    if (name == u"sync")
        return new SyncSettingsView(s, ann);
    if (name == u"signatures")
        return new SignatureSettingsView(s, ann);
    return nullptr;
}

// Drives one control as a user would: a click on a switch, a choice row or a segment, arrow keys in
// a pop-up menu, Home or End on a slider, a picked time, typed text.
void act(QWidget *page, const QString &kind, const QString &target, const QString &arg)
{
    if (kind == u"toggle") {
        auto *w = named<ToggleSwitch>(page, target);
        QVERIFY2(w, qPrintable(target));
        // Aims at the track and not at the widget's centre, since the switch widget can be larger
        // than the track it draws.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->trackRect().center());
    } else if (kind == u"choice") {
        auto *w = named<ChoiceRow>(page, target);
        QVERIFY2(w, qPrintable(target));
        QTest::mouseClick(w, Qt::LeftButton);
    } else if (kind == u"segment") {
        auto *w = named<SegmentedControl>(page, target);
        QVERIFY2(w, qPrintable(target));
        // Here arg is the segment's index, counted from 0.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->segmentRect(arg.toInt()).center());
    } else if (kind == u"menu") {
        auto *w = named<QComboBox>(page, target);
        QVERIFY2(w, qPrintable(target));
        w->setFocus();
        const int to = arg.toInt();
        // Moves one entry per key press, as a user would. Going from 0 to 2 selects 1 on the way,
        // so the values in between pass through the setting as well and the last one must win.
        while (w->currentIndex() != to) {
            const int before = w->currentIndex();
            QTest::keyClick(w, before < to ? Qt::Key_Down : Qt::Key_Up);
            // A key press that changes nothing, such as Down on the last entry, would otherwise
            // keep this loop running for ever.
            QVERIFY(w->currentIndex() != before);
        }
    } else if (kind == u"slider") {
        auto *w = named<QSlider>(page, target);
        QVERIFY2(w, qPrintable(target));
        w->setFocus();
        // The argument "end" goes to the last stop; other values go to the first.
        QTest::keyClick(w, arg == u"end" ? Qt::Key_End : Qt::Key_Home);
    } else if (kind == u"time") {
        auto *w = named<QTimeEdit>(page, target);
        QVERIFY2(w, qPrintable(target));
        // Sets the time in one step, because typing it would pass through half-entered times.
        w->setTime(QTime::fromString(arg, QStringLiteral("HH:mm")));
    } else if (kind == u"text") {
        auto *w = named<QPlainTextEdit>(page, target);
        QVERIFY2(w, qPrintable(target));
        w->setFocus();
        // A new focus may leave the cursor at the start; moving it to the end makes the typed text
        // follow what is there.
        w->moveCursor(QTextCursor::End);
        QTest::keyClicks(w, arg);
    } else {
        // Catches a misspelt kind in a table row, which would otherwise do nothing and fail later
        // with a confusing value.
        QFAIL(qPrintable(kind));
    }
}

} // namespace

// The test object lives for the whole run, and so does its cache folder. Test Lib calls
// initTestCase once, and init before each test function and each data row.
class TestSettingsPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clearing the cache empties the process-wide attachments folder: keep it away from the other
    // test programs that run beside this one.
    void initTestCase()
    {
        QVERIFY(m_cacheHome.isValid());
        // Set before the first test asks for the attachments folder, so that the path is found
        // under the temporary folder. encodeName gives the bytes in the file system's encoding.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    }
    // The opener outlives a test, and the one set by the about test refers to a local list, so it
    // is dropped before the next test starts.
    void init() { ServiceLinks::setOpener({}); }

    // Each control of each page writes its one setting: into the store and into the settings file.
    void control_writesItsSetting_data()
    {
        QTest::addColumn<QString>("before"); // "tabs": inbox tabs on first, "mobile": mobile signature on
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // compact JSON

        // Names the columns in order, so the rows below read as one call each; {} stands for an
        // empty column.
        auto row = [](const char *name, QString before, QString page, QString kind, QString target, QString arg,
                      QString file, QString field, QString value) {
            QTest::newRow(name) << before << page << kind << target << arg << file << field << value;
        };
        // Segment 0 is the look that isn't the default, so the click makes a real change.
        row("appearance style", {}, "root", "segment", "settings-appearance-style", "0", appFile, "appearanceStyle", "\"liquidGlass\"");
        row("theme", {}, "root", "menu", "settings-theme", "2", appFile, "theme", "\"dark\"");
        row("inbox tabs", {}, "root", "toggle", "inbox-tabs-toggle", {}, appFile, "inboxTabs", "true");
        row("badge", {}, "root", "toggle", "badge-toggle", {}, appFile, "badge", "false");
        row("inbox type", {}, "inboxType", "choice", "choice-priority", {}, appFile, "inboxType", "\"priority\"");
        row("preview", {}, "preview", "choice", "choice-twoLines", {}, appFile, "preview", "\"twoLines\"");
        row("conversation view", {}, "customizations", "toggle", "conversation-view", {}, appFile, "conversationView", "false");
        row("right swipe", {}, "swipes", "choice", "swipe-right/choice-archive", {}, appFile, "swipeRight", "\"archive\"");
        row("left swipe", {}, "swipes", "choice", "swipe-left/choice-none", {}, appFile, "swipeLeft", "\"none\"");
        // Trash is already the left swipe's default, so this row shows that both sides may have
        // the same action.
        row("same action both sides", {}, "swipes", "choice", "swipe-right/choice-trash", {}, appFile, "swipeRight", "\"trash\"");
        // Times are stored as minutes since midnight: 07:45 is 7 * 60 + 45 = 465, and 21:30 is 21
        // * 60 + 30 = 1290.
        row("morning", {}, "snooze", "time", "snooze-morning", "07:45", appFile, "snoozeMorning", "465");
        row("evening", {}, "snooze", "time", "snooze-evening", "21:30", appFile, "snoozeEvening", "1290");
        // Midnight is stored as 0, which must count as a real time and not as a missing value.
        row("midnight", {}, "snooze", "time", "snooze-evening", "00:00", appFile, "snoozeEvening", "0");
        row("weekend sunday", {}, "snooze", "menu", "weekend-start", "1", appFile, "weekendStart", "1");
        row("links chrome", {}, "defaultApps", "choice", "choice-chrome", {}, appFile, "linkOpening", "\"chrome\"");
        // This row already looks checked, because the default value also opens the default
        // browser. The click must still store "inApp".
        row("links default browser", {}, "defaultApps", "choice", "choice-inApp", {}, appFile, "linkOpening", "\"inApp\"");
        row("ask before images", {}, "privacy", "toggle", "ask-images", {}, appFile, "askBeforeExternalImages", "true");
        row("notify mode", {}, "notifications", "choice", "choice-important", {}, annFile, "notify", "\"important\"");
        // Needs the inbox tabs, since the category switches are hidden without them. Turning a
        // category off adds it to a list of muted ones, so an empty list means that none is muted.
        row("notify category", "tabs", "notifications", "toggle", "CATEGORY_PROMOTIONS", {}, annFile, "mutedCategories",
            "[\"CATEGORY_PROMOTIONS\"]");
        row("sound", {}, "notifications", "toggle", "sound", {}, annFile, "sound", "false");
        row("inbox category", {}, "categories", "toggle", "CATEGORY_SOCIAL", {}, annFile, "hiddenInboxCategories",
            "[\"CATEGORY_SOCIAL\"]");
        // The two label switches store opposite things: turning the sidebar switch off adds the
        // label to hiddenLabels, while turning notifications on adds it to notifyLabels.
        row("show in sidebar", {}, "label", "toggle", "show-in-sidebar", {}, annFile, "hiddenLabels", "[\"Label_1\"]");
        row("label notifications", {}, "label", "toggle", "label-notifications", {}, annFile, "notifyLabels", "[\"Label_1\"]");
        // The last stop means all mail and is stored as 0, not as a large number of days.
        row("sync all mail", {}, "sync", "slider", "sync-days", "end", annFile, "syncDays", "0");
        row("sync one day", {}, "sync", "slider", "sync-days", "home", annFile, "syncDays", "1");
        row("mobile signature switch", {}, "signatures", "toggle", "use-mobile-signature", {}, annFile, "useMobileSignature", "true");
        // The text editor exists only while the mobile signature is on, which is why this row
        // starts from "mobile".
        row("mobile signature text", "mobile", "signatures", "text", "mobile-signature", "Ann", annFile, "mobileSignature", "\"Ann\"");
    }
    void control_writesItsSetting()
    {
        QFETCH(QString, before);
        QFETCH(QString, page);
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QString, arg);
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QString, value);

        SettingsRig rig;
        // The starting state is stored before the page is built, so the page opens with the needed
        // controls in place.
        if (before == u"tabs")
            rig.store->updateSettings([](AppSettings &s) { s.inboxTabs = true; });
        if (before == u"mobile")
            rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) { s.useMobileSignature = true; });
        SettingsPage *shown = rig.show(makePage(rig, page));
        QVERIFY(shown);
        act(shown, kind, target, arg);
        // A failed check inside act returns from act alone. Without this the test would go on and
        // report a second, misleading failure.
        if (QTest::currentTestFailed())
            return;

        // The store and the file are compared separately: a value that changed in memory but was
        // never saved passes the first check and fails the second.
        const QJsonObject inStore = file == appFile ? rig.store->settings().toJson() : rig.store->accountSettings(ViewRig::ann).toJson();
        QCOMPARE(compact(inStore.value(field)), value);
        QCOMPARE(compact(rig.stored(file, field)), value);
    }

    // A change made elsewhere shows at once and is not written back: one store notification for
    // one change, and the typed text keeps its cursor.
    void storeChange_showsWithoutEcho()
    {
        SettingsRig rig;
        auto *window = rig.show(new SettingsWindow(*rig.store, *rig.master));
        // Watching starts after the window is built, so only changes from here on are counted.
        QSignalSpy settings(rig.store.get(), &MailStore::settingsChanged);
        QVERIFY(!rowTitled(window, QStringLiteral("Inbox categories")));
        // Six fields change in one update, which must give one notification and not six.
        rig.store->updateSettings([](AppSettings &s) {
            s.inboxTabs = true;
            s.badge = false;
            s.theme = AppSettings::Theme::light;
            s.appearanceStyle = AppSettings::AppearanceStyle::liquidGlass;
            s.inboxType = AppSettings::InboxType::unreadFirst;
            s.linkOpening = AppSettings::LinkOpening::chrome;
        });
        // A control that answered a shown change by storing its value again would raise this above
        // 1.
        QCOMPARE(settings.size(), 1);
        QVERIFY(named<ToggleSwitch>(window, QStringLiteral("inbox-tabs-toggle"))->isChecked());
        QVERIFY(!named<ToggleSwitch>(window, QStringLiteral("badge-toggle"))->isChecked());
        QCOMPARE(named<QComboBox>(window, QStringLiteral("settings-theme"))->currentText(), QStringLiteral("Light"));
        QCOMPARE(named<SegmentedControl>(window, QStringLiteral("settings-appearance-style"))->currentIndex(), 0);
        QCOMPARE(named<NavigationRow>(window, QStringLiteral("settings-inbox-type"))->value(), QStringLiteral("Unread first"));
        QCOMPARE(rowTitled<NavigationRow>(window, QStringLiteral("Default apps"))->value(), QStringLiteral("Chrome"));
        // Inbox tabs bring the categories link, between Notifications and Labels.
        QTRY_VERIFY(rowTitled(window, QStringLiteral("Inbox categories")));
        // Checked again because the new row appears later; building it must not write anything
        // either.
        QCOMPARE(settings.size(), 1);

        // The mobile signature: typed in the middle, a store notification keeps the cursor.
        SettingsPage *page = rig.show(makePage(rig, QStringLiteral("signatures")));
        QVERIFY(!named<QPlainTextEdit>(page, QStringLiteral("mobile-signature")));
        // The switch also changes the account's settings, so it is clicked before the spy below is
        // made and stays out of its count.
        QTest::mouseClick(named<ToggleSwitch>(page, QStringLiteral("use-mobile-signature")), Qt::LeftButton);
        auto *editor = named<QPlainTextEdit>(page, QStringLiteral("mobile-signature"));
        QVERIFY(editor);
        QSignalSpy account(rig.store.get(), &MailStore::accountSettingsChanged);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Ann"));
        // One notification for each typed character. Each one also comes back to this page, which
        // must not disturb the typing.
        QCOMPARE(account.size(), 3);
        QTextCursor cursor = editor->textCursor();
        // Position 1 lies between "A" and the first "n". If the notification set the text again,
        // the cursor would lose its place; it has to stand at 2, right after the typed "x".
        cursor.setPosition(1);
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("Axnn"));
        QCOMPARE(editor->textCursor().position(), 2);
        QCOMPARE(rig.store->accountSettings(ViewRig::ann).mobileSignature, QStringLiteral("Axnn"));
        // A stored text from elsewhere replaces what is shown, once.
        rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) { s.mobileSignature = QStringLiteral("Bo"); });
        QCOMPARE(editor->toPlainText(), QStringLiteral("Bo"));
        // Three letters, the "x" and the outside change make 5. A sixth would mean that the editor
        // wrote "Bo" back.
        QCOMPARE(account.size(), 5);
        // Turning the switch off hides the editor and keeps the text.
        QTest::mouseClick(named<ToggleSwitch>(page, QStringLiteral("use-mobile-signature")), Qt::LeftButton);
        QVERIFY(!named<QPlainTextEdit>(page, QStringLiteral("mobile-signature")));
        QCOMPARE(rig.store->accountSettings(ViewRig::ann).mobileSignature, QStringLiteral("Bo"));
    }

    void defaults_showOnEveryPage()
    {
        SettingsRig rig;
        SettingsPage *root = rig.show(makePage(rig, QStringLiteral("root")));
        // Nothing stored: the look in use, material.
        QCOMPARE(named<SegmentedControl>(root, QStringLiteral("settings-appearance-style"))->currentIndex(), 1);
        QCOMPARE(named<NavigationRow>(root, QStringLiteral("settings-preview"))->value(), QStringLiteral("1 line"));
        QCOMPARE(rowTitled<NavigationRow>(root, QStringLiteral("Default apps"))->value(), QStringLiteral("Default browser"));
        QVERIFY(named<ToggleSwitch>(root, QStringLiteral("badge-toggle"))->isChecked());
        QVERIFY(rowTitled(root, QStringLiteral("Badge count")));
        // Every page of the window takes its look from the kit: 13 px titles, rows at least 44 px tall.
        for (const QString &name : {"root", "inboxType", "customizations", "snooze", "notifications", "sync", "label"}) {
            SettingsPage *page = rig.show(makePage(rig, name));
            for (SettingsRow *row : page->findChildren<SettingsRow *>()) {
                // The message holds the page and the row's title, because a bare height wouldn't
                // tell which of the many rows is too low.
                QVERIFY2(row->height() >= 44, qPrintable(name + u':' + row->title()));
                QCOMPARE(row->titleLabel()->font().pixelSize(), 13);
            }
        }
        root = rig.show(makePage(rig, QStringLiteral("root")));

        // Lists the checked rows, each with the name of the widget two levels up. Both swipe
        // sections use the same row names, such as "choice-trash", so the row's name alone would
        // be ambiguous.
        auto checked = [](QWidget *page) {
            QStringList names;
            for (ChoiceRow *r : page->findChildren<ChoiceRow *>())
                if (r->isChecked())
                    names.append(r->parentWidget()->parentWidget()->objectName() + u'/' + r->objectName());
            return names;
        };
        // Comparing the whole list also shows that each side has exactly one checked row.
        QCOMPARE(checked(rig.show(makePage(rig, QStringLiteral("swipes")))),
                 (QStringList {"swipe-right/choice-toggleRead", "swipe-left/choice-trash"}));
        // The stored safari opens in the default browser and checks that row.
        QCOMPARE(checked(rig.show(makePage(rig, QStringLiteral("defaultApps")))).size(), 1);
        // The rig's shown member is the page passed to show last, here the default apps page.
        QVERIFY(named<ChoiceRow>(rig.shown.get(), QStringLiteral("choice-inApp"))->isChecked());
        SettingsPage *apps = static_cast<SettingsPage *>(rig.shown.get());
        QCOMPARE(apps->findChild<SettingsSection *>()->footer(),
                 QStringLiteral("Chrome falls back to the default browser if it isn't installed."));

        SettingsPage *snooze = rig.show(makePage(rig, QStringLiteral("snooze")));
        // These are the defaults of a store with nothing saved: 8:00, 18:00 and Saturday.
        QCOMPARE(named<QTimeEdit>(snooze, QStringLiteral("snooze-morning"))->time(), QTime(8, 0));
        QCOMPARE(named<QTimeEdit>(snooze, QStringLiteral("snooze-evening"))->time(), QTime(18, 0));
        QCOMPARE(named<QComboBox>(snooze, QStringLiteral("weekend-start"))->currentText(), QStringLiteral("Saturday"));
        QVERIFY(!saveScreenshot(snooze->grab().toImage(), QStringLiteral("settings-snooze-light")).isEmpty());
        // A weekend start that is neither option selects none; nothing is written by showing it.
        rig.store->updateSettings([](AppSettings &s) { s.weekendStart = 3; });
        // The menu must not fall back to its first entry: that would show a day the user didn't
        // choose, and could store it over the 3.
        QCOMPARE(named<QComboBox>(snooze, QStringLiteral("weekend-start"))->currentIndex(), -1);
        QCOMPARE(rig.store->settings().weekendStart, 3);

        SettingsPage *notifications = rig.show(makePage(rig, QStringLiteral("notifications")));
        QVERIFY(named<ChoiceRow>(notifications, QStringLiteral("choice-all"))->isChecked());
        QVERIFY(named<ToggleSwitch>(notifications, QStringLiteral("sound"))->isChecked());
        // A field missing from the file isn't a bool, so this tells "never written" apart from a
        // stored true.
        QVERIFY(!rig.stored(annFile, QStringLiteral("sound")).isBool()); // nothing stored by showing
    }

    // With inbox tabs off the notifications page has two sections; the footers follow the mode
    // and the push token at once; "Primary" can't be turned off.
    void notifications_sectionsAndFooters()
    {
        SettingsRig rig;
        SettingsPage *page = rig.show(makePage(rig, QStringLiteral("notifications")));
        auto *modes = page->findChild<SettingsSection *>(QStringLiteral("notify-modes"));
        auto *sound = page->findChild<SettingsSection *>(QStringLiteral("notify-sound"));
        // The section exists from the start and is only hidden, so turning the tabs on later can
        // show it on the open page.
        QVERIFY(!page->findChild<SettingsSection *>(QStringLiteral("notify-categories"))->isVisible());
        QCOMPARE(modes->footer(), QStringLiteral("You will be notified about all new mail."));
        // No push token is set yet, so the footer explains why no notifications come, although the
        // sound switch is on.
        QCOMPARE(sound->footer(), QStringLiteral("Notifications are off: instant mail needs a UnifiedPush distributor on this computer."));
        QTest::mouseClick(named<ChoiceRow>(page, QStringLiteral("choice-none")), Qt::LeftButton);
        QCOMPARE(modes->footer(), QStringLiteral("You will not be notified about new mail in the inbox."));
        // The page stays open while the token arrives; its footer has to change without being
        // built again.
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example/up"));
        QCOMPARE(sound->footer(), QStringLiteral("Applies to this device. Label notifications are set in Labels."));

        rig.store->updateSettings([](AppSettings &s) { s.inboxTabs = true; });
        QVERIFY(page->findChild<SettingsSection *>(QStringLiteral("notify-categories"))->isVisible());
        auto *primary = named<ToggleSwitch>(page, QStringLiteral("notify-categories/primary"));
        QVERIFY(primary->isChecked() && !primary->isEnabled());
        // Aimed at the track, where a click would work on an enabled switch, so the unchanged
        // state comes from it being disabled.
        QTest::mouseClick(primary, Qt::LeftButton, {}, primary->trackRect().center());
        QVERIFY(primary->isChecked());
        // Both a missing field and an empty list mean that nothing was muted.
        QVERIFY(!rig.stored(annFile, QStringLiteral("mutedCategories")).isArray() ||
                rig.stored(annFile, QStringLiteral("mutedCategories")).toArray().isEmpty());
    }

    // One account: the link opens its page directly, under the page's title. Two: a row per
    // account with its value; the rows follow the accounts.
    void accountChooser()
    {
        SettingsRig rig;
        auto *window = rig.show(new SettingsWindow(*rig.store, *rig.master));
        QTest::mouseClick(named<NavigationRow>(window, QStringLiteral("settings-notifications")), Qt::LeftButton);
        // The root page counts as the first level, so a depth of 2 means that one page was opened.
        QCOMPARE(window->navigation()->depth(), 2);
        QCOMPARE(window->navigation()->title(), QStringLiteral("Email notifications"));
        // With one account the chooser holds that account's page itself instead of a list with a
        // single row.
        QVERIFY(!named<NavigationRow>(window, QStringLiteral("choose-account")));
        QVERIFY(named<ToggleSwitch>(window, QStringLiteral("sound")));
        window->navigation()->pop();
        QCOMPARE(window->navigation()->title(), QStringLiteral("Settings"));

        MailAccount bob;
        bob.email = QStringLiteral("bob@example.com");
        bob.name = QStringLiteral("Bob");
        bob.colorIndex = 1;
        // Ann is taken from the store, so that setting the list of two changes nothing about her.
        MailAccount ann = *rig.store->account(ViewRig::ann);
        MailStoreTesting(*rig.store).setAccounts({ann, bob});
        // Gives bob a value that differs from ann's, so a row showing the wrong account's value is
        // noticed.
        rig.store->updateAccountSettings(bob.email, [](AccountSettings &s) { s.hiddenInboxCategories = {"CATEGORY_SOCIAL"}; });
        rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) { s.useMobileSignature = true; });
        rig.store->updateSettings([](AppSettings &s) { s.inboxTabs = true; });
        QTRY_VERIFY(rowTitled(window, QStringLiteral("Inbox categories")));

        QTest::mouseClick(rowTitled(window, QStringLiteral("Inbox categories")), Qt::LeftButton);
        QCOMPARE(window->navigation()->title(), QStringLiteral("Inbox categories"));
        // Reads the chooser rows of the current page as "title=value". Hidden rows are left out,
        // since the chooser may keep some while it shows one account's page.
        auto rows = [&] {
            QStringList out;
            for (auto *r : window->navigation()->currentPage()->findChildren<NavigationRow *>(QStringLiteral("choose-account")))
                if (r->isVisibleTo(window))
                    out.append(r->title() + u'=' + r->value());
            return out;
        };
        // Ann hides no category and gets "All". Bob hides one of five, which leaves "4 shown".
        QCOMPARE(rows(), (QStringList {"ann@example.com=All", "bob@example.com=4 shown"}));
        QTest::mouseClick(rowTitled(window->navigation()->currentPage(), bob.email), Qt::LeftButton);
        // Root, chooser and bob's page make 3 levels.
        QCOMPARE(window->navigation()->depth(), 3);
        QVERIFY(qobject_cast<InboxCategoriesView *>(window->navigation()->currentPage()));
        window->navigation()->pop();
        // Bob goes: the chooser becomes ann's page.
        MailStoreTesting(*rig.store).setAccounts({ann});
        QTRY_VERIFY(static_cast<AccountChooser *>(window->navigation()->currentPage())->embedded());
        QCOMPARE(window->navigation()->title(), QStringLiteral("Inbox categories"));
        QVERIFY(rows().isEmpty());
        window->navigation()->pop();

        MailStoreTesting(*rig.store).setAccounts({ann, bob});
        QTest::mouseClick(named<NavigationRow>(window, QStringLiteral("settings-signatures")), Qt::LeftButton);
        // The rows may follow the accounts a little later, hence the retry. Ann turned her mobile
        // signature on above; bob has the default.
        QTRY_COMPARE(rows(), (QStringList {"ann@example.com=Mobile", "bob@example.com=Gmail"}));
        window->navigation()->pop();
        QTest::mouseClick(rowTitled(window, QStringLiteral("Labels")), Qt::LeftButton);
        // The labels chooser gives no value, so nothing follows the equals sign.
        QCOMPARE(rows(), (QStringList {"ann@example.com=", "bob@example.com="}));
    }

    void labelsPage_listsOwnVisibleLabelsWithMarks()
    {
        // Five labels for five cases: a nested one, the app's own snooze label, one flagged as
        // hidden, a system label and a plain one. Only the first and the last may be listed.
        SettingsRig rig({label(QStringLiteral("Label_9"), QStringLiteral("Work/Projects")),
                         label(QStringLiteral("Label_10"), QStringLiteral("Zorvelmail Snoozed")),
                         label(QStringLiteral("Label_11"), QStringLiteral("Hidden"), QStringLiteral("user"), true),
                         label(QStringLiteral("STARRED"), QStringLiteral("STARRED"), QStringLiteral("system")),
                         label(QStringLiteral("Label_12"), QStringLiteral("Family"))});
        rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) {
            // Hidden from the sidebar and notifying at once, so Family has to show both marks.
            s.hiddenLabels = {"Label_12"};
            s.notifyLabels = {"Label_12"};
        });
        auto *page = rig.show(new LabelsSettingsView(*rig.store, ViewRig::ann));
        QStringList shown;
        for (auto *r : page->findChildren<NavigationRow *>())
            if (r->isVisibleTo(page))
                shown.append(r->title() + u':' + r->marks().join(u','));
        // Compares order as well as content: the labels keep the order of the account and aren't
        // sorted by name, and the bell comes before the crossed eye.
        QCOMPARE(shown, (QStringList {"Work/Projects:", "Family:bell.fill,eye.slash"}));
        QCOMPARE(page->findChild<SettingsSection *>()->footer(), QStringLiteral("Choose which labels show in the sidebar and which notify."));
        QVERIFY(!saveScreenshot(page->grab().toImage(), QStringLiteral("settings-labels-light")).isEmpty());
        // The marks follow a change made on the label's page.
        rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) { s.notifyLabels = {"Label_9"}; });
        // The list replaced the old one, so Work/Projects gains the bell. The rows may be rebuilt
        // later, so the row is looked up again on each try.
        QTRY_COMPARE(rowTitled<NavigationRow>(page, QStringLiteral("Work/Projects"))->marks(), QStringList {"bell.fill"});

        // An account whose single label is hidden counts as one without labels.
        SettingsRig empty({label(QStringLiteral("Label_1"), QStringLiteral("Hidden"), QStringLiteral("user"), true)});
        auto *none = empty.show(new LabelsSettingsView(*empty.store, ViewRig::ann));
        QCOMPARE(none->findChild<SettingsSection *>()->footer(), QStringLiteral("No labels in this account."));
    }

    void syncPage_unlistedValueAndStops()
    {
        SettingsRig rig;
        // 45 isn't among the slider's stops, as can happen with a value stored elsewhere.
        rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) { s.syncDays = 45; });
        SettingsPage *page = rig.show(makePage(rig, QStringLiteral("sync")));
        auto *slider = named<QSlider>(page, QStringLiteral("sync-days"));
        // The slider has to stand somewhere, so it takes stop 4, but the text still gives the
        // stored 45 and not the days of that stop.
        QCOMPARE(slider->value(), 4);
        QCOMPARE(page->findChild<SettingsLabel *>(QStringLiteral("row-value"))->text(), QStringLiteral("45 days"));
        QVERIFY(!saveScreenshot(page->grab().toImage(), QStringLiteral("settings-sync-light")).isEmpty());
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        // One step right of stop 4 is 60 days. The slider moves on from where it stands, and from
        // here on the stored value is a stop again.
        QCOMPARE(rig.store->accountSettings(ViewRig::ann).syncDays, 60);
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(page->findChild<SettingsLabel *>(QStringLiteral("row-value"))->text(), QStringLiteral("All mail"));
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(page->findChild<SettingsLabel *>(QStringLiteral("row-value"))->text(), QStringLiteral("1 day"));
    }

    // Changing the days reloads the account's inbox at Gmail; a sound change sends the account's
    // preferences to the relay.
    void effects_reachTheServers()
    {
        SettingsRig rig;
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example/up"));
        const QString threads = FakeGmailServer::restPath(QStringLiteral("threads"));
        SettingsPage *page = rig.show(makePage(rig, QStringLiteral("sync")));
        // Opening the rig may already have fetched threads, so the test waits for more requests
        // than there were before the key press.
        const qsizetype before = rig.gmail.requests("GET", threads).size();
        auto *slider = named<QSlider>(page, QStringLiteral("sync-days"));
        slider->setFocus();
        // One stop below the default is 14 days, the number searched for in the request below.
        QTest::keyClick(slider, Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(rig.gmail.requests("GET", threads).size() > before, 15000);
        const auto list = rig.gmail.requests("GET", threads).last();
        // Looks through the values of the query's parameters, so the check doesn't depend on their
        // order or on what else the search contains.
        QVERIFY(std::any_of(list.query.begin(), list.query.end(), [](const auto &q) { return q.second.contains(u"newer_than:14d"); }));

        page = rig.show(makePage(rig, QStringLiteral("notifications")));
        QTest::mouseClick(named<ToggleSwitch>(page, QStringLiteral("sound")), Qt::LeftButton);
        // Exactly one request: a single click must not send the preferences twice.
        QTRY_COMPARE_WITH_TIMEOUT(rig.relay.requests("POST", RelayClient::settingsPath).size(), 1, 15000);
        const QJsonObject body = QJsonDocument::fromJson(rig.relay.requests("POST", RelayClient::settingsPath).first().body).object();
        QCOMPARE(body.value(QStringLiteral("prefs")).toObject().value(QStringLiteral("sound")), QJsonValue(false));
    }

    void dataUsage_measuresAndClears()
    {
        SettingsRig rig;
        // Stored without the list reload a change would start, so no list file arrives meanwhile.
        AccountSettings year;
        // A value other than the default, so the "365 days" read below must come from the store.
        year.syncDays = 365;
        MailStoreTesting(*rig.store).setAccountSettings({{ViewRig::ann, year}});
        const CacheFolder cache(rig.dir.path());
        // A large file of known size stands for a cached list; with the attachment below it makes
        // 15000 bytes that clearing has to remove.
        cache.writeBytes(QByteArray(10000, 'x'), ViewRig::ann + QStringLiteral("/list-SENT"));
        QVERIFY(makePrivatePath(attachmentsDirectory()));
        QFile attachment(attachmentsDirectory() + QStringLiteral("/a.pdf"));
        QVERIFY(attachment.open(QIODevice::WriteOnly));
        attachment.write(QByteArray(5000, 'y'));
        // Closing writes out what is still buffered; before that the size on disk could be too
        // small.
        attachment.close();
        // Adds up both folders on its own, without the page's code, so the two results check each
        // other. Hidden files count, and a folder that doesn't exist adds 0, which matters after
        // the clearing.
        auto total = [&] {
            qint64 sum = 0;
            for (const QString &dir : {rig.dir.path(), attachmentsDirectory()}) {
                QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext())
                    sum += QFileInfo(it.next()).size();
            }
            return sum;
        };
        const qint64 full = total();
        // Not an exact sum, because the store keeps files of its own in the same folder.
        QVERIFY(full >= 15000);

        auto *page = rig.show(new DataUsageView(*rig.store));
        QCOMPARE(page->size(), full);
        auto *size = named<TextRow>(page, QStringLiteral("cached-data"));
        // The row must show the same number in the form that ByteCount gives it.
        QCOMPARE(size->value(), ByteCount::text(full));
        QCOMPARE(named<NavigationRow>(page, QStringLiteral("settings-sync"))->title(), ViewRig::ann);
        QCOMPARE(named<NavigationRow>(page, QStringLiteral("settings-sync"))->value(), QStringLiteral("365 days"));
        QVERIFY(!saveScreenshot(page->grab().toImage(), QStringLiteral("settings-data-usage-light")).isEmpty());

        QTest::mouseClick(named<QWidget>(page, QStringLiteral("clear-cache")), Qt::LeftButton);
        QVERIFY(!QFileInfo::exists(cache.cacheFileURL(ViewRig::ann + QStringLiteral("/list-SENT"))));
        // Clearing removes the attachments folder itself, not just the files in it.
        QVERIFY(!QFileInfo::exists(attachmentsDirectory()));
        // What is left is measured again: the page shows it, at least the two files less than before.
        const qint64 left = total();
        // At most, not exactly: clearing may also remove other cached files that were there
        // before.
        QVERIFY(left <= full - 15000);
        QCOMPARE(page->size(), left);
        QCOMPARE(size->value(), ByteCount::text(left));
    }

    void about_versionUpdateCheckAndLinks()
    {
        SettingsRig rig;
        QList<QUrl> opened;
        // Replaces the real opener, so that a click records the address instead of starting a
        // browser.
        ServiceLinks::setOpener([&](const QUrl &u) { opened.append(u); });
        int checks = 0;
        // The handler counts clicks in a local variable, so it has to be removed before this
        // function ends, as the last line does.
        UpdateDialog::setCheckHandler([&] { ++checks; });
        auto *page = rig.show(new AboutView(*rig.store));
        QCOMPARE(page->title(), QStringLiteral("About Zorvel Mail"));
        auto *version = named<TextRow>(page, QStringLiteral("about-version"));
        QCOMPARE(version->title(), QStringLiteral("Version"));
        QCOMPARE(version->value(), versionText());
        QVERIFY(!saveScreenshot(page->grab().toImage(), QStringLiteral("settings-about-light")).isEmpty());
        QTest::mouseClick(named<QWidget>(page, QStringLiteral("about-check-updates")), Qt::LeftButton);
        QCOMPARE(checks, 1);
        QTest::mouseClick(rowTitled(page, QStringLiteral("Website")), Qt::LeftButton);
        QTest::mouseClick(rowTitled(page, QStringLiteral("Privacy Policy")), Qt::LeftButton);
        // The links follow the relay's own address: the website is its base, and the policy is the
        // same address with the path /policy.
        QUrl policy = rig.relay.baseUrl();
        policy.setPath(QStringLiteral("/policy"));
        // Compares the whole list, so the order and the absence of further openings are checked
        // too.
        QCOMPARE(opened, (QList<QUrl> {rig.relay.baseUrl(), policy}));
        UpdateDialog::setCheckHandler({});
    }

    // Each identity shows its address, the default one its badge, and its signature drawn by the
    // message web view, which grows to the signature's height.
    void signatures_preview()
    {
        SettingsRig rig;
        SendAsAlias main;
        main.account = ViewRig::ann;
        main.email = ViewRig::ann;
        main.isDefault = true;
        main.signature = QStringLiteral("<p>Ann Example</p><p>Example Ltd</p><p>+1 555 0100</p><p>example.com</p>");
        // Copied from the first identity, then changed in three fields, so the two differ in just
        // the address, the default flag and the signature.
        SendAsAlias other = main;
        other.email = QStringLiteral("ann@work.example");
        other.isDefault = false;
        other.signature.clear();
        MailStoreTesting(*rig.store).setAliases({{ViewRig::ann, {main, other}}});
        SettingsPage *page = rig.show(makePage(rig, QStringLiteral("signatures")));
        const QList<SignatureRow *> rows = page->findChildren<SignatureRow *>();
        QCOMPARE(rows.size(), 2);
        // The rows come in the order of the identities, so row 0 is the default one.
        QVERIFY(rows.at(0)->findChild<QLabel *>(QStringLiteral("default-badge")));
        QVERIFY(!rows.at(1)->findChild<QLabel *>(QStringLiteral("default-badge")));
        QCOMPARE(rows.at(1)->findChild<QLabel *>(QStringLiteral("no-signature"))->text(), QStringLiteral("No signature in Gmail settings"));
        MessageWebView *preview = rows.at(0)->preview();
        // Without a signature there is no web view at all, and the row shows a line of text in its
        // place.
        QVERIFY(preview && !rows.at(1)->preview());
        QCOMPARE(preview->body(), main.signature);
        QVERIFY(preview->isHTML());
        // Remote images are let through here, so that a logo in the signature shows in the
        // preview.
        QVERIFY(!preview->blockRemoteImages());
        // Four paragraphs need more than 60 pixels, so this height can only come from the loaded
        // content.
        QTRY_VERIFY_WITH_TIMEOUT(rows.at(0)->previewHeight() > 60, 20000);
        // The view is as tall as its content, so the signature isn't cut off.
        QCOMPARE(preview->height(), rows.at(0)->previewHeight());
        QVERIFY(!saveScreenshot(page->grab().toImage(), QStringLiteral("settings-signatures-light")).isEmpty());

        // No identities: the section keeps its header and footer, with no rows.
        MailStoreTesting(*rig.store).setAliases({});
        // The old rows may be deleted later through the event loop, so the count is retried until
        // none is left. The row pointers above must not be used from here on.
        QTRY_COMPARE(page->findChildren<SignatureRow *>().size(), 0);
        auto *gmail = page->findChild<SettingsSection *>(QStringLiteral("gmail-signatures"));
        QCOMPARE(gmail->header(), QStringLiteral("Gmail signature"));
        QVERIFY(!gmail->footer().isEmpty());
    }

private:
    // Holds the cache for this run; QTemporaryDir deletes the folder when the test object goes
    // away.
    QTemporaryDir m_cacheHome;
};

int main(int argc, char **argv)
{
    // Fixed before the application exists, so the times, numbers and dates that the tests compare
    // as text don't depend on the machine.
    qputenv("TZ", "Europe/Berlin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return runWebTest<TestSettingsPages, QApplication>(argc, argv);
}
#include "tst_settingspages.moc"
