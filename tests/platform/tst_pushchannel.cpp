/*
 * Tests the UnifiedPush channel against fake distributors on a private D-Bus daemon that is
 * started afresh for each test. The channel and each distributor get a connection of their own, so
 * their messages really cross the bus and arrive only while the event loop runs, which is why
 * results are awaited with the QTRY macros. The last test covers the choice of a host name and
 * needs no bus itself.
 */
#include "support/FakePushDistributor.h"
#include "platform/HostName.h"
#include "support/PrivateDBus.h"
#include "platform/UnifiedPushChannel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString appName = QStringLiteral("app.zorvelmail.PushTest");
// Names the registration: the distributor gets it on registering, and messages that carry another
// one must be dropped.
const QString token = QStringLiteral("4f0c1e2a-token");
} // namespace

class TestPushChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateDBus> m_bus;

private Q_SLOTS:
    // Runs before every test and data row. Without a daemon the row is skipped instead of failed,
    // and that includes the host name rows.
    void init()
    {
        m_bus = std::make_unique<PrivateDBus>();
        if (!m_bus->isRunning())
            QSKIP("dbus-daemon is not available");
    }
    void cleanup() { m_bus.reset(); }

    void start_endpointArrivesAsDeviceToken_data()
    {
        QTest::addColumn<bool>("firstRevision");
        QTest::newRow("distributor with description") << false;
        QTest::newRow("first-revision distributor") << true;
    }
    void start_endpointArrivesAsDeviceToken()
    {
        QFETCH(bool, firstRevision);
        FakePushDistributor distributor(m_bus->connect());
        distributor.firstRevision = firstRevision;
        // Published before start(), so the channel finds a distributor at once.
        QVERIFY(distributor.publish());

        UnifiedPushChannel channel(m_bus->connect(), appName, token);
        QSignalSpy arrived(&channel, &PushChannel::deviceTokenArrived);
        channel.start();
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().first().toString(), distributor.endpoint);
        QCOMPARE(channel.deviceToken(), distributor.endpoint);
        QCOMPARE(channel.state(), PushChannel::State::Registered);
        QCOMPARE(channel.distributor(), QStringLiteral("org.unifiedpush.Distributor.fake"));

        QCOMPARE(distributor.registrations.size(), 1);
        const auto &r = distributor.registrations.first();
        QCOMPARE(r.serviceName, appName);
        QCOMPARE(r.token, token);
        // The register call has to fit the distributor: two arguments for the first revision,
        // three for one that also takes a description.
        QCOMPARE(r.argumentCount, firstRevision ? 2 : 3);

        // The same endpoint again is no new token; a changed one is.
        distributor.announceEndpoint(distributor.endpoint);
        // D-Bus keeps the order of messages from one sender. If the repeated endpoint had counted,
        // this address would be the third arrival and not the second.
        distributor.announceEndpoint(QStringLiteral("https://push.example.net/up/new"));
        QTRY_COMPARE(arrived.size(), 2);
        QCOMPARE(arrived.last().first().toString(), QStringLiteral("https://push.example.net/up/new"));
    }

    void message_reachesHandlerOnlyFromTheDistributor()
    {
        FakePushDistributor distributor(m_bus->connect());
        QVERIFY(distributor.publish());
        UnifiedPushChannel channel(m_bus->connect(), appName, token);
        QList<QJsonObject> received;
        channel.setMessageHandler([&](const QJsonObject &payload) { received.append(payload); });
        channel.start();
        // Wait for the registration first, so that the messages below are judged by sender and
        // token and not lost for coming too early.
        QTRY_COMPARE(channel.state(), PushChannel::State::Registered);

        // Another peer on the bus that knows the token is not the distributor.
        FakePushDistributor impostor(m_bus->connect(), QStringLiteral("org.example.Impostor"));
        // Filled in by hand, since nobody registers with this peer. Service name and token are
        // right, so only the sender gives it away.
        impostor.registrations.append({appName, token, {}, 3});
        impostor.announceEndpoint(QStringLiteral("https://evil.example/up"));
        impostor.deliver(R"({"account":"x@example.com","thread":"t0","msg":"m0"})");

        // The two bad messages go out ahead of the good one; by the time that one arrives, they
        // have already been handled.
        distributor.deliver("not json");
        distributor.deliver(R"({"account":"a@example.com","thread":"t0","msg":"m0"})", QStringLiteral("other-token"));
        distributor.deliver(R"({"account":"ann@example.com","thread":"18f2a","msg":"18f2b"})");
        QTRY_COMPARE(received.size(), 1);
        QTest::qWait(50); // anything misrouted would have arrived by now
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().value(QStringLiteral("account")).toString(), QStringLiteral("ann@example.com"));
        QCOMPARE(received.first().value(QStringLiteral("thread")).toString(), QStringLiteral("18f2a"));
        QCOMPARE(received.first().value(QStringLiteral("msg")).toString(), QStringLiteral("18f2b"));
        // The endpoint announced by the impostor must not have replaced the real one.
        QCOMPARE(channel.deviceToken(), distributor.endpoint);
    }

    void start_withoutDistributor_reportsNoPushService_untilOneAppears()
    {
        UnifiedPushChannel channel(m_bus->connect(), appName, token);
        QSignalSpy arrived(&channel, &PushChannel::deviceTokenArrived);
        channel.start();
        // Compared without waiting: the state has to be set by the time start() returns.
        QCOMPARE(channel.state(), PushChannel::State::NoPushService);
        QVERIFY(channel.deviceToken().isEmpty());

        FakePushDistributor distributor(m_bus->connect(), QStringLiteral("org.unifiedpush.Distributor.late"));
        // Appears after start(), and start() is not called again, so the channel itself has to
        // notice the new name on the bus.
        QVERIFY(distributor.publish());
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(channel.state(), PushChannel::State::Registered);
        QCOMPARE(channel.distributor(), QStringLiteral("org.unifiedpush.Distributor.late"));
    }

    void start_refusedRegistration_fails()
    {
        FakePushDistributor distributor(m_bus->connect());
        // Set before the channel starts, because the refusal is the answer to its first
        // registration.
        distributor.refuseWith = QStringLiteral("too many registrations");
        QVERIFY(distributor.publish());
        UnifiedPushChannel channel(m_bus->connect(), appName, token);
        channel.start();
        QTRY_COMPARE(channel.state(), PushChannel::State::Failed);
        QVERIFY(channel.deviceToken().isEmpty());
    }

    void hostName_choose_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pretty name wins") << "Ann’s Laptop" << "ann-x1" << "Ann’s Laptop";
        // A name of nothing but spaces counts as empty.
        QTest::newRow("machine name next") << "  " << "ann-x1" << "ann-x1";
        // "localhost" would not tell one machine from another, so the fixed fallback is used, as
        // when both names are empty.
        QTest::newRow("localhost names nothing") << "" << "localhost" << "Linux";
        QTest::newRow("nothing at all") << "" << "" << "Linux";
    }
    void hostName_choose()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, machine);
        QFETCH(QString, expected);
        QCOMPARE(HostName::choose(pretty, machine), expected);
    }
};

QTEST_MAIN(TestPushChannel)
#include "tst_pushchannel.moc"
