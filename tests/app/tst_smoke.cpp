// ctest-timeout: 180
// The built client started through scripts/run.sh against the fakes, offscreen, with private data
// folders and a private session bus: it shows its main window and ends cleanly on SIGTERM.
#include "model/AppId.h"
#include "support/FakeGmailHost.h"
#include "support/FakeRelayServer.h"
#include "support/PrivateDBus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsShowsMainWindowAndEndsCleanly()
    {
        PrivateDBus bus;
        QVERIFY(bus.isRunning());
        FakeGmailHost gmail;
        FakeRelayServer relay;
        QTemporaryDir home;
        QVERIFY(home.isValid());
        for (const char *dir : { "data", "cache", "config", "runtime" })
            QVERIFY(QDir().mkpath(home.filePath(QString::fromLatin1(dir))));
        QFile::setPermissions(
            home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("ZORVEL_GMAIL_HOST"), gmail.host().toString());
        env.insert(QStringLiteral("ZORVEL_SERVICE_URL"), relay.baseUrl().toString());
        env.insert(QStringLiteral("ZORVEL_OAUTH_TOKEN_URL"), relay.baseUrl().toString() + QStringLiteral("/token"));
        env.insert(QStringLiteral("ZORVEL_OAUTH_AUTHORIZE_URL"), relay.baseUrl().toString() + QStringLiteral("/auth"));

        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::SeparateChannels);
        client.start(QStringLiteral("bash"),
            { QStringLiteral(ZORVEL_SOURCE_ROOT "/scripts/run.sh"), QStringLiteral("--build-dir"),
                QStringLiteral(ZORVEL_BUILD_ROOT), QStringLiteral("--debug-print-windows") });
        QVERIFY(client.waitForStarted(10000));
        QByteArray out;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         out += client.readAllStandardOutput();
                         return out.contains("window shown: main-window\n") || client.state() == QProcess::NotRunning;
                     },
                     60000),
            client.readAllStandardError().constData());
        QVERIFY2(out.contains("window shown: main-window\n"), (out + client.readAllStandardError()).constData());

        client.terminate(); // SIGTERM, as a session ending sends it
        QVERIFY(client.waitForFinished(20000));
        const QByteArray errors = client.readAllStandardError();
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.exitCode() == 0, errors.constData());
        QVERIFY(
            QFile::exists(home.filePath(QStringLiteral("data/applications/")) + appId() + QStringLiteral(".desktop")));
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
