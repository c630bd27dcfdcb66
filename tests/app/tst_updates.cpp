// The notify-only update check against a fake feed, and the one dialog that shows its outcome.
#include "platform/Updater.h"
#include "support/FakeHttpServer.h"
#include "ui/UpdateDialog.h"
#include "ui/ViewRig.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>

// Runs the updater against a queued HTTP answer and reads its outcome from a signal spy, whose
// arguments are the result and whether the user asked for the check. Checks begun by start() stay
// quiet unless a newer version turns up, while those begun by checkForUpdates() report failures
// and "up to date" as well. The dialog is tested apart from the updater, by handing it outcomes
// directly. The metatype declaration lets a Result be read back out of the spy's QVariant
// arguments.
Q_DECLARE_METATYPE(Updater::Result)

namespace {

const QByteArray feedPath = "/feed.json";

// Member order matters: the updater takes its address from the feed and a pointer to the network
// manager, and the spy attaches to the updater, so each must be built after what it uses.
// Destruction then runs the other way round.
struct FeedRig
{
    FakeHttpServer feed;
    QNetworkAccessManager network;
    Updater updater { feed.url(QString::fromLatin1(feedPath)), QStringLiteral("1.2.0"), &network };
    QSignalSpy checked { &updater, &Updater::checked };

    void serve(const QJsonObject &body)
    {
        feed.enqueue("GET", QString::fromLatin1(feedPath), FakeHttpServer::Answer::json(200, body));
    }
    int requests() const { return int(feed.requests("GET", QString::fromLatin1(feedPath)).size()); }
};

} // namespace

class TestUpdates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the exact, case-sensitive argument counts, at any position in the list. Repeating it
    // still gives one check, and near misses such as a longer word or an added "=1" give none.
    void checkArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("checks");
        QTest::newRow("none") << QStringList { QStringLiteral("zorvel-mail") } << 0;
        QTest::newRow("exact") << QStringList { QStringLiteral("zorvel-mail"), QStringLiteral("--check-updates") } << 1;
        QTest::newRow("twice") << QStringList { QStringLiteral("--check-updates"), QStringLiteral("--check-updates") }
                               << 1;
        QTest::newRow("longer") << QStringList { QStringLiteral("--check-updates-now") } << 0;
        QTest::newRow("with value") << QStringList { QStringLiteral("--check-updates=1") } << 0;
        QTest::newRow("other case") << QStringList { QStringLiteral("--Check-Updates") } << 0;
        QTest::newRow("shorter") << QStringList { QStringLiteral("--check-update") } << 0;
    }
    void checkArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, checks);
        FeedRig rig;
        // Older than the rig's 1.2.0, so even the rows that do make a request must end without a
        // signal.
        rig.serve({ { QStringLiteral("version"), QStringLiteral("1.0.0") } });
        rig.updater.start(arguments);
        // Holds for every row: start() counts as started even when the arguments ask for no check.
        QVERIFY(rig.updater.started());
        QCOMPARE(rig.updater.checksStarted(), checks);
        QTRY_COMPARE(rig.requests(), checks);
        // The request count is reached before the reply has necessarily been handled; without this
        // pause a wrongly emitted signal could arrive after the comparison below.
        QTest::qWait(50);
        QCOMPARE(rig.checked.size(), 0); // a quiet check says nothing when there is nothing new
    }

    void backgroundCheck_reportsOnlyANewerVersion()
    {
        FeedRig rig;
        // Version parts must compare as numbers: 10 is above 2, so 1.10.0 is newer than 1.2.0,
        // though as plain text it would sort before it.
        rig.serve({ { QStringLiteral("version"), QStringLiteral("1.10.0") },
            { QStringLiteral("notes"), QStringLiteral("Faster.") } });
        rig.updater.start({ QStringLiteral("--check-updates") });
        QTRY_COMPARE(rig.checked.size(), 1);
        const auto result = rig.checked.first().at(0).value<Updater::Result>();
        QCOMPARE(result.kind, Updater::Result::Kind::Available);
        QCOMPARE(result.version, QStringLiteral("1.10.0"));
        QCOMPARE(rig.checked.first().at(1).toBool(), false);
    }

    void manualCheck_reportsEveryOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QUrl>("link");
        using K = Updater::Result::Kind;
        QTest::newRow("same version") << 200 << QJsonObject { { "version", "1.2.0" } } << int(K::UpToDate) << QUrl();
        // Also covers a version with fewer parts: 1.3 against 1.2.0 is newer.
        QTest::newRow("newer, https link")
            << 200 << QJsonObject { { "version", "1.3" }, { "url", "https://zorvelmail.app/get" } } << int(K::Available)
            << QUrl(QStringLiteral("https://zorvelmail.app/get"));
        // A link that isn't https costs only the link; the update itself is still reported as
        // available.
        QTest::newRow("newer, http link dropped")
            << 200 << QJsonObject { { "version", "2.0.0" }, { "url", "http://zorvelmail.app/get" } }
            << int(K::Available) << QUrl();
        QTest::newRow("newer, script link dropped")
            << 200 << QJsonObject { { "version", "2.0.0" }, { "url", "javascript:alert(1)" } } << int(K::Available)
            << QUrl();
        // A 200 answer isn't enough: without a version the check counts as failed, not as up to
        // date.
        QTest::newRow("no version") << 200 << QJsonObject { { "notes", "x" } } << int(K::Failed) << QUrl();
        QTest::newRow("server error") << 500 << QJsonObject {} << int(K::Failed) << QUrl();
    }
    void manualCheck_reportsEveryOutcome()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(int, kind);
        QFETCH(QUrl, link);
        FeedRig rig;
        // Queued directly because serve() always answers with status 200.
        rig.feed.enqueue("GET", QString::fromLatin1(feedPath), FakeHttpServer::Answer::json(status, body));
        rig.updater.checkForUpdates();
        QTRY_COMPARE(rig.checked.size(), 1);
        const auto result = rig.checked.first().at(0).value<Updater::Result>();
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.link, link);
        QCOMPARE(rig.checked.first().at(1).toBool(), true);
    }

    void manualCheck_withoutFeed_pointsToPackageManager()
    {
        QNetworkAccessManager network;
        Updater updater(QUrl(), QStringLiteral("1.2.0"), &network);
        QSignalSpy checked(&updater, &Updater::checked);
        updater.start({ QStringLiteral("--check-updates") }); // the quiet check has nothing to say
        QCOMPARE(checked.size(), 0);
        UpdateDialog::checkForUpdates(); // no handler installed: nothing happens
        QCOMPARE(checked.size(), 0);
        UpdateDialog::setCheckHandler([&updater] { updater.checkForUpdates(); }); // as the application does
        UpdateDialog::checkForUpdates(); // the menu command and the About page ask through this
        // The handler holds a reference to the local updater and would outlive it. Clearing it
        // before the next comparison also covers a failing one, which returns from the test early.
        UpdateDialog::setCheckHandler({});
        // Compared without waiting: with no feed there is no request, so the signal is emitted
        // during the call itself.
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.first().at(0).value<Updater::Result>().kind, Updater::Result::Kind::NoFeed);

        UpdateDialog dialog;
        dialog.showResult(UpdateDialog::Outcome::NoFeed, {}, {}, {});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.headline(), QStringLiteral("Updates for Zorvel Mail come from your package manager."));
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("update-open-link"))->isVisible());
    }

    void insecureFeed_isNotRead()
    {
        QNetworkAccessManager network;
        // Must come before the constructor, since the expected warning has to be announced before
        // it is logged; the test also fails if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("feed must be https")));
        Updater updater(QUrl(QStringLiteral("http://updates.example.com/feed.json")), QStringLiteral("1.0"), &network);
        QVERIFY(updater.feed().isEmpty());
    }

    // Feed text is shown as text; the link opens only on a click.
    void dialog_plainTextAndLinkOnClick()
    {
        UpdateDialog dialog;
        QList<QUrl> opened;
        // Records links instead of opening them, so the test can tell when and how often one is
        // opened.
        dialog.setLinkOpener([&](const QUrl &u) { opened.append(u); });
        dialog.showResult(UpdateDialog::Outcome::Available, QStringLiteral("1.3"),
            QStringLiteral("<b>Bold</b> & <a href=\"https://evil.example\">link</a>"),
            QUrl(QStringLiteral("https://zorvelmail.app/get")));
        auto *notes = dialog.findChild<QLabel *>(QStringLiteral("update-notes"));
        // Both checks are needed: text() returns the raw string in any format, and a label left to
        // detect its format would render these tags.
        QCOMPARE(notes->textFormat(), Qt::PlainText);
        QCOMPARE(notes->text(), QStringLiteral("<b>Bold</b> & <a href=\"https://evil.example\">link</a>"));
        QCOMPARE(dialog.headline(), QStringLiteral("Zorvel Mail 1.3 is available."));
        QVERIFY(opened.isEmpty());
        auto *open = dialog.findChild<QPushButton *>(QStringLiteral("update-open-link"));
        QVERIFY(open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl> { QUrl(QStringLiteral("https://zorvelmail.app/get")) });
        QVERIFY(!saveScreenshot(dialog.grab().toImage(), QStringLiteral("update-dialog-light")).isEmpty());

        // Reuses the dialog while its button is visible, so a second result must hide it again.
        // The dialog refuses the http link itself, without relying on the updater having dropped
        // it.
        dialog.showResult(UpdateDialog::Outcome::Available, QStringLiteral("1.4"), {},
            QUrl(QStringLiteral("http://zorvelmail.app/get")));
        QVERIFY(!open->isVisible());
    }
};

ZORVEL_VIEW_TEST_MAIN(TestUpdates)
#include "tst_updates.moc"
