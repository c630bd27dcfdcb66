// ctest-timeout: 180
// The built client started through scripts/run.sh against the fakes, offscreen, with private data
// folders and a private session bus: it shows its main window and ends cleanly on SIGTERM. The demo
// run (run.sh --demo) keeps running with its window up and leaves the home, the temporary folder
// and the keyring as they were.
#include "ClientRun.h"
#include "gmail/Keychain.h"
#include "gmail/QtKeychainBackend.h"
#include "kit/TaskHelpers.h"
#include "model/AppId.h"
#include "model/CacheFolder.h"
#include "model/MailAccount.h"
#include "store/MasterStore.h"
#include "support/FakeGmailHost.h"
#include "support/FakeRelayServer.h"
#include "support/PrivateDBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Every path under `root` with its size and modification time.
QStringList tree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        out.append(QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    out.sort();
    return out;
}

QList<QDBusObjectPath> objectPaths(const QDBusConnection &bus, const QString &path, const QString &interface, const QString &property)
{
    QDBusInterface properties(QStringLiteral("org.freedesktop.secrets"), path, QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    const QDBusReply<QDBusVariant> reply = properties.call(QStringLiteral("Get"), interface, property);
    QList<QDBusObjectPath> out;
    if (reply.isValid())
        reply.value().variant().value<QDBusArgument>() >> out;
    return out;
}

// The items of every keyring collection on the session bus; empty without a Secret Service.
QStringList keyringItems()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QStringList out;
    for (const QDBusObjectPath &collection : objectPaths(bus, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Collections"))) {
        for (const QDBusObjectPath &item : objectPaths(bus, collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Items")))
            out.append(item.path());
    }
    out.sort();
    return out;
}

// A service that takes every call and answers none, as a keyring waiting for its password does.
class SilentService : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

} // namespace

class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without a keyring, and with one that never answers (one waiting for its password, say):
    // the window shows either way, long before the bus would give up on the keyring.
    void startsShowsMainWindowAndEndsCleanly_data()
    {
        QTest::addColumn<bool>("silentKeyring");
        QTest::newRow("no keyring") << false;
        QTest::newRow("keyring never answers") << true;
    }
    void startsShowsMainWindowAndEndsCleanly()
    {
        QFETCH(bool, silentKeyring);
        PrivateDBus bus;
        QVERIFY(bus.isRunning());
        SilentService silent;
        QDBusConnection keyring = bus.connect();
        if (silentKeyring) {
            QVERIFY(keyring.registerService(QStringLiteral("org.freedesktop.secrets")));
            QVERIFY(keyring.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
        }
        FakeGmailHost gmail;
        FakeRelayServer relay;
        QTemporaryDir home;
        std::optional<QProcessEnvironment> env = clientEnvironment(home, gmail, relay);
        QVERIFY(env);
        env->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        QProcess client;
        client.setProcessEnvironment(*env);
        client.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        QVERIFY2(startUntil(client, { QStringLiteral("--debug-print-windows") }, "window shown: main-window\n", out),
            (out + client.readAllStandardError()).constData());
        if (silentKeyring) // the bus gives up on a call after 25 s
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QStringLiteral("shown after %1 ms").arg(clock.elapsed())));

        client.terminate(); // SIGTERM, as a session ending sends it
        QVERIFY(client.waitForFinished(20000));
        const QByteArray errors = client.readAllStandardError();
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.exitCode() == 0, errors.constData());
        QVERIFY(
            QFile::exists(home.filePath(QStringLiteral("data/applications/")) + appId() + QStringLiteral(".desktop")));
    }

    // The own-account session read from the keyring at start lets the user straight in to the
    // cached mail.
    void storedSession_opensTheMailAtStart()
    {
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            QSKIP("No Secret Service on the session bus: run inside dbus-run-session with an unlocked gnome-keyring (scripts/test.sh does)");
        FakeGmailHost gmail;
        FakeRelayServer relay;
        QTemporaryDir home;
        const std::optional<QProcessEnvironment> env = clientEnvironment(home, gmail, relay);
        QVERIFY(env);
        MailAccount account;
        account.email = QStringLiteral("ada@example.com");
        account.name = QStringLiteral("Ada");
        const CacheFolder cache(home.filePath(QStringLiteral("data/")) + appId() + QStringLiteral("/cache"));
        cache.writeCacheFile(QList<MailAccount>{account}, QStringLiteral("accounts"));
        QVERIFY(QFile::exists(cache.cacheFileURL(QStringLiteral("accounts"))));
        // The test run's own keyring, the one the client finds on the session bus.
        QtKeychainBackend keyring;
        QVERIFY(settled(keyring.write(QStringLiteral("s-1"), Keychain::masterService(), MasterStore::sessionAccount)).ok());
        QVERIFY(settled(keyring.write(QStringLiteral("1//refresh"), Keychain::googleService(), account.email)).ok());
        const auto cleanUp = qScopeGuard([&] {
            settled(keyring.remove(Keychain::masterService(), MasterStore::sessionAccount));
            settled(keyring.remove(Keychain::googleService(), account.email));
        });

        QProcess client;
        client.setProcessEnvironment(*env);
        QByteArray out;
        QVERIFY2(startUntil(client, { QStringLiteral("--debug-startup-probe") }, "startup: content shown", out),
            (out + client.readAllStandardError()).constData());
        client.terminate();
        QVERIFY(client.waitForFinished(20000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    }

    void demoRun_keepsRunningAndLeavesNothingBehind()
    {
        // A scratch home with the usual folders, and a temporary folder of its own to see the run's
        // private folders go.
        QTemporaryDir home, temp, runtime;
        QVERIFY(home.isValid() && temp.isValid() && runtime.isValid());
        for (const char *dir : { ".local/share", ".cache", ".config" })
            QVERIFY(QDir().mkpath(home.filePath(QString::fromLatin1(dir))));
        const QStringList homeBefore = tree(home.path());
        const QStringList keyringBefore = keyringItems();
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            qInfo("no Secret Service on the session bus: the keyring check compares empty lists");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        for (const QString &name : env.keys()) {
            if (name.startsWith(QLatin1String("ZORVEL_")))
                env.remove(name); // the demo sets its own
        }

        QProcess demo;
        demo.setProcessEnvironment(env);
        demo.start(QStringLiteral("bash"),
            { QStringLiteral(ZORVEL_SOURCE_ROOT "/scripts/run.sh"), QStringLiteral("--demo"), QStringLiteral("--build-dir"),
                QStringLiteral(ZORVEL_BUILD_ROOT), QStringLiteral("--debug-print-windows") });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(demo.waitForStarted(10000));
        QByteArray out;
        const auto read = [&] {
            out += demo.readAllStandardOutput();
            return demo.state() == QProcess::NotRunning;
        };
        QVERIFY2(QTest::qWaitFor([&] { return read() || out.contains("window shown: main-window\n"); }, 60000),
            demo.readAllStandardError().constData());
        QVERIFY2(out.contains("window shown: main-window\n"), (out + demo.readAllStandardError()).constData());
        const auto port = QRegularExpression(QStringLiteral("demo stand-in on http://127\\.0\\.0\\.1:(\\d+)"))
                              .match(QString::fromUtf8(out)).captured(1).toUShort();
        QVERIFY2(port != 0, out.constData());
        const bool ended = QTest::qWaitFor(read, std::max<int>(0, 20000 - int(clock.elapsed())));
        QVERIFY2(!ended, (out + demo.readAllStandardError()).constData());

        demo.terminate();
        QVERIFY(demo.waitForFinished(20000));
        const QByteArray errors = demo.readAllStandardError();
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QVERIFY2(demo.exitCode() == 0, errors.constData());

        // The stand-in ended with the client, and the run's private folders are gone.
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!probe.waitForConnected(2000));
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(tree(home.path()), homeBefore);
        QCOMPARE(keyringItems(), keyringBefore);
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
