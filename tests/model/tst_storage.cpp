/*
 * Checks how cached data and attachments are kept on disk: where the folders lie, who may open
 * them, how keys become file names, and what happens when reading, writing or deleting goes wrong.
 * Most tests build a CacheFolder on a temporary directory of their own, write through it and then
 * look at the real files with the helpers below. The standard locations are tested against a fake
 * home that initTestCase() sets through the environment before they are first asked for. The later
 * tests cover the free functions for private folders, removal, size and attachment names.
 */
#include "model/AppId.h"
#include "model/CacheFolder.h"
#include "model/Contact.h"
#include "model/MailAccount.h"
#include "model/Page.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The exact modes expected on disk: 0700 for folders, which need the execute bit to be entered,
// and 0600 for files.
constexpr QFile::Permissions owner700 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions owner600 = QFile::ReadOwner | QFile::WriteOwner;

// Tests compare the result for equality, so one extra bit for group or others is enough to fail
// them.
QFile::Permissions permissionsOf(const QString &path)
{
    // Only the mode bits; Qt also reports ReadUser etc. for the current user.
    return QFile::permissions(path)
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// Writes around CacheFolder, so a test can plant content the class itself would not produce. A
// failed QVERIFY here returns from this helper alone: the test is marked as failed but its caller
// carries on. The bytes are flushed when f goes out of scope.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden entries are listed too, so a leftover temporary file shows up even if its name starts
// with a dot. Sorting by name lets callers compare with a fixed list.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    // Must run before any standard folder is looked up, and slots run in the order they are
    // declared. It points those lookups at m_home, which lives as long as the test object, so the
    // real user folders stay untouched.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Missing levels below an existing home, so the standard folders have to create them.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data/share"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
    }

    // The JSON cache lies below the data home, while attachments lie below the cache home.
    void standardFolders_arePerUserAndOwnerOnly()
    {
        const QString data = m_home.filePath(QStringLiteral("data/share"));
        QCOMPARE(cacheDirectory(), data + QLatin1Char('/') + appId() + QStringLiteral("/cache"));
        QCOMPARE(CacheFolder::standard().path(), cacheDirectory());
        // None of these levels existed at the start, so the parents on the way must be created
        // with mode 0700 too, not just the last folder.
        for (const QString &level :
            { m_home.filePath(QStringLiteral("data")), data, data + QLatin1Char('/') + appId(), cacheDirectory() }) {
            QVERIFY2(QFileInfo(level).isDir(), qPrintable(level));
            QCOMPARE(permissionsOf(level), owner700);
        }
        QCOMPARE(attachmentsDirectory(),
            m_home.filePath(QStringLiteral("cache/")) + appId() + QStringLiteral("/attachments"));
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::cacheFileURL(QStringLiteral("settings")), cacheDirectory() + QStringLiteral("/settings.json"));
    }

    void cacheFileURL_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "settings"
                               << "settings.json";
        // The slash that separates account and list becomes an underscore, so all files sit flat
        // in one folder. Capitals, dots and the @ stay as they are.
        QTest::newRow("per account list") << "Ann.B@x.com/list-INBOX"
                                          << "Ann.B@x.com_list-INBOX.json";
        QTest::newRow("every slash, nothing else escaped") << "a/b/c d:e"
                                                           << "a_b_c d:e.json";
    }
    void cacheFileURL()
    {
        QFETCH(QString, key);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const CacheFolder folder(dir.path());
        QCOMPARE(folder.cacheFileURL(key), dir.path() + QLatin1Char('/') + file);
    }

    // Takes one value of each shape through the store (list, hash, plain bool, strings), then
    // checks the files themselves.
    void writeThenRead_roundTripsOwnerOnlyFiles()
    {
        QTemporaryDir dir;
        const CacheFolder folder(dir.filePath(QStringLiteral("a/b")));
        // The constructor creates the folder, and the missing parent "a" gets the same tight mode.
        QCOMPARE(permissionsOf(dir.filePath(QStringLiteral("a"))), owner700);

        // One account without a URL and one with it, so both states of the optional field go
        // through the JSON.
        const QList<MailAccount> accounts { { QStringLiteral("a@x.com"), QStringLiteral("Ann"), std::nullopt, 0 },
            { QStringLiteral("b@x.com"), QStringLiteral("Bob"), QUrl(QStringLiteral("https://p/b")), 1 } };
        folder.writeCacheFile(accounts, QStringLiteral("accounts"));
        QCOMPARE(folder.readCacheFile<QList<MailAccount>>(QStringLiteral("accounts")), accounts);

        using Contacts = QHash<QString, Contact>;
        const Contacts contacts { { QStringLiteral("c@z.com"),
            { QStringLiteral("C@z.com"), QStringLiteral("C"), 1.5, Date(9) } } };
        folder.writeCacheFile(contacts, QStringLiteral("contacts"));
        QCOMPARE(folder.readCacheFile<Contacts>(QStringLiteral("contacts")), contacts);

        // A bare true as the whole document has to work as well, not just objects and arrays.
        folder.writeCacheFile(true, QStringLiteral("a@x.com/contacts-seeded"));
        QCOMPARE(folder.readCacheFile<bool>(QStringLiteral("a@x.com/contacts-seeded")), true);
        folder.writeCacheFile(QStringList { QStringLiteral("gone@x.com") }, QStringLiteral("pending-unregister"));
        QCOMPARE(folder.readCacheFile<QStringList>(QStringLiteral("pending-unregister")),
            QStringList { QStringLiteral("gone@x.com") });

        // Compact, whole, no temporary files left behind, owner-only.
        QFile f(folder.cacheFileURL(QStringLiteral("accounts")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must hold exactly the encoder's bytes, with no added line break or indentation.
        QCOMPARE(f.readAll(), JsonCodable::toBytes(JsonCodable::encode(accounts)));
        // The full listing proves that four writes left four files and nothing else.
        QCOMPARE(entries(folder.path()),
            (QStringList {
                "a@x.com_contacts-seeded.json", "accounts.json", "contacts.json", "pending-unregister.json" }));
        for (const QString &name : entries(folder.path()))
            QCOMPARE(permissionsOf(folder.path() + QLatin1Char('/') + name), owner600);
    }

    // Each kind of damage must look the same to the caller as a file that was never written: no
    // value, and no half-filled Page.
    void read_anyFailureGivesNothing_data()
    {
        // Null and empty differ here: QByteArray() writes no file, while QByteArray("") creates
        // one of zero length.
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("malformed") << QByteArray("{\"threads\":[");
        QTest::newRow("array where object expected") << QByteArray("[]");
        QTest::newRow("missing required key") << QByteArray("{\"threads\":[]}");
        // One row that cannot be decoded spoils the whole page; it is not skipped to save the
        // rest.
        QTest::newRow("bad row inside") << QByteArray("{\"older\":true,\"threads\":[{}]}");
        // Valid JSON, and readable as a bool, but not as a Page.
        QTest::newRow("scalar") << QByteArray("true");
        QTest::newRow("trailing garbage") << QByteArray("{\"older\":true,\"threads\":[]} x");
        // The explicit length is needed because the first byte is NUL; without it the array would
        // end there and repeat the empty case.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }
    void read_anyFailureGivesNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const CacheFolder folder(dir.path());
        if (!content.isNull())
            writeRaw(folder.cacheFileURL(QStringLiteral("a@x.com/list-INBOX")), content);
        QVERIFY(!folder.readCacheFile<Page>(QStringLiteral("a@x.com/list-INBOX")));
    }

    // Both folders use the same key, so a path or value shared between CacheFolder objects would
    // make one read return the other's text.
    void separateFolders_doNotShareFiles()
    {
        QTemporaryDir one;
        QTemporaryDir two;
        const CacheFolder a(one.path());
        const CacheFolder b(two.path());
        a.writeCacheFile(QStringLiteral("one"), QStringLiteral("master"));
        b.writeCacheFile(QStringLiteral("two"), QStringLiteral("master"));
        QCOMPARE(a.readCacheFile<QString>(QStringLiteral("master")), QStringLiteral("one"));
        QCOMPARE(b.readCacheFile<QString>(QStringLiteral("master")), QStringLiteral("two"));
    }

    void purgeCache_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("account") << "a@x.com/"
                                 << QStringList { "a@x.com.json", "b@x.com_labels.json", "contacts.json" };
        // A prefix may end in the middle of a name: this one takes the INBOX and SENT lists and
        // leaves the labels of the same account.
        QTest::newRow("lists only") << "a@x.com/list-"
                                    << QStringList { "a@x.com.json", "a@x.com_labels.json", "b@x.com_labels.json",
                                           "contacts.json" };
        QTest::newRow("address book") << "contacts"
                                      << QStringList { "a@x.com.json", "a@x.com_labels.json", "a@x.com_list-INBOX.json",
                                             "a@x.com_list-SENT.json", "b@x.com_labels.json" };
        // Matches nothing, so all six files must remain.
        QTest::newRow("case-sensitive") << "A@x.com/"
                                        << QStringList { "a@x.com.json", "a@x.com_labels.json",
                                               "a@x.com_list-INBOX.json", "a@x.com_list-SENT.json",
                                               "b@x.com_labels.json", "contacts.json" };
    }
    void purgeCache()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const CacheFolder folder(dir.path());
        // The six files each row starts from; their content does not matter, since purging goes by
        // name.
        for (const char *key :
            { "a@x.com/labels", "a@x.com/list-INBOX", "a@x.com/list-SENT", "b@x.com/labels", "contacts", "a@x.com" })
            folder.writeCacheFile(true, QString::fromLatin1(key));
        folder.purgeCache(prefix);
        QCOMPARE(entries(folder.path()), left);
    }

    // A write that fails must leave what was there before untouched and tell the log, not stop the
    // program.
    void failedWrite_keepsPreviousFileAndOnlyWarns()
    {
        QTemporaryDir dir;
        const CacheFolder folder(dir.path());
        // A folder in the file's place makes the atomic replace fail even for root.
        QVERIFY(QDir().mkdir(folder.cacheFileURL(QStringLiteral("settings"))));
        // Has to be registered before the call that warns. It also makes the warning compulsory:
        // the test fails if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cache write failed")));
        QVERIFY(!folder.writeBytes("{}", QStringLiteral("settings")));
        QVERIFY(QFileInfo(folder.cacheFileURL(QStringLiteral("settings"))).isDir());

        folder.writeCacheFile(QStringLiteral("old"), QStringLiteral("master"));
        // Root ignores the folder's mode, so for root the write below would succeed and the case
        // proves nothing.
        if (geteuid() != 0) {
            // Without write permission on the folder no new file can be created in it or renamed
            // into place, though "master" itself can still be read.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cache write failed")));
            folder.writeCacheFile(QStringLiteral("new"), QStringLiteral("master"));
            // Restored before the comparison, because a failing QCOMPARE returns at once and would
            // leave a folder that cannot be cleaned up.
            QVERIFY(QFile::setPermissions(folder.path(), owner700));
            QCOMPARE(folder.readCacheFile<QString>(QStringLiteral("master")), QStringLiteral("old"));
        }
        // Holds on both paths, as root or not: no failed attempt may leave a temporary file
        // behind.
        QCOMPARE(entries(folder.path()), (QStringList { "master.json", "settings.json" }));
    }

    void uncreatableFolder_readsNothingWritesNothing()
    {
        // Registered ahead of the constructor, which is where this warning is raised.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cache folder could not be created")));
        // New folders cannot be made in /proc, not even by root, so the failure does not depend on
        // who runs the test.
        const CacheFolder folder(QStringLiteral("/proc/zorvel-no-such-folder/cache"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cache write skipped")));
        folder.writeCacheFile(true, QStringLiteral("accounts"));
        QVERIFY(!folder.readCacheFile<bool>(QStringLiteral("accounts")));
        // Nothing to compare afterwards; purging without a folder just has to return quietly.
        folder.purgeCache(QString());
    }

    // The constructor makes the folder, then it is deleted behind the object's back. The next
    // write must build it again with the same 0700 mode, not rely on what was true at
    // construction.
    void removedFolder_isRecreatedOnWrite()
    {
        QTemporaryDir dir;
        const CacheFolder folder(dir.filePath(QStringLiteral("cache")));
        QVERIFY(QDir(folder.path()).removeRecursively());
        folder.writeCacheFile(qint64(3), QStringLiteral("n"));
        QCOMPARE(folder.readCacheFile<qint64>(QStringLiteral("n")), qint64(3));
        QCOMPARE(permissionsOf(folder.path()), owner700);
    }

    // What stands at the path before: makePrivatePath (cache folders) follows a link but changes
    // only a folder of the user's; makePrivateFolder (folders written into by name) refuses links
    // and other people's folders.
    void privateFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("privatePath");
        QTest::addColumn<bool>("privateFolder");
        // Whether the folder ends up with mode 0700; the same answer is expected after either
        // function.
        QTest::addColumn<bool>("tightened");
        QTest::newRow("nothing") << "missing" << true << true << true;
        QTest::newRow("open folder of the user") << "open" << true << true << true;
        // Here the path function succeeds and still leaves the target's mode alone: success does
        // not imply that the folder was tightened.
        QTest::newRow("link to an open folder") << "link" << true << false << false;
        QTest::newRow("dangling link") << "dangling" << false << false << false;
        QTest::newRow("open folder of another user") << "foreign" << true << false << false;
        QTest::newRow("a file") << "file" << false << false << false;
    }
    void privateFolders()
    {
        QFETCH(QString, kind);
        QFETCH(bool, privatePath);
        QFETCH(bool, privateFolder);
        QFETCH(bool, tightened);
        // Giving a folder to another user takes root, so this row is skipped for everyone else.
        if (kind == u"foreign" && ::geteuid() != 0)
            QSKIP("needs root to give the folder to another user");

        // Empty when the set-up failed.
        const auto prepare = [&](const QTemporaryDir &dir) -> QString {
            // "f" is the path handed to the function under test. "open" is a folder others can
            // read and enter (0755), which either becomes "f" or serves as the target of a link.
            // For "missing" nothing is put at "f".
            const QString path = dir.filePath(QStringLiteral("f"));
            const QString open = dir.filePath(QStringLiteral("open"));
            QDir().mkdir(open);
            QFile::setPermissions(open, owner700 | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            if (kind == u"open" || kind == u"foreign") {
                // A rename keeps the mode, so the folder arrives at "f" still open to others.
                QFile::rename(open, path);
                if (kind == u"foreign" && ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
                    return {};
            } else if (kind == u"link") {
                QFile::link(open, path);
            } else if (kind == u"dangling") {
                // "none" is never created, so the link leads nowhere.
                QFile::link(dir.filePath(QStringLiteral("none")), path);
            } else if (kind == u"file") {
                writeRaw(path, "x");
            }
            return path;
        };
        // For a link the mode that matters is that of the folder behind it, which shows whether a
        // call reached through the link.
        const auto folderOf = [&](const QString &path) { return kind == u"link" ? QFileInfo(path).symLinkTarget() : path; };

        QTemporaryDir a;
        const QString viaPath = prepare(a);
        QVERIFY(!viaPath.isEmpty());
        QCOMPARE(makePrivatePath(viaPath), privatePath);
        if (privatePath)
            QCOMPARE(permissionsOf(folderOf(viaPath)) == owner700, tightened);

        // A second, fresh set-up is needed because the first call may already have created or
        // tightened what stood at the path.
        QTemporaryDir b;
        const QString viaFolder = prepare(b);
        QVERIFY(!viaFolder.isEmpty());
        QCOMPARE(makePrivateFolder(viaFolder), privateFolder);
        // Refusing must also leave the link in place, not replace it with a real folder.
        QCOMPARE(QFileInfo(viaFolder).isSymLink(), kind == u"link" || kind == u"dangling");
        // A file or dangling link has no folder whose mode could be read. In the refused cases
        // left, the folder must still be open as before.
        if (kind != u"file" && kind != u"dangling")
            QCOMPARE(permissionsOf(folderOf(viaFolder)) == owner700, tightened);

        if (kind == u"open") {
            // The cache folder of an earlier launch is tightened when the store opens it.
            QTemporaryDir c;
            const CacheFolder folder(prepare(c));
            QCOMPARE(permissionsOf(folder.path()), owner700);
        }
    }

    // Removing a folder removes links as links, never what they point to.
    void removeFolder_removesLinksNotTheirTargets_data()
    {
        QTest::addColumn<QString>("link"); // inside the folder; empty: the folder itself
        QTest::addColumn<bool>("toFile");
        QTest::newRow("link at the folder") << "" << false;
        QTest::newRow("link to a folder inside") << "m1" << false;
        QTest::newRow("link to a file inside") << "m1" << true;
    }
    void removeFolder_removesLinksNotTheirTargets()
    {
        QFETCH(QString, link);
        QFETCH(bool, toFile);
        // Stands for data that is not ours to delete: a file at the top and another one level
        // down, so a removal that followed the link would be noticed at either depth.
        QTemporaryDir outside;
        QVERIFY(QDir().mkdir(outside.filePath(QStringLiteral("sub"))));
        writeRaw(outside.filePath(QStringLiteral("keep.pdf")), "k");
        writeRaw(outside.filePath(QStringLiteral("sub/keep.txt")), "k");
        const QString target = toFile ? outside.filePath(QStringLiteral("keep.pdf")) : outside.path();

        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("attachments"));
        if (link.isEmpty()) {
            QVERIFY(QFile::link(target, folder));
        } else {
            // An ordinary subfolder with a file sits beside the link, so the removal has to go
            // through real content as well.
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/m0")));
            writeRaw(folder + QStringLiteral("/m0/a.pdf"), "a");
            QVERIFY(QFile::link(target, folder + u'/' + link));
        }

        QVERIFY(removeFolder(folder));
        // exists() follows links and says false for a dangling one, so a link left behind needs
        // its own check.
        QVERIFY(!QFileInfo(folder).isSymLink() && !QFileInfo::exists(folder));
        QCOMPARE(entries(outside.path()), (QStringList{QStringLiteral("keep.pdf"), QStringLiteral("sub")}));
        QCOMPARE(entries(outside.filePath(QStringLiteral("sub"))), QStringList{QStringLiteral("keep.txt")});
        QVERIFY(removeFolder(folder)); // nothing there: nothing to do
    }

    void folderSize_sumsFilesAtAnyDepth()
    {
        QTemporaryDir dir;
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const QString attachments = dir.filePath(QStringLiteral("attachments"));
        QVERIFY(QDir().mkdir(cache));
        // The attachments folder has not been made yet; a missing folder counts as zero bytes and
        // is not an error.
        QCOMPARE(diskUsage(cache, attachments), 0);
        QCOMPARE(folderSize(dir.filePath(QStringLiteral("missing"))), 0);

        QVERIFY(QDir().mkpath(attachments + QStringLiteral("/x/y")));
        writeRaw(cache + QStringLiteral("/a.json"), QByteArray(10, 'a'));
        writeRaw(cache + QStringLiteral("/.hidden"), QByteArray(5, 'h'));
        writeRaw(attachments + QStringLiteral("/x/y/report.pdf"), QByteArray(100, 'p'));
        // A link in the cache to the 100-byte attachment. If it were followed, the cache would
        // measure 115 instead of 10 + 5 = 15, and the total would count the report twice, 215
        // instead of 115.
        QVERIFY(QFile::link(attachments + QStringLiteral("/x/y/report.pdf"), cache + QStringLiteral("/link")));
        QCOMPARE(folderSize(cache), 15);
        QCOMPARE(diskUsage(cache, attachments), 115);
    }

    // The name comes down to its last path part, characters that do not belong in a file name are
    // dropped, and the result is cut to 255 bytes.
    void safeFilename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Backslashes separate folders as well as slashes do, whatever the platform running the
        // test.
        QTest::newRow("climbing path") << "..\\..\\report.pdf"
                                       << "report.pdf";
        // The path is cut first, leaving "a:b.txt"; then the colon is removed without a
        // substitute.
        QTest::newRow("windows path with colon") << "C:\\Users\\me\\a:b.txt"
                                                 << "ab.txt";
        QTest::newRow("line feed") << "line\nbreak.txt"
                                   << "linebreak.txt";
        // The length of 16 is given because the text contains a NUL, at which it would otherwise
        // end.
        QTest::newRow("crlf, nel, separators, nul")
            << QString::fromUtf16(u"a\r\nb\u0085c\u2028d\u2029e\0f.txt", 16) << "abcdef.txt";
        // "." and ".." name folders, not files, so like a name with nothing left they become
        // "attachment".
        QTest::newRow("dot dot") << ".."
                                 << "attachment";
        QTest::newRow("dot") << "."
                             << "attachment";
        QTest::newRow("slash") << "/"
                               << "attachment";
        QTest::newRow("slashes only") << "///"
                                      << "attachment";
        QTest::newRow("colon") << ":"
                               << "attachment";
        QTest::newRow("empty") << ""
                               << "attachment";
        // An empty part after the last slash is passed over, so "folder" is used and not the
        // fallback.
        QTest::newRow("trailing slash") << "folder/"
                                        << "folder";
        QTest::newRow("unicode kept") << QString::fromUtf8("Rechnung März €.pdf")
                                      << QString::fromUtf8("Rechnung März €.pdf");
        // 251 letters plus the four of ".pdf" are exactly 255 bytes, the longest name kept whole.
        // In the next row 300 letters are cut to 251 to make room for the extension.
        QTest::newRow("255 bytes kept") << QString(251, u'a') + ".pdf" << QString(251, u'a') + ".pdf";
        QTest::newRow("long name keeps extension") << QString(300, u'a') + ".pdf" << QString(251, u'a') + ".pdf";
        // Each letter takes two bytes. 255 less 4 for ".txt" leaves 251, which holds 125 whole
        // letters (250 bytes); the odd byte is left unused, not filled with half a letter.
        QTest::newRow("long multibyte stem cut whole")
            << QString(200, QChar(0x00e4)) + ".txt" << QString(125, QChar(0x00e4)) + ".txt";
        QTest::newRow("long name without extension") << QString(300, u'b') << QString(255, u'b');
    }
    void safeFilename()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString safe = ::safeFilename(name);
        QCOMPARE(safe, expected);
        // The limit is counted in UTF-8 bytes, since that is how the name is stored, not in
        // QString units.
        QVERIFY(safe.toUtf8().size() <= 255);
    }

    // Each emoji is four bytes in UTF-8 but two units in a QString, so a cut counted in units
    // could fall inside a pair and leave a broken half.
    void safeFilename_neverSplitsSurrogatePairs()
    {
        QString emoji;
        for (int i = 0; i < 100; ++i)
            emoji += QString::fromUtf8("😀");
        const QString safe = ::safeFilename(emoji + QStringLiteral(".png"));
        QVERIFY(safe.endsWith(u".png"));
        QVERIFY(safe.toUtf8().size() <= 255);
        QCOMPARE(QString::fromUtf8(safe.toUtf8()), safe); // valid UTF-16 survives the round trip
        // 251 bytes hold 62 emoji (248 bytes). Each is two units long, and ".png" adds 4, so the
        // size is 128.
        QCOMPARE(safe.size(), 2 * 62 + 4);
    }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
