#include "model/AppId.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/QtKeychainBackend.h"
#include "kit/TaskHelpers.h"

#include <QTest>
#include <QThread>
#include <QUuid>

class KeychainTest : public QObject
{
    Q_OBJECT

private:
    // Write, read, overwrite in place, delete, and the not-found cases, on any backend.
    void roundTrip(KeychainBackend &backend, const QString &service)
    {
        const QString ada = QStringLiteral("ada-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
        const QString bob = QStringLiteral("bob-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));

        auto read = [&](const QString &account) {
            const auto s = settled(backend.read(service, account));
            if (!s.ok())
                qWarning().noquote() << s.errorText();
            return s.value.value_or(QStringLiteral("<failed>"));
        };
        QCOMPARE(read(ada), std::optional<QString>());
        QVERIFY(settled(backend.write(QStringLiteral("first"), service, ada)).ok());
        QVERIFY(settled(backend.write(QStringLiteral("1//tok+en/é"), service, bob)).ok());
        QCOMPARE(read(ada), QStringLiteral("first"));
        QVERIFY(settled(backend.write(QStringLiteral("second"), service, ada)).ok());
        QCOMPARE(read(ada), QStringLiteral("second"));
        QCOMPARE(read(bob), QStringLiteral("1//tok+en/é"));
        QVERIFY(settled(backend.write(QString(), service, ada)).ok());
        QCOMPARE(read(ada), QString(""));
        QVERIFY(settled(backend.remove(service, ada)).ok());
        QCOMPARE(read(ada), std::optional<QString>());
        QVERIFY(settled(backend.remove(service, ada)).ok()); // missing: no failure
        QCOMPARE(read(bob), QStringLiteral("1//tok+en/é"));
        QVERIFY(settled(backend.remove(service, bob)).ok());
    }

private slots:
    void serviceNames()
    {
        QCOMPARE(Keychain::googleService(), appId() + ".google");
        QCOMPARE(Keychain::masterService(), appId() + ".master");
    }

    void memoryBackend_roundTrip() { MemoryKeychainBackend backend; roundTrip(backend, Keychain::googleService()); }

    void lockedKeyring_failsEveryCall_andWritesAreReported()
    {
        auto backend = std::make_shared<MemoryKeychainBackend>();
        backend->setLocked(true);
        Keychain::installBackend(backend);
        QVERIFY(settled(Keychain::read(Keychain::googleService(), "a")).errorAs<Keychain::Unavailable>());
        QVERIFY(settled(Keychain::write("x", Keychain::googleService(), "a")).errorAs<Keychain::Unavailable>());
        QVERIFY(settled(Keychain::remove(Keychain::googleService(), "a")).errorAs<Keychain::Unavailable>());
        QCOMPARE(backend->reads + backend->writes + backend->removals, 3);
    }

    void secretService_roundTrip()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("No D-Bus session bus: run inside dbus-run-session with an unlocked gnome-keyring (scripts/test.sh does)");
        QtKeychainBackend backend;
        // A private service name so a developer's real items are never touched.
        roundTrip(backend, appId() + QStringLiteral(".test-") + QUuid::createUuid().toString(QUuid::Id128));
    }

    // The secret service's round trips do not wait for the caller's thread: a read asked for just
    // before that thread is busy (the window being made at start) is done when it is free again.
    // An item nobody wrote: the keyring stays as it was for the tests beside this one.
    void secretService_answersWhileTheCallerIsBusy()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("No D-Bus session bus: run inside dbus-run-session with an unlocked gnome-keyring (scripts/test.sh does)");
        QtKeychainBackend backend;
        const QString service = appId() + QStringLiteral(".test-") + QUuid::createUuid().toString(QUuid::Id128);
        auto read = settle(backend.read(service, QStringLiteral("own")));
        QThread::msleep(2000); // busy, handling no events
        for (int turn = 0; turn < 3 && !read.isReady(); ++turn)
            QCoreApplication::processEvents();
        QVERIFY2(read.isReady(), "the read still needed the caller's event loop");
        const auto got = QCoro::waitFor(read);
        QVERIFY(got.ok() && got.value);
        QVERIFY(!got.value->has_value());
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
