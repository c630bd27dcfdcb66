/*
 * Checks how the store deals with the push relay: the preferences it derives from settings, the
 * registration it sends, how it reacts to relay errors, and what an arriving device token sets
 * off. Each test starts its own rig, so no account, token or request log carries over between
 * rows. State goes in through MailStoreTesting, settled waits for the store's task, and the checks
 * then read both the fake relay's request log and the store's public state. The device token must
 * be set before a registration or settings push sends anything. The fake relay answers these paths
 * with success unless a test has queued another answer first.
 */
#include "AccountRig.h"
#include "support/MailStoreTesting.h"

#include "model/AppId.h"

#include <QTest>

// Lets the data tables carry an optional column, so a row can tell "no value" apart from an empty
// string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString ann = QStringLiteral("ann@example.com");
const QString bob = QStringLiteral("bob@example.com");
const QString token = QStringLiteral("https://push.example.net/up/AbC123");

} // namespace

class TestPush : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relayPrefs_fromSettings_data()
    {
        QTest::addColumn<bool>("inboxTabs");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<bool>("noBadge");
        // The order matters as well as the content, because the test compares whole lists.
        const QStringList all{QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("CATEGORY_UPDATES"), QStringLiteral("CATEGORY_FORUMS"),
                              QStringLiteral("CATEGORY_PROMOTIONS")};
        // With inbox tabs off, the muted forums category is still sent, so muting has no effect
        // here. The badge flag is inverted on its way to the relay: badge true gives noBadge
        // false.
        QTest::newRow("tabs off: all four, muted or not") << false << true << all << false;
        // With tabs on, the muted category drops out and the other three keep their order. Badge
        // false gives noBadge true.
        QTest::newRow("tabs on: forums muted") << true << false
                                               << QStringList{QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("CATEGORY_UPDATES"),
                                                              QStringLiteral("CATEGORY_PROMOTIONS")}
                                               << true;
    }
    void relayPrefs_fromSettings()
    {
        QFETCH(bool, inboxTabs);
        QFETCH(bool, badge);
        QFETCH(QStringList, categories);
        QFETCH(bool, noBadge);
        AccountRig rig;
        rig.start({makeAccount(ann)});
        MailStoreTesting(*rig.store).mutateSettings([&](AppSettings &s) {
            s.inboxTabs = inboxTabs;
            s.badge = badge;
        });
        AccountSettings acc;
        acc.notify = AccountSettings::Notify::important;
        acc.sound = false;
        acc.mutedCategories = {QStringLiteral("CATEGORY_FORUMS")};
        // The labels are deliberately not in sorted order: the later comparison fails if
        // relayPrefs sorts them.
        acc.notifyLabels = {QStringLiteral("Label_7"), QStringLiteral("Label_3")};
        MailStoreTesting(*rig.store).setAccountSettings({{ann, acc}});

        const RelayClient::Prefs p = rig.store->relayPrefs(ann);
        QCOMPARE(p.notify, QStringLiteral("important"));
        QCOMPARE(p.sound, false);
        QCOMPARE(p.categories, categories);
        QCOMPARE(p.labels, acc.notifyLabels);
        QCOMPARE(p.noBadge, noBadge);
        // An account without stored settings still gets a usable answer, not the "important"
        // stored for the other account.
        QCOMPARE(rig.store->relayPrefs(QStringLiteral("unknown@example.com")).notify, QStringLiteral("all")); // defaults
    }

    void registerPush_body_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<std::optional<QString>>("authCode");
        QTest::addColumn<QString>("deviceName");
        QTest::newRow("host name, no code") << QStringLiteral("ann-laptop") << std::optional<QString>() << QStringLiteral("ann-laptop");
        // An empty host name falls back to "Linux", so the relay never gets a blank device name in
        // this case. The waiting code must travel with the registration.
        QTest::newRow("no host name, waiting code") << QString() << std::optional<QString>(QStringLiteral("4/code")) << QStringLiteral("Linux");
    }
    void registerPush_body()
    {
        QFETCH(QString, hostName);
        QFETCH(std::optional<QString>, authCode);
        QFETCH(QString, deviceName);
        AccountRig rig;
        rig.start({makeAccount(ann)});
        rig.signedIn(ann);
        rig.push.name = hostName;
        if (authCode)
            MailStoreTesting(*rig.store).setPendingAuthCodes({{ann, *authCode}});

        // The task has to succeed here too: a missing device token is a normal early state, not an
        // error.
        QVERIFY(settled(rig.store->registerPush(ann)).ok());
        QVERIFY(rig.relay.requests().isEmpty()); // no device token yet: silent no-op

        MailStoreTesting(*rig.store).setDeviceToken(token);
        QVERIFY(settled(rig.store->registerPush(ann)).ok());
        const QList<FakeHttpServer::Request> sent = rig.relay.requests("POST", RelayClient::registerPath);
        // Exactly one request in total, which also shows that the earlier call without a token was
        // not kept and sent later.
        QCOMPARE(sent.size(), 1);
        // Registration identifies the account by the id_token in the body, so no session header
        // goes with it.
        QVERIFY(!sent.first().hasHeader("Authorization"));
        const QJsonObject body = sent.first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("id_token")).toString(), QStringLiteral("id-") + ann);
        QCOMPARE(body.value(QStringLiteral("device_token")).toString(), token);
        QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("linux"));
        QCOMPARE(body.value(QStringLiteral("apns_env")).toString(), QStringLiteral("production"));
        QCOMPARE(body.value(QStringLiteral("topic")).toString(), appId());
        QCOMPARE(body.value(QStringLiteral("device_name")).toString(), deviceName);
        // Without a waiting code the key must be absent, not present with an empty or null value.
        QCOMPARE(body.contains(QStringLiteral("server_auth_code")), authCode.has_value());
        if (authCode)
            QCOMPARE(body.value(QStringLiteral("server_auth_code")).toString(), *authCode);
        // The body carries the same preferences that relayPrefs gives, so the two cannot drift
        // apart.
        QCOMPARE(body.value(QStringLiteral("prefs")).toObject(), rig.store->relayPrefs(ann).toJson());
        // A successful registration uses up the code. If it stayed, the next registration would
        // send it again.
        QVERIFY(rig.store->pendingAuthCodes().isEmpty());
    }

    void registerPush_failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("needsSignIn");
        QTest::addColumn<std::optional<QString>>("message");
        // A 409 marks the account as needing sign-in and shows no message; a 500 does the
        // opposite. The two ways of reporting do not overlap.
        QTest::newRow("409") << 409 << true << std::optional<QString>();
        QTest::newRow("500") << 500 << false << std::optional<QString>(QStringLiteral("Push relay: HTTP 500"));
    }
    void registerPush_failures()
    {
        QFETCH(int, status);
        QFETCH(bool, needsSignIn);
        QFETCH(std::optional<QString>, message);
        AccountRig rig;
        rig.start({makeAccount(ann)});
        rig.signedIn(ann);
        MailStoreTesting(*rig.store).setDeviceToken(token);
        MailStoreTesting(*rig.store).setPendingAuthCodes({{ann, QStringLiteral("4/code")}});
        // The HTML page has no JSON error text, so the message falls back to the status, giving
        // "Push relay: HTTP 500". One answer is queued, so the second registration below gets the
        // relay's normal success.
        rig.relay.enqueue("POST", RelayClient::registerPath,
                          status == 500 ? FakeRelayServer::html(500) : FakeRelayServer::failure(status, QStringLiteral("sign in again")));
        // This has to be set up before the call that logs. It also works as a check, since QTest
        // fails the test if the expected message never comes.
        if (message)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ann@example.com: RelayClient.Failure")));

        // The task itself ends well even though the relay refused; the failure shows in the
        // store's state instead.
        QVERIFY(settled(rig.store->registerPush(ann)).ok());
        QCOMPARE(rig.store->needsSignIn().contains(ann), needsSignIn);
        QCOMPARE(rig.store->errorMessage(), message);
        // The code waits for the next registration, which sends it and drops it.
        QCOMPARE(rig.store->pendingAuthCodes().value(ann), QStringLiteral("4/code"));
        QVERIFY(settled(rig.store->registerPush(ann)).ok());
        QCOMPARE(rig.relay.bodies(RelayClient::registerPath).last().value(QStringLiteral("server_auth_code")).toString(), QStringLiteral("4/code"));
        QVERIFY(rig.store->pendingAuthCodes().isEmpty());
    }

    void pushRelaySettings_answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("registers");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("200") << 200 << 0 << std::optional<QString>();
        // A 404 is answered by registering the device instead, and the user sees no message
        // because that registration succeeds.
        QTest::newRow("404: one registration instead") << 404 << 1 << std::optional<QString>();
        // Unlike in registerPush, a 409 here is shown as an error and does not mark the account as
        // needing sign-in.
        QTest::newRow("409 is shown") << 409 << 0 << std::optional<QString>(QStringLiteral("Push relay: conflict"));
        QTest::newRow("500 is shown") << 500 << 0 << std::optional<QString>(QStringLiteral("Push relay: conflict"));
    }
    void pushRelaySettings_answers()
    {
        QFETCH(int, status);
        QFETCH(int, registers);
        QFETCH(std::optional<QString>, message);
        AccountRig rig;
        rig.start({makeAccount(ann)});
        rig.signedIn(ann);
        QVERIFY(settled(rig.store->pushRelaySettings(ann)).ok());
        QVERIFY(rig.relay.requests().isEmpty()); // no device token yet

        MailStoreTesting(*rig.store).setDeviceToken(token);
        // Success is the fake's normal answer, so the 200 row queues nothing.
        if (status != 200)
            rig.relay.enqueue("POST", RelayClient::settingsPath, FakeRelayServer::failure(status, QStringLiteral("conflict")));
        if (message)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ann@example.com: RelayClient.Failure")));
        QVERIFY(settled(rig.store->pushRelaySettings(ann)).ok());

        const QList<QJsonObject> settings = rig.relay.bodies(RelayClient::settingsPath);
        QCOMPARE(settings.size(), 1);
        // Compares the whole object, so an additional key in the settings body fails the test too.
        QCOMPARE(settings.first(), (QJsonObject{{QStringLiteral("id_token"), QStringLiteral("id-") + ann},
                                               {QStringLiteral("device_token"), token},
                                               {QStringLiteral("prefs"), rig.store->relayPrefs(ann).toJson()}}));
        QCOMPARE(rig.relay.requests("POST", RelayClient::registerPath).size(), registers);
        QCOMPARE(rig.store->errorMessage(), message);
        QVERIFY(rig.store->needsSignIn().isEmpty());
    }

    // A failed registration does not stop the others; the same token again sends nothing.
    void deviceTokenArrived_registersEveryAccountOnce()
    {
        AccountRig rig;
        rig.start({makeAccount(ann), makeAccount(bob, 1)});
        rig.signedIn(ann);
        rig.signedIn(bob);
        MailStoreTesting(*rig.store).setPendingUnregister({QStringLiteral("gone@example.com")});
        rig.own.unlinkAnswer = false; // keeps it pending, so every retry shows as an unlink
        // Just the first registration fails. Accounts register in order, so this answer goes to
        // ann and bob gets the normal success.
        rig.relay.enqueue("POST", RelayClient::registerPath, FakeRelayServer::failure(409, QStringLiteral("stale")));

        QVERIFY(settled(rig.store->deviceTokenArrived(token)).ok());
        QCOMPARE(rig.store->deviceToken(), std::optional<QString>(token));
        const QList<QJsonObject> sent = rig.relay.bodies(RelayClient::registerPath);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value(QStringLiteral("id_token")).toString(), QStringLiteral("id-") + ann);
        QCOMPARE(sent.at(1).value(QStringLiteral("id_token")).toString(), QStringLiteral("id-") + bob);
        // The 409 marks ann alone; bob's success must not clear her mark or add his own.
        QCOMPARE(rig.store->needsSignIn(), QSet<QString>{ann});
        QCOMPARE(rig.own.unlinked, QStringList{QStringLiteral("gone@example.com")});

        // The totals stay at two relay requests and one unlink, so an unchanged token skips the
        // registrations and the pending retry alike.
        QVERIFY(settled(rig.store->deviceTokenArrived(token)).ok());
        QCOMPARE(rig.relay.requests().size(), 2);
        QCOMPARE(rig.own.unlinked.size(), 1);
    }

    void deviceTokenArrived_withoutAccounts_retriesPending()
    {
        AccountRig rig;
        rig.start();
        const QString gone = QStringLiteral("gone@example.com");
        // The removed account still has its sign-in, which the end of this test expects to be
        // dropped.
        rig.signedIn(gone);
        MailStoreTesting(*rig.store).setPendingUnregister({gone});
        QVERIFY(settled(rig.store->deviceTokenArrived(token)).ok());
        QVERIFY(rig.relay.requests("POST", RelayClient::registerPath).isEmpty());
        // The retry does not depend on any account being present. Once the relay accepts it, both
        // the pending entry and the account's refresh token go; a leftover entry would be sent
        // again.
        QCOMPARE(rig.relay.bodies(RelayClient::unregisterPath).size(), 1);
        QVERIFY(rig.store->pendingUnregister().isEmpty());
        QVERIFY(!rig.refreshToken(gone));
    }
};

QTEST_GUILESS_MAIN(TestPush)
#include "tst_push.moc"
