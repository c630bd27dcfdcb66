// The accounts sheet over a real store: adding an account through the browser sign-in against the
// fake Google endpoints, signing in again beside a running add, removing after the confirmation,
// the link-failure alert, the push footer, and grabs in both looks.
#include "gmail/AuthService.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "gmail/NetworkAccessManager.h"
#include "kit/DialogText.h"
#include "kit/TaskHelpers.h"
#include "kit/Screenshot.h"
#include "model/CacheFolder.h"
#include "model/SystemLabels.h"
#include "platform/GoogleSignIn.h"
#include "settings/AccountRow.h"
#include "settings/AccountRowHeader.h"
#include "settings/AccountsSheet.h"
#include "ui/PushButton.h"
#include "store/MailStore.h"
#include "support/FakeClock.h"
#include "support/FakeGmailHost.h"
#include "support/FakeOAuthServer.h"
#include "support/FakeRelayServer.h"
#include "support/MailStoreTesting.h"
#include "ui/Colors.h"
#include "ui/Palette.h"
#include "ui/ViewRig.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

const QString googleEmail = QStringLiteral("ann.example@gmail.com"); // the fake's claims, lower-cased
const QString noPushFooter = QStringLiteral("Notifications are off. Install a UnifiedPush distributor on this computer to get new mail instantly.");
const QString pushFooter = QStringLiteral("New mail in every account's inbox is pushed to this device.");

MailAccount account(const QString &email, const QString &name, qint64 colorIndex, std::optional<QUrl> photo = std::nullopt)
{
    MailAccount a;
    a.email = email;
    a.name = name;
    a.colorIndex = colorIndex;
    a.photoURL = std::move(photo);
    return a;
}

// A portrait-like photo: a soft gradient with a lighter disc, so a grab shows a real picture.
QByteArray portraitPng()
{
    QImage image(96, 96, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 96);
    g.setColorAt(0, QColor(0x5B, 0x8D, 0xB8));
    g.setColorAt(1, QColor(0x2F, 0x5C, 0x85));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xD4, 0xB8));
    p.drawEllipse(QRectF(30, 18, 36, 38));
    p.drawEllipse(QRectF(14, 62, 68, 60));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real store over fake Google (sign-in and Gmail) and a fake relay that also serves photos, with
// the real browser sign-in whose "browser" GETs the authorization URL when the test says so.
struct SheetRig
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeGmailHost gmail;
    FakeRelayServer relay;
    FakeOAuthServer google;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    NetworkAccessManager network;
    QNetworkAccessManager browser;
    QList<QUrl> opened;
    bool followAtOnce = true;
    bool browserOpens = true; // false: the desktop has no browser to open
    std::unique_ptr<GoogleSignIn> signIn;
    std::unique_ptr<MailStore> store;
    std::unique_ptr<QWidget> window;
    QPointer<AccountsSheet> sheet;

    explicit SheetRig(const QList<MailAccount> &accounts = {})
    {
        gmail.mailbox().addSystemLabels();
        if (!accounts.isEmpty())
            CacheFolder(dir.path()).writeCacheFile(accounts, QStringLiteral("accounts"));
        Endpoints e = Endpoints::defaults();
        e.gmailHost = gmail.host();
        e.authorizeUrl = google.authorizeUrl();
        e.tokenUrl = google.tokenUrl();
        e.serviceUrl = relay.baseUrl();
        e.clientId = QStringLiteral("123-test.apps.googleusercontent.com");
        google.grantedScope = QStringLiteral("openid email ") + GoogleSignInClient::gmailModifyScope + u' ' + GoogleSignInClient::gmailSendScope;
        google.claims.insert(QStringLiteral("picture"), relay.url(FakeRelayServer::avatarPath(QStringLiteral("ann"))).toString());
        relay.logos.insert(QStringLiteral("ann"), portraitPng());

        signIn = std::make_unique<GoogleSignIn>(e);
        signIn->setClock(&clock);
        browser.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        signIn->setBrowserOpener([this](QUrl url) {
            opened.append(url);
            if (browserOpens && followAtOnce)
                follow(url);
            return browserOpens;
        });

        MailStore::Services s;
        s.cacheRoot = dir.path();
        s.clock = &clock;
        s.endpoints = e;
        s.keychain = keychain;
        s.network = &network;
        store = std::make_unique<MailStore>(s);
        store->setSignInClient(signIn.get());
        QObject::connect(signIn.get(), &GoogleSignIn::signInAddressChanged, store.get(), &MailStore::setSignInAddress);
        for (const MailAccount &a : accounts) {
            store->auth().store(AuthService::Tokens{QStringLiteral("token-") + a.email, QStringLiteral("id-") + a.email,
                                                    clock.now().addingSeconds(1e7)},
                                a.email);
        }
    }
    ~SheetRig()
    {
        delete sheet.data();
        window.reset(); // views before the store they read
        store.reset();
        signIn.reset();
    }

    // The browser goes to the authorization URL; the fake sends it back to the loopback listener.
    void follow(const QUrl &url)
    {
        QNetworkReply *reply = browser.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    AccountsSheet &open()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        sheet = new AccountsSheet(*store, window.get());
        sheet->resize(560, 560);
        ::opened(*sheet);
        return *sheet;
    }
};

QMessageBox *waitForBox(const std::function<QMessageBox *()> &box)
{
    if (!QTest::qWaitFor([&] { return box() && box()->isVisible(); }, 5000))
        return nullptr;
    return box();
}

} // namespace

class TestAccountsSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no account: only the add section, Done disabled and the sheet cannot be dismissed. Adding
    // runs the browser sign-in; the button waits, disabled and busy, until the store's flow returns.
    void addAccount_throughGoogleSignIn()
    {
        SheetRig rig;
        rig.followAtOnce = false;
        AccountsSheet &sheet = rig.open();
        QVERIFY(sheet.rows().isEmpty());
        QVERIFY(!sheet.doneButton()->isEnabled());
        QCOMPARE(sheet.footer()->text(), noPushFooter);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(sheet.isVisible());

        QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        QVERIFY(sheet.isAdding());
        QVERIFY(!sheet.addButton()->isEnabled());
        QVERIFY(sheet.addButton()->isBusy());
        QTRY_COMPARE(rig.opened.size(), 1);
        QTest::qWait(50);
        QVERIFY(sheet.isAdding()); // the browser has not come back yet
        QVERIFY(!saveScreenshot(sheet.grab().toImage(), QStringLiteral("accounts-sheet-adding-light")).isEmpty());

        rig.follow(rig.opened.first());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isAdding(), 10000);
        QVERIFY(sheet.addButton()->isEnabled());
        QVERIFY(!sheet.addButton()->isBusy());
        QCOMPARE(rig.store->errorMessage(), std::nullopt);
        QCOMPARE(sheet.rows().size(), 1);
        AccountRow *row = sheet.row(googleEmail);
        QVERIFY(row);
        QCOMPARE(row->header()->name(), QStringLiteral("Ann Example"));
        QCOMPARE(row->header()->color(), QColor::fromRgb(accountColors().at(0)));
        QTRY_VERIFY(row->header()->showsPhoto()); // the profile picture, from the fake server
        QVERIFY(!row->signInAgainButton()->isVisible());
        QCOMPARE(rig.keychain->value(Keychain::googleService(), googleEmail), std::optional<QString>(rig.google.refreshToken));
        QCOMPARE(rig.google.tokenRequests.size(), 1);
        QVERIFY(rig.google.tokenRequests.first().verifierMatched);

        QVERIFY(sheet.doneButton()->isEnabled());
        QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    // Whatever the sign-in's outcome, the sheet only ends its busy state; the store reports.
    void signInWithoutAccount_onlyEndsAdding_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("reported");
        QTest::newRow("declined at Google: silent") << "access_denied" << false;
        QTest::newRow("Google fails: the store's message") << "server_error" << true;
    }
    void signInWithoutAccount_onlyEndsAdding()
    {
        QFETCH(QString, error);
        QFETCH(bool, reported);
        SheetRig rig;
        rig.google.outcome = FakeOAuthServer::Outcome::Error;
        rig.google.error = error;
        AccountsSheet &sheet = rig.open();
        QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        QVERIFY(sheet.isAdding());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isAdding(), 10000);
        QVERIFY(sheet.addButton()->isEnabled());
        QVERIFY(sheet.rows().isEmpty());
        QCOMPARE(rig.store->errorMessage().has_value(), reported);
        QVERIFY(!sheet.linkAlert());
        QVERIFY(sheet.isVisible());
    }

    // No browser could be opened: at once the address to open by hand, as selectable text, and
    // Cancel. Cancel ends the sign-in silently and leaves nothing behind: the loopback listener is
    // closed, nothing was stored, and the next add goes through.
    void addAccount_withoutBrowser_showsAddressAndCancel()
    {
        SheetRig rig;
        rig.browserOpens = false;
        AccountsSheet &sheet = rig.open();
        const auto visible = [&](const QString &name) {
            auto *w = sheet.findChild<QWidget *>(name);
            return w && w->isVisible();
        };
        QVERIFY(!visible(QStringLiteral("add-account-address-box")));
        QVERIFY(!visible(QStringLiteral("add-account-cancel")));

        QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        QTRY_COMPARE(rig.opened.size(), 1);
        QTRY_VERIFY(visible(QStringLiteral("add-account-address-box")));
        auto *field = sheet.findChild<QLineEdit *>(QStringLiteral("add-account-address"));
        QVERIFY(field && field->isVisible() && field->isReadOnly());
        QCOMPARE(QUrl(field->text(), QUrl::StrictMode), rig.opened.first());
        QVERIFY(visible(QStringLiteral("add-account-cancel")));
        QVERIFY(sheet.isAdding());

        const QPalette original = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(testPalette(dark));
            QCoreApplication::processEvents();
            QVERIFY(!saveScreenshot(sheet.grab().toImage(), dark ? QStringLiteral("accounts-sheet-no-browser-dark")
                                                                  : QStringLiteral("accounts-sheet-no-browser-light"))
                         .isEmpty());
        }
        QApplication::setPalette(original);
        QTest::mouseClick(sheet.findChild<QAbstractButton *>(QStringLiteral("add-account-copy-address")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), field->text());
        QCOMPARE(field->selectedText(), field->text());

        QTest::mouseClick(sheet.findChild<QAbstractButton *>(QStringLiteral("add-account-cancel")), Qt::LeftButton);
        QTRY_VERIFY(!sheet.isAdding());
        QVERIFY(sheet.addButton()->isEnabled());
        QVERIFY(!visible(QStringLiteral("add-account-address-box")));
        QVERIFY(!visible(QStringLiteral("add-account-cancel")));
        QCOMPARE(rig.store->errorMessage(), std::nullopt);
        QCOMPARE(rig.store->signInAddress(), QUrl());

        // The page opened by hand now reaches no listener: nothing is exchanged or added.
        const QUrl loopback(QUrlQuery(rig.opened.first()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QVERIFY(loopback.isValid() && loopback.port() > 0);
        QNetworkReply *late = rig.browser.get(QNetworkRequest(loopback));
        QTRY_VERIFY(late->isFinished());
        QCOMPARE(late->error(), QNetworkReply::ConnectionRefusedError);
        delete late;
        rig.follow(rig.opened.first());
        QTest::qWait(100);
        QVERIFY(rig.google.tokenRequests.isEmpty());
        QVERIFY(rig.store->accounts().isEmpty());
        QVERIFY(sheet.rows().isEmpty());

        rig.browserOpens = true;
        QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isAdding(), 10000);
        QCOMPARE(sheet.rows().size(), 1);
        QCOMPARE(rig.google.tokenRequests.size(), 1);
        QVERIFY(!visible(QStringLiteral("add-account-address-box")));
    }

    // The warning row of an account that must sign in again stays usable while an add runs; the
    // platform sign-in ends the first attempt when the second starts, which ends `adding`, and
    // the second renews the account: its name is updated and the warning goes away.
    void signInAgain_besideARunningAdd()
    {
        SheetRig rig({account(googleEmail, QStringLiteral("Ann"), 2), account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"), 1)});
        MailStoreTesting(*rig.store).setNeedsSignIn({googleEmail, QStringLiteral("gone@example.com")});
        rig.followAtOnce = false;
        AccountsSheet &sheet = rig.open();
        QCOMPARE(sheet.rows().size(), 2);
        AccountRow *ann = sheet.row(googleEmail);
        AccountRow *bob = sheet.row(QStringLiteral("bob@example.com"));
        QTRY_VERIFY(ann->signInAgainButton()->isVisible());
        QCOMPARE(ann->signInAgainButton()->text(), QStringLiteral("Sign in again to keep mail and notifications working"));
        QVERIFY(!bob->signInAgainButton()->isVisible());

        QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        QTRY_COMPARE(rig.opened.size(), 1);
        QVERIFY(ann->signInAgainButton()->isEnabled());
        QTest::mouseClick(ann->signInAgainButton(), Qt::LeftButton);
        QTRY_COMPARE(rig.opened.size(), 2);
        QTRY_VERIFY(!sheet.isAdding()); // the first attempt ended, cancelled and silent
        QCOMPARE(rig.store->errorMessage(), std::nullopt);

        rig.follow(rig.opened.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.store->needsSignIn().contains(googleEmail), 10000);
        QTRY_VERIFY(!ann->signInAgainButton()->isVisible());
        QTRY_COMPARE(ann->header()->name(), QStringLiteral("Ann Example"));
        QCOMPARE(ann->header()->color(), QColor::fromRgb(accountColors().at(2))); // the same account, kept
        QCOMPARE(sheet.rows().size(), 2);
        QCOMPARE(rig.google.tokenRequests.size(), 1);
    }

    // Google revoked the grant: the account's refresh fails and it must sign in again. Signing in
    // again from its row loads the account's lists at once and takes away what the failure left.
    void signInAgain_loadsTheAccountAtOnce_data()
    {
        QTest::addColumn<double>("later");
        QTest::newRow("right after the failure") << 0.0;
        QTest::newRow("a minute later") << 60.0;
    }
    void signInAgain_loadsTheAccountAtOnce()
    {
        QFETCH(double, later);
        SheetRig rig({account(googleEmail, QStringLiteral("Ann"), 0)});
        rig.keychain->set(Keychain::googleService(), googleEmail, QStringLiteral("1//revoked"));
        rig.gmail.acceptedTokens = {rig.google.accessToken}; // the cached token is refused
        rig.google.enqueue("POST", QStringLiteral("/token"),
                           FakeHttpServer::Answer::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")}}), 5);
        AccountsSheet &sheet = rig.open();
        AccountRow *ann = sheet.row(googleEmail);
        QVERIFY(settled(rig.store->refreshAll(false), 10000).ok());
        QVERIFY(rig.store->needsSignIn().contains(googleEmail));
        QTRY_VERIFY(ann->signInAgainButton()->isVisible());
        QVERIFY(rig.store->errorMessage().has_value());
        // The account's list requests made with the new grant's token.
        const auto listRequests = [&] {
            int n = 0;
            for (const FakeHttpServer::Request &r : rig.gmail.requests()) {
                if (r.method == "GET" && (r.target.contains("/threads?") || r.target.contains("/messages?"))
                    && r.header("Authorization") == "Bearer " + rig.google.accessToken.toUtf8())
                    ++n;
            }
            return n;
        };
        rig.google.clearScripts(); // the refusals left over must not answer the sign-in's code exchange

        rig.clock.advance(later);
        QTest::mouseClick(ann->signInAgainButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.store->needsSignIn().contains(googleEmail), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(listRequests() > 0, 5000);
        QTRY_VERIFY(!rig.store->errorMessage().has_value());
        QCOMPARE(sheet.rows().size(), 1);
    }

    // "Remove Account" asks first; Cancel removes nothing; Remove has the store unregister and drop
    // the account, and the last removal disables Done again.
    void remove_afterConfirmation()
    {
        const QString bob = QStringLiteral("bob@example.com");
        SheetRig rig({account(ViewRig::ann, QStringLiteral("Ann"), 0), account(bob, QStringLiteral("Bob"), 1)});
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example.net/up/1"));
        AccountsSheet &sheet = rig.open();
        QCOMPARE(sheet.footer()->text(), pushFooter);

        QTest::mouseClick(sheet.row(bob)->removeButton(), Qt::LeftButton);
        QMessageBox *box = waitForBox([&] { return sheet.removalDialog(); });
        QVERIFY(box);
        QCOMPARE(sheet.removing()->email, bob);
        QCOMPARE(shownText(box), QStringLiteral("Remove bob@example.com?\nMail stays in Gmail. This device stops showing and notifying this account."));
        QCOMPARE(box->informativeText(), QStringLiteral("Mail stays in Gmail. This device stops showing and notifying this account."));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!sheet.removalDialog());
        QCOMPARE(sheet.removing(), std::nullopt);
        QVERIFY(rig.store->hasAccount(bob));
        QVERIFY(rig.relay.requests("POST", RelayClient::unregisterPath).isEmpty());

        QTest::mouseClick(sheet.row(bob)->removeButton(), Qt::LeftButton);
        box = waitForBox([&] { return sheet.removalDialog(); });
        QVERIFY(box);
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("remove-account-confirmed")), Qt::LeftButton);
        QTRY_VERIFY(!sheet.removalDialog());
        QCOMPARE(sheet.removing(), std::nullopt);
        QTRY_VERIFY(!sheet.row(bob)); // the section goes once the store dropped the account
        QVERIFY(!rig.store->hasAccount(bob));
        const QList<QJsonObject> unregistered = rig.relay.bodies(RelayClient::unregisterPath);
        QCOMPARE(unregistered.size(), 1);
        QCOMPARE(unregistered.first().value(QStringLiteral("id_token")).toString(), QStringLiteral("id-") + bob);
        QCOMPARE(rig.keychain->value(Keychain::googleService(), bob), std::nullopt);
        QVERIFY(sheet.doneButton()->isEnabled());

        QTest::mouseClick(sheet.row(ViewRig::ann)->removeButton(), Qt::LeftButton);
        box = waitForBox([&] { return sheet.removalDialog(); });
        QVERIFY(box);
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("remove-account-confirmed")), Qt::LeftButton);
        QTRY_VERIFY(sheet.rows().isEmpty());
        QVERIFY(!sheet.doneButton()->isEnabled());
        QVERIFY(sheet.isVisible());
    }

    // The alert follows the store's link error alone, also one set before the sheet opened, and
    // OK clears it in the store.
    void linkError_alertUntilOK()
    {
        SheetRig rig({account(ViewRig::ann, QStringLiteral("Ann"), 0)});
        const QString refused = QStringLiteral("This Gmail account is linked to another Zorvel Mail account.");
        rig.store->setLinkError(refused);
        AccountsSheet &sheet = rig.open();
        QMessageBox *alert = waitForBox([&] { return sheet.linkAlert(); });
        QVERIFY(alert);
        QCOMPARE(alert->text(), refused);
        QCOMPARE(alert->buttons().size(), 1);
        QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("link-error-ok")), Qt::LeftButton);
        QTRY_VERIFY(!sheet.linkAlert());
        QCOMPARE(rig.store->linkError(), std::nullopt);

        rig.store->setLinkError(QStringLiteral("Couldn't add this account. Try again."));
        alert = waitForBox([&] { return sheet.linkAlert(); });
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Couldn't add this account. Try again."));
        QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_COMPARE(rig.store->linkError(), std::nullopt);
        QVERIFY(sheet.isVisible());
    }

    // Tab walks the sheet top to bottom as shown, also after the accounts were reordered.
    void keyboard_tabOrderFollowsRows()
    {
        const QString bob = QStringLiteral("bob@example.com");
        SheetRig rig({account(ViewRig::ann, QStringLiteral("Ann"), 0), account(bob, QStringLiteral("Bob"), 1)});
        MailStoreTesting(*rig.store).setNeedsSignIn({bob});
        AccountsSheet &sheet = rig.open();
        QTRY_VERIFY(sheet.row(bob)->signInAgainButton()->isVisible());
        const auto walk = [&] {
            QStringList seen;
            sheet.activateWindow();
            sheet.doneButton()->setFocus();
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *w = QApplication::focusWidget();
                auto *row = w ? qobject_cast<AccountRow *>(w->parentWidget()) : nullptr;
                seen << (w ? w->objectName() : QString()) + (row ? u' ' + row->email() : QString());
            }
            return seen;
        };
        QCOMPARE(walk(), (QStringList{"account-remove ann@example.com", "account-sign-in-again bob@example.com",
                                      "account-remove bob@example.com", "add-account"}));
        MailStoreTesting(*rig.store).mutateAccounts([](QList<MailAccount> &l) { l.move(1, 0); });
        QTRY_COMPARE(sheet.rows().first()->email(), bob);
        QCOMPARE(walk(), (QStringList{"account-sign-in-again bob@example.com", "account-remove bob@example.com",
                                      "account-remove ann@example.com", "add-account"}));
    }

    void footer_followsPushToken()
    {
        SheetRig rig({account(ViewRig::ann, QStringLiteral("Ann"), 0)});
        AccountsSheet &sheet = rig.open();
        QCOMPARE(sheet.footer()->text(), noPushFooter);
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example.net/up/1"));
        QCOMPARE(sheet.footer()->text(), pushFooter);
        MailStoreTesting(*rig.store).setDeviceToken(std::nullopt);
        QCOMPARE(sheet.footer()->text(), noPushFooter);
    }

    // Two accounts, one with its photo and one that must sign in again, in the light and the dark
    // look; the canvas, the account dot and the photo are where they belong.
    void grab_lightAndDark()
    {
        const QString bob = QStringLiteral("bob.stone@example.com");
        SheetRig rig;
        const QUrl photo = rig.relay.url(FakeRelayServer::avatarPath(QStringLiteral("ann")));
        MailStoreTesting(*rig.store).setAccounts({account(googleEmail, QStringLiteral("Ann Example"), 0, photo),
                                                  account(bob, QStringLiteral("Bob Stone"), 3)});
        MailStoreTesting(*rig.store).setNeedsSignIn({bob});
        MailStoreTesting(*rig.store).setDeviceToken(QStringLiteral("https://push.example.net/up/1"));
        AccountsSheet &sheet = rig.open();
        QTRY_COMPARE(sheet.rows().size(), 2);
        AccountRow *ann = sheet.row(googleEmail);
        QTRY_VERIFY(ann->header()->showsPhoto());
        QTRY_VERIFY(sheet.row(bob)->signInAgainButton()->isVisible());
        QCOMPARE(sheet.row(bob)->header()->initial(), QStringLiteral("B"));
        sheet.doneButton()->setFocus();

        const QPalette original = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(testPalette(dark));
            QCoreApplication::processEvents();
            const QImage image = sheet.grab().toImage();
            QVERIFY(!saveScreenshot(image, dark ? QStringLiteral("accounts-sheet-dark") : QStringLiteral("accounts-sheet-light")).isEmpty());
            const qreal dpr = image.devicePixelRatio();
            const auto at = [&](QWidget *w, QPoint p) {
                const QPoint s = w->mapTo(&sheet, p);
                return image.pixelColor(int(s.x() * dpr), int(s.y() * dpr));
            };
            QCOMPARE(image.pixelColor(4, image.height() - 4), Palette::canvas.resolve(testPalette(dark)));
            AccountRowHeader *header = sheet.row(bob)->header();
            const QPoint dot(header->width() - 14 - AccountRowHeader::dotSize / 2, header->height() / 2);
            QCOMPARE(at(header, dot), QColor::fromRgb(accountColors().at(3)));
            // The card is not the canvas, and the photo shows the picture, not the account colour.
            QVERIFY(at(ann, QPoint(ann->width() / 2, 4)) != Palette::canvas.resolve(testPalette(dark)));
            const QColor face = at(ann->header(), QPoint(14 + 20, ann->header()->height() / 2));
            QVERIFY2(face.red() > 0xC0 && face.blue() < 0xD0, qPrintable(face.name()));
        }
        QApplication::setPalette(original);
    }
};

ZORVEL_VIEW_TEST_MAIN(TestAccountsSheet)
#include "tst_accountssheet.moc"
