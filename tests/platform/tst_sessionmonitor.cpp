// Wake and unlock signals of logind and the screen savers, sent on private buses.
#include "platform/NetworkReachability.h"
#include "platform/SessionMonitor.h"
#include "support/PrivateDBus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Copies of a QDBusConnection share one connection, so the signal leaves under the bus name of the
// connection passed in.
void sendSignal(QDBusConnection bus, const QString &path, const QString &interface, const QString &name, bool value)
{
    QDBusMessage m = QDBusMessage::createSignal(path, interface, name);
    m << value;
    bus.send(m);
}

// FakeLogind returns this path and the test then signals from it. Both have to agree, or the
// monitor would listen to another session.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// logind's manager as far as the monitor asks it: the session of a process.
class FakeLogind : public QDBusVirtualObject
{
public:
    // Each process ID asked for, in order, so a test can check both the value and the number of
    // calls.
    QList<uint> askedPids;

    QString introspect(const QString &) const override { return {}; }
    // Returning false tells Qt that the call was not handled, and Qt then answers with an error.
    // For the one known method the reply is sent here by hand, so true is returned to prevent a
    // second answer.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("GetSessionByPID"))
            return false;
        askedPids.append(message.arguments().value(0).toUInt());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
        return true;
    }
};

// The interface argument travels in the message body; the signal itself always belongs to the
// standard Properties interface.
void sendLockedHint(QDBusConnection bus, const QString &path, const QString &interface, bool locked)
{
    QDBusMessage m = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries three values: the interface, the changed properties and the names
    // of invalidated ones. The last list is empty but has to be there for the signature to match.
    m << interface << QVariantMap { { QStringLiteral("LockedHint"), locked } } << QStringList();
    bus.send(m);
}

} // namespace

class TestSessionMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "system" picks the bus that the signal is sent on; "woke" and "unlocked" are how often each
    // signal of the monitor should fire.
    void wakeAndUnlock_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("woke");
        QTest::addColumn<int>("unlocked");
        const QString login = QStringLiteral("org.freedesktop.login1.Manager");
        // logind sends PrepareForSleep twice, with true before sleeping and false after resuming,
        // so only false is a wake.
        QTest::newRow("resumed") << true << QStringLiteral("/org/freedesktop/login1") << login
                                 << QStringLiteral("PrepareForSleep") << false << 1 << 0;
        QTest::newRow("going to sleep") << true << QStringLiteral("/org/freedesktop/login1") << login
                                        << QStringLiteral("PrepareForSleep") << true << 0 << 0;
        // ActiveChanged tells whether the screen saver is on, so false stands for the unlock.
        QTest::newRow("freedesktop unlock")
            << false << QStringLiteral("/org/freedesktop/ScreenSaver") << QStringLiteral("org.freedesktop.ScreenSaver")
            << QStringLiteral("ActiveChanged") << false << 0 << 1;
        // The same interface as in the row above, but on a shorter path; the monitor has to hear
        // both.
        QTest::newRow("KDE path unlock") << false << QStringLiteral("/ScreenSaver")
                                         << QStringLiteral("org.freedesktop.ScreenSaver")
                                         << QStringLiteral("ActiveChanged") << false << 0 << 1;
        QTest::newRow("GNOME unlock") << false << QStringLiteral("/org/gnome/ScreenSaver")
                                      << QStringLiteral("org.gnome.ScreenSaver") << QStringLiteral("ActiveChanged")
                                      << false << 0 << 1;
        QTest::newRow("GNOME lock") << false << QStringLiteral("/org/gnome/ScreenSaver")
                                    << QStringLiteral("org.gnome.ScreenSaver") << QStringLiteral("ActiveChanged")
                                    << true << 0 << 0;
    }
    void wakeAndUnlock()
    {
        QFETCH(bool, system);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(bool, value);
        QFETCH(int, woke);
        QFETCH(int, unlocked);
        PrivateDBus systemBus;
        PrivateDBus sessionBus;
        QVERIFY(systemBus.isRunning() && sessionBus.isRunning());
        QDBusConnection logind = systemBus.connect();
        // The signals are later sent from this same connection, so they come from the owner of the
        // logind name.
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        QDBusConnection desktop = sessionBus.connect();

        // The monitor gets connections of its own, so the signals have to pass through the bus
        // daemon as they would on a desktop.
        SessionMonitor monitor(systemBus.connect(), sessionBus.connect());
        QSignalSpy wokeSpy(&monitor, &WakeSource::woke);
        QSignalSpy unlockedSpy(&monitor, &WakeSource::sessionUnlocked);
        monitor.start();
        sendSignal(system ? logind : desktop, path, interface, name, value);
        // A fixed wait, because some rows expect zero: QTRY_COMPARE would accept that at once,
        // before an unwanted signal could arrive.
        QTest::qWait(200);
        QCOMPARE(wokeSpy.size(), woke);
        QCOMPARE(unlockedSpy.size(), unlocked);
    }

    // The session this process runs in, found through logind, unlocks when its LockedHint turns false.
    void logindSession_lockedHint()
    {
        PrivateDBus systemBus;
        PrivateDBus sessionBus;
        QDBusConnection logind = systemBus.connect();
        FakeLogind manager;
        // Both the object and the name are in place before the monitor starts, as it asks for its
        // session right away.
        QVERIFY(logind.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager));
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        SessionMonitor monitor(systemBus.connect(), sessionBus.connect());
        QSignalSpy unlocked(&monitor, &WakeSource::sessionUnlocked);
        monitor.start();
        // Compares the whole list, so the monitor must ask exactly once and for its own process.
        QTRY_COMPARE(manager.askedPids, QList<uint> { uint(QCoreApplication::applicationPid()) });
        QTest::qWait(100); // the subscription follows the answer

        const QString session = QStringLiteral("org.freedesktop.login1.Session");
        // Three signals that must not count as an unlock: the right session being locked, a
        // foreign session, and the right path with the wrong interface.
        sendLockedHint(logind, sessionPath, session, true);
        sendLockedHint(
            logind, QStringLiteral("/org/freedesktop/login1/session/_99"), session, false); // another session
        sendLockedHint(logind, sessionPath, QStringLiteral("org.freedesktop.login1.User"), false);
        QTest::qWait(200);
        QCOMPARE(unlocked.size(), 0);
        // Differs from the ignored signals in one point each, which shows that it is path,
        // interface and value together that decide.
        sendLockedHint(logind, sessionPath, session, false);
        QTRY_COMPARE(unlocked.size(), 1);
    }

    // Only a machine that says it is disconnected is offline.
    void reachability_data()
    {
        QTest::addColumn<QNetworkInformation::Reachability>("reachability");
        QTest::addColumn<bool>("online");
        // Unknown counts as online, so a system that cannot tell its state does not block the
        // network.
        QTest::newRow("unknown") << QNetworkInformation::Reachability::Unknown << true;
        QTest::newRow("disconnected") << QNetworkInformation::Reachability::Disconnected << false;
        QTest::newRow("local") << QNetworkInformation::Reachability::Local << true;
        QTest::newRow("site") << QNetworkInformation::Reachability::Site << true;
        QTest::newRow("online") << QNetworkInformation::Reachability::Online << true;
    }
    void reachability()
    {
        QFETCH(QNetworkInformation::Reachability, reachability);
        QFETCH(bool, online);
        // Called on the class with a plain value, so the rule is checked without any network
        // backend.
        QCOMPARE(NetworkReachability::isSatisfied(reachability), online);
    }

    // The backend loads on the next turn of the loop, so the window that starts the monitor
    // paints first; the state still comes once.
    void reachability_firstReportAfterATurn()
    {
        NetworkReachability monitor;
        QSignalSpy reports(&monitor, &NetworkMonitor::pathChanged);
        monitor.start();
        // No event loop has run since start(), so a report at this point would mean that the work
        // was done inside the call.
        QCOMPARE(reports.count(), 0);
        // At least one, not exactly one, since the real network of the machine may change and
        // bring further reports.
        QTRY_VERIFY(reports.count() >= 1);
    }
};

// A core application is enough: D-Bus and the timers need an event loop but no display.
QTEST_GUILESS_MAIN(TestSessionMonitor)
#include "tst_sessionmonitor.moc"
