// Push messages through to desktop notifications and back, against a fake notification server on
// a private bus and a real store over the fake Gmail host.
#include "platform/Notifier.h"
#include "platform/UnifiedPushChannel.h"
#include "support/FakeNotificationServer.h"
#include "support/FakePushDistributor.h"
#include "support/PrivateDBus.h"
#include "ui/ViewRig.h"
#include "viewmodels/AppDelegate.h"
#include "viewmodels/PushDelegate.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// The store, the push handling and the notifier, connected as the application connects them.
struct PushRig : ViewRig
{
    // Members are destroyed in reverse order, so the bus, declared first, outlives the server,
    // notifier and push objects that work over it.
    PrivateDBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<PushDelegate> push;
    QList<QPair<QJsonObject, QString>> clicks;

    // The default capabilities leave out "body-markup", so tests that don't pass their own list
    // get message bodies unescaped. The fake server is published before the notifier is built, so
    // a notification service is already on the bus when the notifier starts.
    explicit PushRig(const QStringList &capabilities = { QStringLiteral("actions"), QStringLiteral("body") })
    {
        server = std::make_unique<FakeNotificationServer>(bus.connect());
        server->capabilities = capabilities;
        server->publish();
        notifier = std::make_unique<Notifier>(
            bus.connect(), QStringLiteral("Zorvel Mail"), QStringLiteral("app.zorvelmail.Zorvelmail"));
        push = std::make_unique<PushDelegate>(*store);
        // The notifier is the context object, so Qt drops this connection when either end is
        // destroyed and the lambda can't call a dead notifier.
        QObject::connect(push.get(), &PushDelegate::showNotice, notifier.get(),
            [this](const PushDelegate::Notice &n) { notifier->show(n.summary, n.body, n.sound, n.payload); });
        // The payload handed to show() comes back here on a click. It is recorded with its
        // activation token before being passed on, so a test can check both what the notifier
        // reported and what the store did with it.
        QObject::connect(notifier.get(), &Notifier::activated, notifier.get(),
            [this](const QJsonObject &payload, const QString &token) {
                clicks.append({ payload, token });
                push->openNotification(payload);
            });
    }
    // Taken down from the sender of notices to their receiver: push goes first, while the notifier
    // it feeds and the base class's store it refers to still exist.
    ~PushRig()
    {
        push.reset();
        notifier.reset();
        server.reset();
    }

    // Counts the inbox listings the fake Gmail host has received so far, recognised by their query
    // string. Zero means no reload was asked for; tests that expect one check for at least one,
    // since the exact number doesn't matter to them.
    int inboxFetches() const
    {
        int n = 0;
        for (const auto &r : gmail.requests())
            n += r.target.contains("labelIds=INBOX") ? 1 : 0;
        return n;
    }
};

// The quotes in the link are escaped twice, once for C++ and once for JSON, so the decoded body
// holds a plain href="...". Title and body both carry an ampersand and a tag, to show that the two
// are treated differently.
const QByteArray markupPayload
    = "{\"account\":\"ann@example.com\",\"thread\":\"t1\",\"msg\":\"m1\",\"aps\":{\"alert\":{\"title\":\"Q&A "
      "<b>today</b>\",\"body\":\"Tom & Jerry <a href=\\\"https://evil.example\\\">win</a>\"}}}";

// Malformed JSON gives an empty object rather than an error, so a typo in a test's literal looks
// like a message without an account.
QJsonObject payload(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Each test builds its own PushRig, so no posted notification or selection carries over to the
// next. Bus traffic is asynchronous: expected results are polled for with QTRY macros, while
// "nothing happened" is checked after a fixed wait.
class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrival_showsTextSafely_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QString raw = QStringLiteral("Tom & Jerry <a href=\"https://evil.example\">win</a>");
        QTest::newRow("plain-text server") << QStringList { QStringLiteral("body") } << raw;
        // With "body-markup" the server would parse tags, so & becomes &amp; and < and > become
        // &lt; and &gt;. The double quotes stay as they are, being harmless outside a tag.
        QTest::newRow("markup server") << QStringList { QStringLiteral("body"), QStringLiteral("body-markup") }
                                       << QStringLiteral(
                                              "Tom &amp; Jerry &lt;a href=\"https://evil.example\"&gt;win&lt;/a&gt;");
    }
    void arrival_showsTextSafely()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        PushRig rig(capabilities);
        rig.push->handleRemoteNotification(payload(markupPayload));
        QTRY_COMPARE(rig.server->shown.size(), 1);
        const auto n = rig.server->shown.first();
        QCOMPARE(n.summary, QStringLiteral("Q&A <b>today</b>")); // servers show the summary as plain text: sent unescaped
        QCOMPARE(n.body, body);
        // "default" is the action key the desktop notification standard uses for a click on the
        // notification itself. value(0) gives an empty string if no actions were sent, so the
        // comparison fails instead of crashing.
        QCOMPARE(n.actions.value(0), QStringLiteral("default"));
        QCOMPARE(
            n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.zorvelmail.Zorvelmail"));
        QVERIFY(!n.hints.contains(QStringLiteral("suppress-sound")));
        QTRY_VERIFY(rig.inboxFetches() >= 1); // the foreground path reloads the account's inbox
    }

    void arrival_payloadShapes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        // The alert may be a bare string, as here, or an object with title and body, as in
        // markupPayload. A bare string becomes the body under the summary "New mail"; with no
        // alert at all the account's address is the body.
        QTest::newRow("string alert") << QByteArray("{\"account\":\"ann@example.com\",\"aps\":{\"alert\":\"Lunch?\"}}")
                                      << true << QStringLiteral("New mail") << QStringLiteral("Lunch?");
        QTest::newRow("no alert") << QByteArray("{\"account\":\"ann@example.com\",\"thread\":\"t1\"}") << true
                                  << QStringLiteral("New mail") << QStringLiteral("ann@example.com");
        QTest::newRow("account not ours") << QByteArray("{\"account\":\"eve@example.com\",\"aps\":{\"alert\":\"x\"}}")
                                          << false << QString() << QString();
        QTest::newRow("account missing") << QByteArray("{\"thread\":\"t1\",\"aps\":{\"alert\":\"x\"}}") << false
                                         << QString() << QString();
        QTest::newRow("account not a string")
            << QByteArray("{\"account\":7,\"aps\":{\"alert\":\"x\"}}") << false << QString() << QString();
    }
    void arrival_payloadShapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, shown);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        PushRig rig;
        rig.push->handleRemoteNotification(payload(json));
        if (shown) {
            QTRY_COMPARE(rig.server->shown.size(), 1);
            QCOMPARE(rig.server->shown.first().summary, summary);
            QCOMPARE(rig.server->shown.first().body, body);
            QTRY_VERIFY(rig.inboxFetches() >= 1);
        } else {
            // A dropped message sends no signal to wait for, so give a wrong notification or fetch
            // time to arrive before checking that there is none.
            QTest::qWait(100);
            QCOMPARE(rig.server->shown.size(), 0);
            QCOMPARE(rig.inboxFetches(), 0);
        }
    }

    void arrival_soundOffAccount_asksForSilence()
    {
        PushRig rig;
        rig.store->updateAccountSettings(ViewRig::ann, [](AccountSettings &s) { s.sound = false; });
        rig.push->handleRemoteNotification(payload("{\"account\":\"ann@example.com\",\"aps\":{\"alert\":\"x\"}}"));
        QTRY_COMPARE(rig.server->shown.size(), 1);
        // A missing hint reads as false, so this fails both when the hint is absent and when it is
        // off.
        QCOMPARE(rig.server->shown.first().hints.value(QStringLiteral("suppress-sound")).toBool(), true);
    }

    // A click on our notification opens the conversation (with the server's activation token);
    // signals about another client's ids, or closed ones, are ignored.
    void click_opensOnlyOurNotification()
    {
        PushRig rig;
        const ThreadSummary row = rig.thread({ QStringLiteral("INBOX") });
        const QJsonObject p { { QStringLiteral("account"), ViewRig::ann }, { QStringLiteral("thread"), row.threadID },
            { QStringLiteral("msg"), 42 } };
        rig.push->handleRemoteNotification(p);
        // The server picks the id and returns it in its reply, so it is known only some time after
        // the message was handled.
        QTRY_COMPARE(rig.notifier->postedIds().size(), 1);
        const uint ours = rig.notifier->postedIds().first();

        // Notification signals can reach every listening client, so the notifier has to compare
        // ids. Only one notification was posted here, so ours + 100 can't be its own.
        rig.server->invoke(ours + 100); // another client's notification
        rig.server->invoke(ours, QStringLiteral("reply")); // not the default action
        QTest::qWait(100);
        QVERIFY(rig.clicks.isEmpty());

        // The token arrives as a separate signal ahead of the click, so the notifier must hold it
        // until the action for the same id comes in.
        rig.server->activationToken(ours, QStringLiteral("token-1"));
        rig.server->invoke(ours);
        QTRY_COMPARE(rig.clicks.size(), 1);
        QCOMPARE(rig.clicks.first().second, QStringLiteral("token-1"));
        QTRY_COMPARE(rig.store->selectedThread(),
            std::optional<QString>(ViewRig::ann + u'/' + row.threadID)); // "msg" not a string: the conversation
        QCOMPARE(rig.store->selectedMailbox(), std::optional<Mailbox>(Mailbox::unified()));

        rig.server->close(ours);
        QTRY_VERIFY(rig.notifier->postedIds().isEmpty());
        // The same id that worked above now belongs to a closed notification, so the click count
        // must stay at one.
        rig.server->invoke(ours);
        QTest::qWait(100);
        QCOMPARE(rig.clicks.size(), 1);
    }

    // An empty thread and a missing one are treated alike. Opening a conversation selects the
    // unified mailbox, as the click test shows, so a mailbox still unset means nothing was opened.
    void click_withoutThread_opensNothing()
    {
        PushRig rig;
        rig.push->openNotification(payload("{\"account\":\"ann@example.com\",\"thread\":\"\"}"));
        rig.push->openNotification(payload("{\"account\":\"ann@example.com\"}"));
        QTest::qWait(50);
        QVERIFY(!rig.store->selectedMailbox());
    }

    void registrationFailure_logsTheServicesOwnError_data()
    {
        QTest::addColumn<QString>("refuseWith");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("logged");
        // Each row fills just one of refuseWith and errorName, to cover a refusal given as a
        // reason and one given as a D-Bus error. In the second the error text starts with the
        // connector token, which the log line must show as "(token)".
        QTest::newRow("refused with a reason") << "too many registrations" << QString() << "too many registrations";
        QTest::newRow("D-Bus error naming the token") << QString() << "org.freedesktop.DBus.Error.AccessDenied"
                                     << "org.unifiedpush.Distributor.fake answered (token) is not allowed for this user";
    }
    // The launch registers with the desktop's push distributor, which fails: one line with its error.
    void registrationFailure_logsTheServicesOwnError()
    {
        QFETCH(QString, refuseWith);
        QFETCH(QString, errorName);
        QFETCH(QString, logged);
        PushRig rig;
        FakePushDistributor distributor(rig.bus.connect());
        distributor.refuseWith = refuseWith;
        distributor.errorName = errorName;
        const QString connectorToken = QStringLiteral("4f0c1e2a-connector-token");
        distributor.errorMessage = connectorToken + QStringLiteral(" is not allowed for this user");
        QVERIFY(distributor.publish());
        UnifiedPushChannel channel(rig.bus.connect(), QStringLiteral("app.zorvelmail.PushTest"), connectorToken);
        // Both message rules must be in place before the delegate starts registering. This one
        // fails the test on a warning containing the token; the next expects the exact log line
        // and fails the test if it never comes.
        QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(connectorToken)));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Zorvel Mail: push registration failed: ") + logged));
        AppDelegate delegate(*rig.store);
        delegate.setUpAppServices({ &channel, nullptr, nullptr, {} });
        QTRY_COMPARE(channel.state(), PushChannel::State::Failed);
        // One registration after the failure shows that the channel did not try again on its own.
        QCOMPARE(distributor.registrations.size(), 1);
        QTest::qWait(50); // a second line would have come by now
        QCOMPARE(rig.store->deviceToken(), std::nullopt);
    }
};

ZORVEL_VIEW_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
