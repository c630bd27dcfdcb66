/*
 * Checks what a change of settings sets off in the store: which cached lists survive in memory and
 * on disk, whether the list generation moves, what the badge and appearance receive, and how many
 * requests reach the relay. Each test fills a fresh rig with known lists, makes one or more
 * changes and compares what is left with expected keys and file names. Effects on lists, files and
 * badge are checked directly after the call, while relay requests arrive later and are waited for.
 * The tests share one private cache home, which must be set before the first rig is built.
 */
#include "AccountRig.h"
#include "support/MailStoreTesting.h"

#include "store/AppearanceSink.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(AppearanceMode)

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString bob = QStringLiteral("bob@example.com");
// Two query labels with different fates: a change that affects the inbox may drop the section
// along with INBOX, while the unrelated search survives every row of both tables below. Only
// clearing the list cache drops it.
const QString section = QStringLiteral("?in:inbox is:important");
const QString search = QStringLiteral("?from:carol");

// Keeps every call in order, repeats included, so a test can tell a skipped update from one
// applied twice.
struct RecordingAppearance : AppearanceSink
{
    QList<AppearanceMode> modes;
    void setAppearance(AppearanceMode mode) override { modes.append(mode); }
};

// Only the unread count varies between accounts. The rig gives 3 to ann and 4 to bob, which makes
// the badge total 7.
MailLabel inboxLabel(qint64 unread)
{
    MailLabel l;
    l.id = QStringLiteral("INBOX");
    l.name = QStringLiteral("INBOX");
    l.type = QStringLiteral("system");
    l.unread = unread;
    return l;
}

// Two signed-in accounts, each with INBOX, SENT, an inbox section and another search cached in
// memory and INBOX and SENT list files on disk; the relay has the device registered.
struct SettingsRig : AccountRig
{
    RecordingAppearance appearance;

    SettingsRig()
    {
        start({makeAccount(ann), makeAccount(bob, 1)});
        // The sink is attached after start(), so modes holds only what is set from here on.
        store->setAppearanceSink(&appearance);
        signedIn(ann);
        signedIn(bob);
        MailStoreTesting(*store).setDeviceToken(QStringLiteral("tok"));
        MailStoreTesting(*store).setLabels({{ann, {inboxLabel(3)}}, {bob, {inboxLabel(4)}}});
        // Two accounts with four labels each make the 8 pages that later tests count. Only INBOX
        // and SENT also get files, 4 in total.
        QHash<ListKey, Page> pages;
        for (const QString &e : {ann, bob}) {
            for (const QString &label : {QStringLiteral("INBOX"), QStringLiteral("SENT"), section, search})
                pages.insert(ListKey{e, label}, Page{});
            cache.writeCacheFile(Page{}, e + QStringLiteral("/list-INBOX"));
            cache.writeCacheFile(Page{}, e + QStringLiteral("/list-SENT"));
        }
        MailStoreTesting(*store).setPages(pages);
    }

    // Shortens each key to the part before the @ and the label, such as "ann|INBOX", in the form
    // keysOf() builds. Sorting is needed because QHash returns its keys in no fixed order.
    QStringList pageKeys() const
    {
        QStringList out;
        for (const ListKey &k : store->pages().keys())
            out.append(k.account.section(QLatin1Char('@'), 0, 0) + QLatin1Char('|') + k.label);
        out.sort();
        return out;
    }

    // The pattern matches list files of any account but not their settings files, so a saved
    // setting doesn't disturb the comparison.
    QStringList listFiles() const
    {
        QStringList out = QDir(cache.path()).entryList({QStringLiteral("*_list-*")}, QDir::Files);
        out.sort();
        return out;
    }
};

// Builds every pairing of account and label, sorted the same way as pageKeys() so the two can be
// compared directly.
QStringList keysOf(const QStringList &accounts, const QStringList &labels)
{
    QStringList out;
    for (const QString &a : accounts)
        for (const QString &l : labels)
            out.append(a + QLatin1Char('|') + l);
    out.sort();
    return out;
}

const QStringList allLabels{QStringLiteral("INBOX"), QStringLiteral("SENT"), section, search};
// Must stay in sorted order, as listFiles() sorts its result. Ann's two files come first, which
// the account table uses to cut out bob's with mid(2).
const QStringList bothFiles{QStringLiteral("ann@example.com_list-INBOX.json"), QStringLiteral("ann@example.com_list-SENT.json"),
                            QStringLiteral("bob@example.com_list-INBOX.json"), QStringLiteral("bob@example.com_list-SENT.json")};

// The relay requests caused in the background settle within a short while; fewer than expected fail.
void waitForRelay(const SettingsRig &rig, int settings)
{
    QTRY_COMPARE(rig.relay.requests("POST", RelayClient::settingsPath).size(), settings);
    QTest::qWait(50);
    QTRY_VERIFY(rig.store->loading().isEmpty()); // no list load outlives the store
    QCOMPARE(rig.relay.requests("POST", RelayClient::settingsPath).size(), settings);
}

} // namespace

class TestSettingsApply : public QObject
{
    Q_OBJECT

    // The attachments folder is process-wide and test programs run in parallel: a private cache
    // home keeps them from emptying or linking each other's.
    QTemporaryDir m_cacheHome;

private Q_SLOTS:
    // QTest runs this before the first test, so the variable is in place before any rig or
    // attachmentsDirectory() call can look up the cache folder.
    void initTestCase()
    {
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    }

    // "generation" is the increase over the value before the change, "badges" the full list of
    // counts sent to the badge, and "relaySettings" the number of settings requests across both
    // accounts.
    void updateSettings_reactions_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("generation");
        QTest::addColumn<QList<long long>>("badges");
        QTest::addColumn<int>("relaySettings");
        QTest::addColumn<bool>("saved");

        const QStringList all = keysOf({QStringLiteral("ann"), QStringLiteral("bob")}, allLabels);
        // Sets the badge to the value it already has. An equal result must cause nothing, not even
        // a settings file.
        QTest::newRow("no change") << 0 << all << bothFiles << 0 << QList<long long>{} << 0 << false;
        // Drops INBOX, SENT and the inbox section for both accounts; the 2 requests are one per
        // account.
        QTest::newRow("inbox tabs") << 1 << keysOf({QStringLiteral("ann"), QStringLiteral("bob")}, {search}) << QStringList{} << 1
                                    << QList<long long>{} << 2 << true;
        // Here the section survives: only the lists named by a plain label go, and the relay isn't
        // told.
        QTest::newRow("conversation view") << 2 << keysOf({QStringLiteral("ann"), QStringLiteral("bob")}, {section, search}) << QStringList{}
                                           << 1 << QList<long long>{} << 0 << true;
        // The two changes each raise the generation, so it moves by 2, while the relay still gets
        // one request per account.
        QTest::newRow("inbox tabs and conversation view") << 3 << keysOf({QStringLiteral("ann"), QStringLiteral("bob")}, {search})
                                                          << QStringList{} << 2 << QList<long long>{} << 2 << true;
        // Turning the badge off sends a single 0 to clear it and leaves all lists alone.
        QTest::newRow("badge off") << 4 << all << bothFiles << 0 << QList<long long>{0} << 2 << true;
        QTest::newRow("inbox type") << 5 << all << bothFiles << 0 << QList<long long>{} << 0 << true;
        QTest::newRow("preview only saved") << 6 << all << bothFiles << 0 << QList<long long>{} << 0 << true;
    }
    void updateSettings_reactions()
    {
        QFETCH(int, change);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, files);
        QFETCH(int, generation);
        QFETCH(QList<long long>, badges);
        QFETCH(int, relaySettings);
        QFETCH(bool, saved);

        SettingsRig rig;
        // The generation is compared as a difference, so the test doesn't depend on where the
        // rig's setup left it.
        const qint64 before = rig.store->listGeneration();
        rig.store->updateSettings([change](AppSettings &s) {
            switch (change) {
            case 0: s.badge = true; break;
            case 1: s.inboxTabs = true; break;
            case 2: s.conversationView = false; break;
            case 3: s.inboxTabs = true; s.conversationView = false; break;
            case 4: s.badge = false; break;
            case 5: s.inboxType = AppSettings::InboxType::priority; break;
            case 6: s.preview = AppSettings::Preview::twoLines; break;
            }
        });

        // Everything but the relay happens before updateSettings returns.
        QCOMPARE(rig.pageKeys(), kept);
        QCOMPARE(rig.listFiles(), files);
        QCOMPARE(rig.store->listGeneration() - before, generation);
        QCOMPARE(rig.badge.counts, badges);
        // None of the changes touches the theme, so the appearance sink must not be called.
        QVERIFY(rig.appearance.modes.isEmpty());
        QCOMPARE(rig.fileExists(QStringLiteral("settings")), saved);
        // Reading the file back shows that what was written equals the settings in memory, not
        // merely that a file exists.
        if (saved)
            QCOMPARE(*rig.cache.readCacheFile<AppSettings>(QStringLiteral("settings")), rig.store->settings());

        waitForRelay(rig, relaySettings);
        // The relay's flag is the inverse of the setting: with the badge off, no_badge must be
        // true in each account's request.
        for (const QJsonObject &body : rig.relay.bodies(RelayClient::settingsPath))
            QCOMPARE(body.value(QStringLiteral("prefs")).toObject().value(QStringLiteral("no_badge")).toBool(), !rig.store->settings().badge);
    }

    void updateSettings_badgeOn_showsTotalUnread()
    {
        SettingsRig rig;
        // Switches the badge off without the usual reactions. The recorded counts therefore hold
        // only the 7 from switching it on again, 3 for ann plus 4 for bob.
        MailStoreTesting(*rig.store).mutateSettings([](AppSettings &s) { s.badge = false; });
        rig.store->updateSettings([](AppSettings &s) { s.badge = true; });
        QCOMPARE(rig.badge.counts, QList<long long>{7});
        waitForRelay(rig, 2);
    }

    void updateSettings_theme_setsAppearance()
    {
        SettingsRig rig;
        // Light is set twice in a row, yet only three modes are expected: a theme that doesn't
        // change isn't applied again.
        for (AppSettings::Theme t : {AppSettings::Theme::dark, AppSettings::Theme::light, AppSettings::Theme::light, AppSettings::Theme::system})
            rig.store->updateSettings([t](AppSettings &s) { s.theme = t; });
        QCOMPARE(rig.appearance.modes, (QList<AppearanceMode>{AppearanceMode::Dark, AppearanceMode::Light, AppearanceMode::System}));
        QCOMPARE(rig.pageKeys().size(), 8);
    }

    void updateAccountSettings_reactions_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("generation");
        QTest::addColumn<int>("relaySettings");
        QTest::addColumn<bool>("saved");

        const QStringList all = keysOf({QStringLiteral("ann"), QStringLiteral("bob")}, allLabels);
        // Ann keeps only her search while bob keeps all four lists. Her key is appended last, so
        // the list must be sorted again to match pageKeys().
        QStringList annDropped = keysOf({QStringLiteral("bob")}, allLabels) + QStringList{QStringLiteral("ann|") + search};
        annDropped.sort();
        const QStringList bobFiles = bothFiles.mid(2);
        QTest::newRow("no change") << 0 << all << bothFiles << 0 << 0 << false;
        QTest::newRow("sync days") << 1 << annDropped << bobFiles << 1 << 0 << true;
        QTest::newRow("hidden inbox categories") << 2 << annDropped << bobFiles << 1 << 0 << true;
        // One request rather than two, because the setting belongs to a single account.
        QTest::newRow("notify labels") << 3 << all << bothFiles << 0 << 1 << true;
        QTest::newRow("muted categories") << 4 << all << bothFiles << 0 << 1 << true;
        QTest::newRow("hidden labels only saved") << 5 << all << bothFiles << 0 << 0 << true;
        QTest::newRow("mobile signature only saved") << 6 << all << bothFiles << 0 << 0 << true;
        // Combines a change that drops lists with one the relay must hear about; each effect still
        // happens once.
        QTest::newRow("sync days and sound") << 7 << annDropped << bobFiles << 1 << 1 << true;
    }
    void updateAccountSettings_reactions()
    {
        QFETCH(int, change);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, files);
        QFETCH(int, generation);
        QFETCH(int, relaySettings);
        QFETCH(bool, saved);

        SettingsRig rig;
        const qint64 before = rig.store->listGeneration();
        // Row 0 matches no case, so the settings stay equal and nothing is saved or sent.
        rig.store->updateAccountSettings(ann, [change](AccountSettings &s) {
            switch (change) {
            case 1: s.syncDays = 7; break;
            case 2: s.hiddenInboxCategories = {QStringLiteral("CATEGORY_SOCIAL")}; break;
            case 3: s.notifyLabels = {QStringLiteral("Label_1")}; break;
            case 4: s.mutedCategories = {QStringLiteral("CATEGORY_FORUMS")}; break;
            case 5: s.hiddenLabels = {QStringLiteral("Label_2")}; break;
            case 6: s.mobileSignature = QStringLiteral("Sent from my laptop"); break;
            case 7: s.syncDays = 0; s.sound = false; break;
            }
        });

        QCOMPARE(rig.pageKeys(), kept);
        QCOMPARE(rig.listFiles(), files);
        QCOMPARE(rig.store->listGeneration() - before, generation);
        const QString key = ann + QStringLiteral("/settings");
        QCOMPARE(rig.fileExists(key), saved);
        if (saved)
            QCOMPARE(*rig.cache.readCacheFile<AccountSettings>(key), rig.store->accountSettings(ann));
        waitForRelay(rig, relaySettings);
        // The token names the account, so this shows that the request was made for ann and not for
        // bob.
        for (const QJsonObject &body : rig.relay.bodies(RelayClient::settingsPath))
            QCOMPARE(body.value(QStringLiteral("id_token")).toString(), QStringLiteral("id-") + ann);
    }

    // A settings view still bound to a removed account must not bring back its entry or files.
    void updateAccountSettings_unknownAccount_doesNothing()
    {
        SettingsRig rig;
        const QString gone = QStringLiteral("gone@example.com");
        rig.store->updateAccountSettings(gone, [](AccountSettings &s) {
            s.syncDays = 1;
            s.sound = false;
        });
        QVERIFY(!rig.store->accountSettings().contains(gone));
        QVERIFY(!rig.fileExists(gone + QStringLiteral("/settings")));
        // The rig leaves the generation at 0, so any reaction to the unknown account would show
        // here.
        QCOMPARE(rig.store->listGeneration(), 0);
        QCOMPARE(rig.pageKeys().size(), 8);
        waitForRelay(rig, 0);
    }

    // Clearing keeps the INBOX pages in memory although their files are deleted; SENT, the section
    // and the search go from both accounts. Account settings stay on disk and the generation
    // doesn't move.
    void clearListCache_keepsInboxesDropsFilesAndAttachments()
    {
        SettingsRig rig;
        // The subfolder makes sure the attachments folder isn't empty, so removing it has to work
        // recursively.
        QVERIFY(QDir().mkpath(attachmentsDirectory() + QStringLiteral("/a1")));
        rig.cache.writeCacheFile(AccountSettings{}, ann + QStringLiteral("/settings"));

        rig.store->clearListCache();
        QCOMPARE(rig.pageKeys(), keysOf({QStringLiteral("ann"), QStringLiteral("bob")}, {QStringLiteral("INBOX")}));
        QVERIFY(rig.listFiles().isEmpty());
        QVERIFY(!QDir(attachmentsDirectory()).exists());
        QVERIFY(rig.fileExists(ann + QStringLiteral("/settings")));
        QCOMPARE(rig.store->listGeneration(), 0);
    }

    // A link standing at the attachments folder goes; the folder it points to keeps its files.
    void clearingAttachments_removesLinkNotItsTarget_data()
    {
        QTest::addColumn<bool>("removeAll");
        QTest::newRow("clearing the cache") << false;
        QTest::newRow("removing all accounts") << true;
    }
    // Runs the same check through both ways of emptying the attachments folder, clearing the cache
    // and removing all accounts.
    void clearingAttachments_removesLinkNotItsTarget()
    {
        QFETCH(bool, removeAll);
        AccountRig rig;
        rig.start();
        QTemporaryDir outside;
        QVERIFY(QDir().mkdir(outside.filePath(QStringLiteral("sub"))));
        // One file lies directly in the target and one in a subfolder, so a deletion that follows
        // the link is noticed at either depth.
        for (const QString &name : {QStringLiteral("keep.pdf"), QStringLiteral("sub/keep.txt")}) {
            QFile f(outside.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString root = attachmentsDirectory();
        // QFile::link() doesn't replace an existing entry, so the name has to be free first, and
        // the parent folder must exist for the link to be created in it.
        QVERIFY(removeFolder(root));
        QVERIFY(makePrivatePath(QFileInfo(root).path()));
        QVERIFY(QFile::link(outside.path(), root));

        if (removeAll)
            QVERIFY(settled(rig.store->removeAllAccounts()).ok());
        else
            rig.store->clearListCache();
        // Both checks are needed: exists() follows links and would also be false for a link whose
        // target is gone, which isSymLink() still detects.
        QVERIFY(!QFileInfo(root).isSymLink() && !QFileInfo::exists(root));
        QVERIFY(QFile::exists(outside.filePath(QStringLiteral("keep.pdf"))));
        QVERIFY(QFile::exists(outside.filePath(QStringLiteral("sub/keep.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestSettingsApply)
#include "tst_settings_apply.moc"
