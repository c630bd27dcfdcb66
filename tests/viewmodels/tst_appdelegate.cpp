// The launch sequence's triggers, driven through recording doubles, against a real store.
#include "store/NetworkMonitor.h"
#include "store/PushChannel.h"
#include "store/StoreFixture.h"
#include "store/WakeSource.h"
#include "support/MailStoreTesting.h"
#include "viewmodels/AppDelegate.h"

#include <QGuiApplication>
#include <QTest>

namespace {

const QString ann = QStringLiteral("ann@example.com");

// start() only counts. The other two methods emit the inherited signals on the spot, so a test
// decides when the machine wakes or is unlocked. Q_OBJECT is not needed, as no signals or slots
// are added.
struct RecordingWake : WakeSource
{
    int starts = 0;
    void start() override { ++starts; }
    void wake() { emit woke(); }
    void unlock() { emit sessionUnlocked(); }
};

// Passes on every report as it comes, repeats of the same value included, so any filtering must
// happen on the receiving side.
struct RecordingNetwork : NetworkMonitor
{
    int starts = 0;
    void start() override { ++starts; }
    void report(bool satisfied) { emit pathChanged(satisfied); }
};

// A push channel without a distributor. state() keeps answering Registering, even after fail(), so
// receivers learn of tokens and failures from the signals alone.
struct RecordingPush : PushChannel
{
    int starts = 0;
    MessageHandler handler;
    void start() override { ++starts; }
    State state() const override { return State::Registering; }
    QString deviceToken() const override { return {}; }
    QString deviceName() const override { return {}; }
    // Kept so that a test can see a handler was installed; the double itself does not call it.
    void setMessageHandler(MessageHandler h) override { handler = std::move(h); }
    void arrive(const QString &token) { emit deviceTokenArrived(token); }
    // Announces the new state first and the error text second.
    void fail(const QString &error)
    {
        emit stateChanged(State::Failed);
        emit registrationFailed(error);
    }
};

// A store with one account, the delegate set up with every double, and a count of the refreshes
// the store let through (one lastRefresh change each).
struct DelegateRig : StoreFixture
{
    // The delegate is declared after the store and the doubles, so it is destroyed before the
    // objects it was given.
    std::unique_ptr<MailStore> store;
    RecordingWake wake;
    RecordingNetwork network;
    RecordingPush push;
    int updaterStarts = 0;
    std::unique_ptr<AppDelegate> delegate;
    int refreshes = 0;

    DelegateRig()
    {
        MailAccount a;
        a.email = ann;
        a.name = QStringLiteral("Ann");
        // Written before make(), so that the store finds its one account when it starts.
        cache.writeCacheFile(QList<MailAccount> { a }, QStringLiteral("accounts"));
        store = make();
        delegate = std::make_unique<AppDelegate>(*store);
        delegate->setUpAppServices({ &push, &wake, &network, [this] { ++updaterStarts; } });
        // No context object is given, so the connection lasts as long as the store. The destructor
        // resets the store while the counter still exists.
        QObject::connect(store.get(), &MailStore::lastRefreshChanged, [this] { ++refreshes; });
    }
    ~DelegateRig()
    {
        // The delegate goes first because it works on the store, which is still needed while the
        // refresh tasks wind down.
        delegate.reset();
        QTest::qWait(20); // let the refresh tasks fail against the closed port
        store.reset();
    }

    // Past the store's 10-second throttle.
    void later() { clock.advance(11); }
};

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launch_startsEveryService()
    {
        DelegateRig rig;
        QCOMPARE(rig.push.starts, 1);
        QVERIFY(rig.push.handler);
        QCOMPARE(rig.updaterStarts, 1);
        QCOMPARE(rig.wake.starts, 1);
        QCOMPARE(rig.network.starts, 1);
        const QTimer &timer = rig.delegate->refreshTimer();
        QVERIFY(timer.isActive());
        QVERIFY(!timer.isSingleShot());
        QCOMPARE(timer.interval(), 300 * 1000);
        // Qt's default coarse timer may be off by 5 percent, which is 15 seconds on this interval
        // of 300 seconds.
        QCOMPARE(timer.timerType(), Qt::PreciseTimer);
        QCOMPARE(rig.refreshes, 0); // nothing refreshes at set-up by itself
        // The same closure is handed over again, so a second start of the updater would bring the
        // count to 2.
        rig.delegate->setUpAppServices({ &rig.push, &rig.wake, &rig.network, [&rig] { ++rig.updaterStarts; } });
        QCOMPARE(rig.updaterStarts, 1); // once per process
    }

    void trigger_refreshesEveryAccountUnforced_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("wake") << QStringLiteral("wake") << 1;
        QTest::newRow("unlock") << QStringLiteral("unlock") << 1;
        QTest::newRow("timer tick") << QStringLiteral("timer") << 1;
        QTest::newRow("activation") << QStringLiteral("active") << 1;
        QTest::newRow("to inactive") << QStringLiteral("inactive") << 0;
        QTest::newRow("to hidden") << QStringLiteral("hidden") << 0;
    }
    // Fires the trigger three times: at once, again inside the throttle, and after the clock has
    // moved on. A wake counts 1, 1, 2, while a change to inactive or hidden counts 0 throughout. A
    // forced refresh would already show at the second step.
    void trigger_refreshesEveryAccountUnforced()
    {
        QFETCH(QString, trigger);
        QFETCH(int, refreshes);
        DelegateRig rig;
        // timeout is a private signal of QTimer and can't be emitted from here, so it is invoked
        // by name, which also saves the five-minute wait. The direct connection makes the tick
        // finish before the call returns. A name that no branch knows is treated as "hidden".
        const auto fire = [&] {
            if (trigger == QLatin1String("wake"))
                rig.wake.wake();
            else if (trigger == QLatin1String("unlock"))
                rig.wake.unlock();
            else if (trigger == QLatin1String("timer"))
                QMetaObject::invokeMethod(
                    &const_cast<QTimer &>(rig.delegate->refreshTimer()), "timeout", Qt::DirectConnection);
            else if (trigger == QLatin1String("active"))
                rig.delegate->applicationStateChanged(Qt::ApplicationActive);
            else if (trigger == QLatin1String("inactive"))
                rig.delegate->applicationStateChanged(Qt::ApplicationInactive);
            else
                rig.delegate->applicationStateChanged(Qt::ApplicationHidden);
        };
        // Leaves the active state first, so that the activation is a real change of state. The
        // same is done again before the last round.
        if (trigger == QLatin1String("active"))
            rig.delegate->applicationStateChanged(Qt::ApplicationInactive);
        fire();
        QCOMPARE(rig.refreshes, refreshes);
        fire(); // within the store's throttle: nothing more
        QCOMPARE(rig.refreshes, refreshes);
        rig.later();
        if (trigger == QLatin1String("active"))
            rig.delegate->applicationStateChanged(Qt::ApplicationInactive);
        fire();
        QCOMPARE(rig.refreshes, 2 * refreshes);
    }

    void network_everyUpdateReachesTheStore()
    {
        DelegateRig rig;
        rig.network.report(false);
        QVERIFY(!rig.store->online());
        // A repeated offline report must leave the store offline and start no refresh.
        rig.network.report(false);
        QVERIFY(!rig.store->online());
        QCOMPARE(rig.refreshes, 0);
        rig.wake.wake(); // an unforced refresh first, so the one below must be forced to run
        QCOMPARE(rig.refreshes, 1);
        // The rig's clock has not moved since the wake, so the throttle would still hold back an
        // unforced refresh.
        rig.network.report(true);
        QVERIFY(rig.store->online());
        QCOMPARE(rig.refreshes, 2);
    }

    void push_tokenReachesStoreAndFailureIsLogged()
    {
        DelegateRig rig;
        rig.push.arrive(QStringLiteral("https://push.example.net/up/abc"));
        // Waits, so the token may reach the store later than the signal.
        QTRY_COMPARE(
            rig.store->deviceToken(), std::optional<QString>(QStringLiteral("https://push.example.net/up/abc")));
        // Must be registered before the failure is raised. It swallows the expected warning and
        // also fails the test if exactly this text never arrives.
        QTest::ignoreMessage(QtWarningMsg, "Zorvel Mail: push registration failed: the distributor is not running");
        rig.push.fail(QStringLiteral("the distributor is not running"));
        // A failed registration must leave the token from before in place.
        QCOMPARE(rig.store->deviceToken(), std::optional<QString>(QStringLiteral("https://push.example.net/up/abc")));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestAppDelegate test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appdelegate.moc"
