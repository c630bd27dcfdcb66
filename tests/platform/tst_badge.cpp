/*
 * Checks the launcher badge by catching the D-Bus signals it sends. initTestCase() starts a
 * private dbus-daemon and subscribes the listener on one connection; the tests then send through a
 * Badge on another, directly or by way of a MailStore. Daemon, address and listener are shared by
 * all tests, and init() empties the received updates, so a count of one means a single signal from
 * the current test or row.
 */
#include "platform/Badge.h"
#include "support/FakeClock.h"
#include "store/MailStore.h"
#include "gmail/MemoryKeychainBackend.h"
#include "support/MailStoreTesting.h"
#include "gmail/NetworkAccessManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Receives LauncherEntry updates on the listening connection.
class UpdateListener : public QObject
{
    Q_OBJECT
public:
    struct Update
    {
        QString path;
        QString appUri;
        QVariantMap properties;
    };
    QList<Update> updates;

public slots:
    // Qt D-Bus fills in the trailing QDBusMessage, which is not an argument of the signal. It is
    // the way to learn the sender's object path.
    void onUpdate(const QString &appUri, const QVariantMap &properties, const QDBusMessage &message)
    {
        updates.append({message.path(), appUri, properties});
    }
};

class TestBadge : public QObject
{
    Q_OBJECT

    QProcess daemon;
    QString address;
    UpdateListener listener;

    // Qt keeps connections by name, so tests asking for "sender" get the same connection until
    // cleanupTestCase() closes it.
    QDBusConnection bus(const QString &name) { return QDBusConnection::connectToBus(address, name); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { listener.updates.clear(); }
    void update_data();
    void update();
    void store_setsBadgeThroughTheSink();
    void noBus_isSilent();
};

void TestBadge::initTestCase()
{
    // A private bus of our own, so the test never depends on (or disturbs) the session's.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // With --nofork the daemon stays our child process, so it can be terminated later.
    // --print-address=1 writes the bus address to its standard output, where it is read below.
    daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!daemon.waitForStarted(5000))
        QSKIP("dbus-daemon did not start");
    // A started process may not have printed yet, and reading before the line is complete could
    // give a cut-off address.
    QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 5000);
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection listening = bus(QStringLiteral("listener"));
    QVERIFY2(listening.isConnected(), qPrintable(listening.lastError().message()));
    // Empty service and path match any sender and any object, so the listener need not know the
    // path in advance.
    QVERIFY(listening.connect(QString(), QString(), Badge::interface, QStringLiteral("Update"), &listener,
                              SLOT(onUpdate(QString, QVariantMap, QDBusMessage))));
    // A round trip on the listening connection makes sure the bus has its match rule.
    QVERIFY(listening.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
}

void TestBadge::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
    // The daemon may never have started, as when initTestCase() skipped.
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
}

void TestBadge::update_data()
{
    QTest::addColumn<long long>("count");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<bool>("visible");
    QTest::newRow("count") << 7LL << qint64(7) << true;
    // Zero is still sent, with the visible flag off, so that a launcher already showing a badge
    // learns to remove it.
    QTest::newRow("zero removes the badge") << 0LL << qint64(0) << false;
    QTest::newRow("large count") << 123456LL << qint64(123456) << true;
}

void TestBadge::update()
{
    QFETCH(long long, count);
    QFETCH(qint64, shown);
    QFETCH(bool, visible);
    Badge badge(bus(QStringLiteral("sender")), QStringLiteral("app.zorvelmail.Zorvelmail"));
    badge.setBadgeCount(count);
    QTRY_COMPARE_WITH_TIMEOUT(listener.updates.size(), 1, 5000);
    const UpdateListener::Update &u = listener.updates.first();
    QCOMPARE(u.appUri, QStringLiteral("application://app.zorvelmail.Zorvelmail.desktop"));
    QVERIFY(u.path.startsWith(QStringLiteral("/com/canonical/unity/launcherentry/")));
    QCOMPARE(u.path, badge.objectPath());
    // toLongLong() would also convert a smaller integer, so the type is checked separately: the
    // signal has to carry a 64-bit count.
    QCOMPARE(u.properties.value(QStringLiteral("count")).userType(), QMetaType::LongLong);
    QCOMPARE(u.properties.value(QStringLiteral("count")).toLongLong(), shown);
    QCOMPARE(u.properties.value(QStringLiteral("count-visible")).toBool(), visible);
    QCOMPARE(u.properties.size(), 2);
}

void TestBadge::store_setsBadgeThroughTheSink()
{
    QTemporaryDir dir;
    // The services hold plain pointers to clock, network and badge. Declaring these before the
    // store means that the store is destroyed first.
    FakeClock clock;
    NetworkAccessManager network;
    Badge badge(bus(QStringLiteral("sender")));
    MailStore::Services services;
    services.cacheRoot = dir.path();
    services.clock = &clock;
    services.endpoints = Endpoints::defaults();
    services.keychain = std::make_shared<MemoryKeychainBackend>();
    services.network = &network;
    services.badge = &badge;
    MailStore store(services);
    MailStoreTesting(store).setDockBadge(4);
    QTRY_COMPARE_WITH_TIMEOUT(listener.updates.size(), 1, 5000);
    QCOMPARE(listener.updates.first().properties.value(QStringLiteral("count")).toLongLong(), 4);
}

void TestBadge::noBus_isSilent()
{
    // A name that was never connected gives a disconnected QDBusConnection, not an error.
    Badge badge(QDBusConnection(QStringLiteral("not-connected")));
    badge.setBadgeCount(3); // must neither crash nor throw
    // There is no event to wait for when nothing should arrive, so a fixed wait leaves time for a
    // stray update.
    QTest::qWait(50);
    QVERIFY(listener.updates.isEmpty());
}

QTEST_GUILESS_MAIN(TestBadge)
#include "tst_badge.moc"
