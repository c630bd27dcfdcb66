/*
 * Checks the way from a URL to the command that the desktop is asked to run. The opener is built
 * from a setting callback, a launcher and the directories to search for desktop entries, and the
 * tests fill temporary directories to decide which browser it finds. With the recording launcher
 * they compare exact argument lists without starting anything. DesktopEntry's reading of Exec
 * lines is also tested alone, and the last test passes no launcher, so that a real process starts.
 */
#include "reading/DesktopEntry.h"
#include "reading/DesktopLinkOpener.h"
#include "reading/LinkLauncher.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct RecordingLauncher : LinkLauncher
{
    QList<QUrl> opened;
    QList<QStringList> started; // program first, then the arguments
    void openWithDefaultHandler(const QUrl &url) override { opened << url; }
    // Keeps program and arguments as separate items instead of one joined string, so a wrongly
    // split or merged argument shows up in the comparison.
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << (QStringList { program } + arguments);
        return true;
    }
};

// Returns false when the file cannot be opened or not all bytes are accepted, so callers wrap it
// in QVERIFY to stop before testing against a missing entry.
bool writeFile(const QString &path, const QByteArray &contents, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
        return false;
    // Adds the owner's execute bit to the permissions the file already has. A script needs it to
    // be started directly.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    return true;
}

} // namespace

class TestLinkOpener : public QObject
{
    Q_OBJECT

private slots:
    void openLink_data();
    void openLink();
    void chromeFlatpak_usedWhenOnlyItIsInstalled();
    void desktopExec_data();
    void desktopExec();
    void urlWithShellCharacters_reachesProcessAsOneArgument();
};

void TestLinkOpener::openLink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("chromeInstalled");
    QTest::addColumn<QString>("expected"); // "default", "chrome" or "nothing"

    using L = AppSettings::LinkOpening;
    QTest::newRow("https, safari: default browser") << "https://example.test/" << int(L::safari) << true << "default";
    QTest::newRow("http, in app: default browser") << "http://example.test/" << int(L::inApp) << true << "default";
    QTest::newRow("https, chrome installed") << "https://example.test/" << int(L::chrome) << true << "chrome";
    // QUrl puts the scheme in lower case when it parses, so the expected argument, taken from the
    // parsed link, starts with "https".
    QTest::newRow("HTTPS in capitals, chrome") << "HTTPS://example.test/" << int(L::chrome) << true << "chrome";
    // Choosing Chrome without having it must not lose the click: the link falls back to the
    // default handler.
    QTest::newRow("chrome missing: default browser") << "https://example.test/" << int(L::chrome) << false << "default";
    QTest::newRow("mailto ignores chrome") << "mailto:a@example.test" << int(L::chrome) << true << "default";
    QTest::newRow("tel, safari") << "tel:+441234" << int(L::safari) << true << "default";
    QTest::newRow("javascript dropped") << "javascript:alert(1)" << int(L::chrome) << true << "nothing";
    QTest::newRow("file dropped") << "file:///etc/passwd" << int(L::inApp) << true << "nothing";
    QTest::newRow("data dropped") << "data:text/html,x" << int(L::inApp) << true << "nothing";
    QTest::newRow("cid dropped") << "cid:abc" << int(L::inApp) << true << "nothing";
    // A relative URL has no scheme, so it matches none of the kinds that may be opened.
    QTest::newRow("relative dropped") << "/relative/path" << int(L::chrome) << true << "nothing";
}

void TestLinkOpener::openLink()
{
    QFETCH(QString, url);
    QFETCH(int, setting);
    QFETCH(bool, chromeInstalled);
    QFETCH(QString, expected);

    QTemporaryDir apps;
    // Without Chrome the directory stays empty. The entry has a second Exec line in an action
    // group, and the expected command has no --new-window, so only the main group may be used.
    if (chromeInstalled)
        QVERIFY(writeFile(apps.filePath("google-chrome.desktop"),
                          "[Desktop Entry]\nName=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\n"
                          "[Desktop Action new-window]\nExec=/usr/bin/google-chrome-stable --new-window\n"));
    RecordingLauncher launcher;
    DesktopLinkOpener opener([setting] { return AppSettings::LinkOpening(setting); }, &launcher, { apps.path() });
    const QUrl link(url);
    opener.openLink(link);

    if (expected == QLatin1String("default")) {
        QCOMPARE(launcher.opened, QList<QUrl> { link });
        QVERIFY(launcher.started.isEmpty());
    } else if (expected == QLatin1String("chrome")) {
        // Checks the other recorder too, so a link that goes both to Chrome and to the default
        // handler fails.
        QVERIFY(launcher.opened.isEmpty());
        const QStringList chrome { QStringLiteral("/usr/bin/google-chrome-stable"), link.toString(QUrl::FullyEncoded) };
        QCOMPARE(launcher.started, QList<QStringList> { chrome });
    } else {
        QVERIFY(launcher.opened.isEmpty());
        QVERIFY(launcher.started.isEmpty());
    }
}

// The first directory is empty and the entry lies in the second, under the Flatpak name, so the
// opener has to try the other directory and the other file name before it gives up on Chrome.
void TestLinkOpener::chromeFlatpak_usedWhenOnlyItIsInstalled()
{
    QTemporaryDir user, system;
    QVERIFY(writeFile(system.filePath("com.google.Chrome.desktop"),
                      "[Desktop Entry]\nExec=/usr/bin/flatpak run --branch=stable --command=/app/bin/chrome "
                      "--file-forwarding com.google.Chrome @@u %U @@\n"));
    RecordingLauncher launcher;
    DesktopLinkOpener opener([] { return AppSettings::LinkOpening::chrome; }, &launcher,
                             { user.path(), system.path() });
    opener.openLink(QUrl(QStringLiteral("https://example.test/x")));
    // Comes before first(), which must not be called on an empty list. QCOMPARE leaves the
    // function when it fails.
    QCOMPARE(launcher.started.size(), 1);
    // Only %U is replaced. The @@u and @@ markers around it are ordinary arguments to the parser
    // and must reach flatpak unchanged, as they mark off what it forwards.
    QCOMPARE(launcher.started.first(),
             (QStringList { "/usr/bin/flatpak", "run", "--branch=stable", "--command=/app/bin/chrome",
                            "--file-forwarding", "com.google.Chrome", "@@u", "https://example.test/x", "@@" }));
}

void TestLinkOpener::desktopExec_data()
{
    QTest::addColumn<QByteArray>("entry");
    // An empty list means that the entry gives no usable command.
    QTest::addColumn<QStringList>("command");
    const QString url = QStringLiteral("https://x/");
    QTest::newRow("no field code: appended") << QByteArray("[Desktop Entry]\nExec=browser --flag\n")
                                             << QStringList { "browser", "--flag", url };
    QTest::newRow("quoted program with a space") << QByteArray("[Desktop Entry]\nExec=\"/opt/my browser/run\" %u\n")
                                                 << QStringList { "/opt/my browser/run", url };
    // Two rounds of unescaping apply. The file holds four backslashes before the dollar sign; the
    // rules for string values turn them into two, and the rules for quoted arguments turn those
    // into one.
    QTest::newRow("escapes inside quotes") << QByteArray("[Desktop Entry]\nExec=b \"a\\\\\\\\$b\" %U\n")
                                           << QStringList { "b", "a\\$b", url };
    // The codes %i and %c vanish without leaving an empty argument, while %% becomes a single
    // percent sign, so 100%% yields 100%.
    QTest::newRow("other field codes dropped") << QByteArray("[Desktop Entry]\nExec=b --icon %i %c 100%% %U\n")
                                               << QStringList { "b", "--icon", "100%", url };
    // The foreign group comes first, so taking the first Exec line in the file would give the
    // wrong program.
    QTest::newRow("other groups ignored") << QByteArray("[Other]\nExec=evil\n[Desktop Entry]\nExec=good %u\n")
                                          << QStringList { "good", url };
    QTest::newRow("hidden entry unusable") << QByteArray("[Desktop Entry]\nExec=b %u\nHidden=true\n") << QStringList {};
    QTest::newRow("unterminated quote unusable") << QByteArray("[Desktop Entry]\nExec=\"b %u\n") << QStringList {};
}

void TestLinkOpener::desktopExec()
{
    QFETCH(QByteArray, entry);
    QFETCH(QStringList, command);
    QCOMPARE(DesktopEntry::parse(entry).commandFor(QStringLiteral("https://x/")), command);
}

void TestLinkOpener::urlWithShellCharacters_reachesProcessAsOneArgument()
{
    // A real process started through the system launcher records its arguments, one per line.
    QTemporaryDir dir;
    const QString script = dir.filePath("chrome");
    const QString out = dir.filePath("args");
    // The script writes the number of its arguments and then each one on its own line. It writes
    // to a temporary name and renames the file at the end, so once the output file exists it is
    // complete and the polling below cannot read half of it.
    QVERIFY(writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + out.toUtf8() + "\"\n",
                      true));
    QVERIFY(writeFile(dir.filePath("google-chrome.desktop"), "[Desktop Entry]\nExec=" + script.toUtf8() + " %U\n"));
    // The null launcher makes the opener use the system launcher.
    DesktopLinkOpener opener([] { return AppSettings::LinkOpening::chrome; }, nullptr, { dir.path() });
    // Holds a space, separators, quotes and two forms of command substitution. Were a shell to
    // interpret the URL, the touch command would create the file "pwned".
    const QUrl url(QStringLiteral("https://example.test/a b;c|d`e`$(touch %1)&f='g'\"h\"").arg(dir.filePath("pwned")));
    QVERIFY(url.isValid());
    opener.openLink(url);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 5000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The leading "1" is the argument count, which shows that the URL was not split. The final
    // newline leaves an empty last part, which SkipEmptyParts removes.
    QCOMPARE(lines, (QStringList { QStringLiteral("1"), url.toString(QUrl::FullyEncoded) }));
    QVERIFY(!QFile::exists(dir.filePath("pwned")));
}

QTEST_MAIN(TestLinkOpener)
#include "tst_linkopener.moc"
