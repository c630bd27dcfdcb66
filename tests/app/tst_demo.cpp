// ctest-labels: xvfb
// ctest-timeout: 240
// The whole client in process against the demo's stand-in, driven as a newcomer would: sign in at
// the gate with the code the stand-in prints, add the other two sample accounts in the accounts
// sheet, read an HTML newsletter with its remote pictures, archive, snooze, reply, switch the theme
// in the settings window. Each step is checked at the stand-in and grabbed on an X server for review.
#include "DemoServer.h"
#include "../reading/MessagePane.h"
#include "app/AppGate.h"
#include "app/AppMainWindow.h"
#include "app/ZorvelmailApp.h"
#include "gmail/Keychain.h"
#include "gmail/MemoryKeychainBackend.h"
#include "kit/Screenshot.h"
#include "kit/TaskHelpers.h"
#include "kit/WebTestMain.h"
#include "platform/GoogleSignIn.h"
#include "platform/HostName.h"
#include "reading/MessageView.h"
#include "reading/MessageWebView.h"
#include "reading/ReadingPane.h"
#include "store/MailStore.h"
#include "store/MasterStore.h"
#include "support/FakeMailbox.h"
#include "viewmodels/Roles.h"
#include "web/MessagePage.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

namespace {

constexpr int slow = 30000; // sign-in, first sync and web content on a busy CI machine

// The visible widget of that type and name anywhere among the application's windows.
template<class W>
W *shown(const QString &name)
{
    // The window itself is tested first because findChildren() returns descendants only. Hidden
    // widgets of the same name are passed over, and null is returned when nothing visible matches,
    // so callers can poll this inside QTRY_VERIFY.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *self = qobject_cast<W *>(top); self && top->objectName() == name && top->isVisible())
            return self;
        for (W *w : top->findChildren<W *>(name)) {
            if (w->isVisible())
                return w;
        }
    }
    return nullptr;
}

// The row of the conversation list whose conversation passes `test`.
QModelIndex rowWhere(QAbstractItemView *list, const std::function<bool(const ThreadSummary &)> &test)
{
    // Only top-level rows are walked, and the first match wins. With no match the result is an
    // invalid index, which callers also use to wait for a row to disappear.
    QAbstractItemModel *model = list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        const QVariant thread = index.data(Roles::Thread);
        // Rows without a conversation in this role are skipped, so the test never sees a
        // default-made summary.
        if (thread.canConvert<ThreadSummary>() && test(thread.value<ThreadSummary>()))
            return index;
    }
    return {};
}

// A set, so several rows of one account count once and the order of the list does not matter. Rows
// without a conversation add nothing.
QSet<QString> accountsListed(QAbstractItemView *list)
{
    QSet<QString> out;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QVariant thread = list->model()->index(r, 0).data(Roles::Thread);
        if (thread.canConvert<ThreadSummary>())
            out.insert(thread.value<ThreadSummary>().account);
    }
    return out;
}

void clickRow(QAbstractItemView *list, const QModelIndex &index)
{
    // visualRect() is in viewport coordinates, so a row that is scrolled out of view would give a
    // point outside the viewport and the click would miss.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// A grab saved for review; the picture must show more than one colour.
QImage saved(QWidget *widget, const QString &name)
{
    // Started by the first grab and shared by the later ones, so the logged times count from that
    // first picture and not from the start of the test.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    qInfo("%s at %lld ms", qPrintable(name), clock.elapsed());
    const QImage image = widget->grab().toImage();
    const QString path = saveScreenshot(image, QStringLiteral("demo-") + name);
    // qFail() marks the test as failed but does not leave it, so the image is still returned to
    // the caller.
    if (path.isEmpty())
        QTest::qFail("grab not saved", __FILE__, __LINE__);
    return image;
}

// Green and blue must each exceed red by more than 30. For example (20, 120, 110) passes, as both
// are above 50, while white and greys fail because their three channels are equal.
bool tealish(const QColor &c)
{
    return c.green() > c.red() + 30 && c.blue() > c.red() + 30;
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

    DemoServer *m_server = nullptr;
    // Lines the server has printed, in order; the sign-in code is read from the last one.
    QStringList m_said;
    QNetworkAccessManager m_browser;
    // Decides what the browser opener answers. False makes the client believe that no browser
    // could be opened.
    bool m_browserOpens = true;

    // The cast is unchecked; it holds because main() names ZorvelmailApp as the application type
    // for this test.
    ZorvelmailApp *app() const { return static_cast<ZorvelmailApp *>(QCoreApplication::instance()); }

    void openInBrowser(const QUrl &url)
    {
        // Returns at once, and the fetch goes on in the event loop, so callers have to poll for
        // its effect. The reply deletes itself when finished, whether it succeeded or failed.
        QNetworkReply *reply = m_browser.get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new DemoServer(this);
        // Connected before the client starts, so no printed line is missed.
        connect(m_server, &DemoServer::said, this, [this](const QString &line) { m_said.append(line); });
        for (const auto &[name, value] : m_server->clientSettings())
            qputenv(name.toLatin1().constData(), value.toUtf8());
        app()->start();
        QTRY_VERIFY(app()->mainWindow());
        // The browser of this test follows the authorization page and its redirect to the client.
        app()->signIn()->setBrowserOpener([this](const QUrl &url) {
            // Refusing here leads the client to show the address for opening by hand, the path the
            // second added account takes.
            if (!m_browserOpens)
                return false;
            openInBrowser(url);
            return true;
        });
    }

    // A failed QVERIFY or QCOMPARE returns from the function, so the first failure ends the whole
    // run and later steps never act on a half-finished state.
    void wholeClient()
    {

        MailStore &store = MailStore::shared();
        // Null with another kind of backend, in which case the next check ends the test before an
        // account is signed in.
        auto *keychain = dynamic_cast<MemoryKeychainBackend *>(&Keychain::backend());
        QVERIFY2(keychain, "the demo client keeps its secrets in memory");
        AppMainWindow *main = app()->mainWindow();
        QVERIFY(main);
        // A fixed size keeps the saved pictures comparable between runs.
        main->resize(1440, 900);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        const QStringList accounts = m_server->accountEmails();

        // ---- The gate: Google sign-in, then the e-mailed code the stand-in printed ----
        QTRY_VERIFY_WITH_TIMEOUT(shown<QAbstractButton>(QStringLiteral("gate-google")), slow);
        // The X server shows the window's own first picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // grabWindow() reads what the X server displays, while grab() renders the widget afresh.
        // Equal colours near the top left, the bottom middle and the right edge show that the
        // painted window really reached the screen.
        const QImage onScreen = main->screen()->grabWindow(main->winId()).toImage();
        const QImage drawn = main->grab().toImage();
        for (const QPoint at : { QPoint(20, 40), QPoint(main->width() / 2, main->height() - 20),
                                 QPoint(main->width() - 20, main->height() / 2) })
            QCOMPARE(onScreen.pixelColor(at), drawn.pixelColor(at));
        saved(main, QStringLiteral("1-gate"));
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("gate-google")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_said.isEmpty(), slow);
        // Anchored at both ends, so the whole line must match. Group 1 is the address and group 2
        // the six digits; a line ending in ": 123456" gives 123456.
        const auto code = QRegularExpression(QStringLiteral("^Sign-in code for (\\S+): (\\d{6})$")).match(m_said.last());
        QVERIFY2(code.hasMatch(), qPrintable(m_said.last()));
        QCOMPARE(code.captured(1), accounts[0]);
        // The computer's name, looked up off the GUI thread at start, went with the login.
        const auto logins = m_server->requests("POST", MasterStore::loginPath);
        QVERIFY(!logins.isEmpty());
        // Read from the first login request the server recorded.
        QCOMPARE(logins.first().json()[u"device_name"].toString(), HostName::deviceName());
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLineEdit>(QStringLiteral("otp-code")), slow);
        QTest::keyClicks(shown<QLineEdit>(QStringLiteral("otp-code")), code.captured(2));
        saved(main, QStringLiteral("2-code"));
        // The button is looked up anew at each poll and tested for null before isEnabled(), since
        // it may not be shown yet.
        QTRY_VERIFY(shown<QAbstractButton>(QStringLiteral("otp-verify"))
                    && shown<QAbstractButton>(QStringLiteral("otp-verify"))->isEnabled());
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("otp-verify")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->gate()->currentPage()->objectName(), QStringLiteral("main-content"), slow);
        QTRY_COMPARE_WITH_TIMEOUT(store.accounts().size(), qsizetype(1), slow);
        QCOMPARE(store.accounts().first().email, accounts[0]);
        // The entry under the account's address shows that sign-in also saved its secret, not just
        // the account.
        QVERIFY(keychain->value(Keychain::googleService(), accounts[0]).has_value());

        // ---- Two more sample accounts, added in the accounts sheet; for the second no browser
        // opens, and the user opens the address the sheet shows by hand ----
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("account-button")), Qt::LeftButton);
        QDialog *accountsSheet = nullptr;
        // The assignment inside the condition keeps the pointer of the successful poll for the
        // steps below. The extra parentheses mark it as intended.
        QTRY_VERIFY_WITH_TIMEOUT((accountsSheet = shown<QDialog>(QStringLiteral("accounts-sheet"))), slow);
        // k is both the index of the account to add and the number already present. For k = 1 the
        // browser opens and two accounts are expected after; for k = 2 it refuses and three are
        // expected.
        for (int k = 1; k <= 2; ++k) {
            auto *add = accountsSheet->findChild<QAbstractButton *>(QStringLiteral("add-account"));
            // The button has to be enabled again before the second round, or the click would do
            // nothing.
            QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), slow);
            m_browserOpens = k == 1;
            QTest::mouseClick(add, Qt::LeftButton);
            if (!m_browserOpens) {
                // findChild() also finds hidden widgets, unlike shown(), so visibility is polled
                // separately. The lookup itself happens once, so the field must already exist
                // after the click.
                auto *address = accountsSheet->findChild<QLineEdit *>(QStringLiteral("add-account-address"));
                QTRY_VERIFY_WITH_TIMEOUT(address && address->isVisible(), slow);
                // Strict parsing makes a malformed address an invalid URL instead of quietly
                // repairing it, so a badly shown address fails the step.
                openInBrowser(QUrl(address->text(), QUrl::StrictMode));
            }
            QTRY_COMPARE_WITH_TIMEOUT(store.accounts().size(), qsizetype(k + 1), slow);
            QCOMPARE(store.accounts().last().email, accounts[k]);
        }
        QTRY_VERIFY_WITH_TIMEOUT(accountsSheet->findChild<QAbstractButton *>(QStringLiteral("add-account"))->isEnabled(), slow);
        // Once the add button is enabled again, the address box of the finished sign-in must be
        // gone from view.
        QVERIFY(!accountsSheet->findChild<QWidget *>(QStringLiteral("add-account-address-box"))->isVisible());
        QTest::qWait(200);
        saved(accountsSheet, QStringLiteral("3-accounts-sheet-light"));
        QTest::mouseClick(accountsSheet->findChild<QAbstractButton *>(QStringLiteral("accounts-done")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QDialog>(QStringLiteral("accounts-sheet")), slow);

        // ---- All Inboxes with mail of every account ----
        auto *sidebar = shown<QAbstractItemView>(QStringLiteral("sidebar-list"));
        QVERIFY(sidebar);
        // Searches the top-level rows from the first one and stops at one hit, so a size of 1
        // proves that the entry exists, not that it is unique.
        const QModelIndexList all = sidebar->model()->match(sidebar->model()->index(0, 0), Qt::DisplayRole,
                                                            QStringLiteral("All Inboxes"), 1, Qt::MatchExactly);
        QCOMPARE(all.size(), qsizetype(1));
        clickRow(sidebar, all.first());
        QAbstractItemView *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<QAbstractItemView>(QStringLiteral("thread-list-view"))), slow);
        // Mail arrives account by account, so the comparison is repeated until the list holds at
        // least one conversation from each sample account and none from another.
        QTRY_COMPARE_WITH_TIMEOUT(accountsListed(list), QSet<QString>(accounts.cbegin(), accounts.cend()), slow);
        const QImage inboxes = saved(main, QStringLiteral("4-all-inboxes-light"));
        // The left edge and the middle, at the same height, must differ in colour, which a blank
        // or single-coloured picture would fail.
        QVERIFY(inboxes.pixelColor(10, inboxes.height() / 2) != inboxes.pixelColor(inboxes.width() / 2, inboxes.height() / 2));

        // ---- An HTML newsletter, its pictures served by the stand-in ----
        const auto isNewsletter = [&](const ThreadSummary &t) {
            // The account is part of the test, so a conversation with the same subject in another
            // mailbox does not match.
            return t.account == accounts[0] && t.subject.toString().startsWith(QLatin1String("Spring collection"));
        };
        QModelIndex newsletter = rowWhere(list, isNewsletter);
        QVERIFY(newsletter.isValid());
        clickRow(list, newsletter);
        ReadingPane *pane = nullptr;
        // The pane is looked up again on each poll, and its cards are only asked for once it is
        // found.
        QTRY_VERIFY_WITH_TIMEOUT((pane = main->findChild<ReadingPane *>()) && !pane->cards().isEmpty(), slow);
        MessageView *card = pane->cards().last();
        // A card can exist before its web view does, and the view before its page is laid out, so
        // both are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(card->webView() && card->webView()->contentHeight() > 400, slow);
        // A picture that failed to load is also "complete" but has a naturalWidth of 0, so the
        // filter counts only those that really decoded. Four are expected.
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(card->webView()->page(),
                     QStringLiteral("Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length"))
                .toInt(),
            4, slow);
        QTest::qWait(400); // the last paint after the height settled
        // Picks a point a quarter across and four fifths down the first picture. At left 20, top
        // 100 and a size of 600 by 200 this gives (170, 260). The rectangle is relative to the
        // page's visible area, so scrolling is already included.
        const QVariantList hero = evaluate(card->webView()->page(),
                                           QStringLiteral("(function(){var r=document.images[0].getBoundingClientRect();"
                                                          "return [r.left + r.width / 4, r.top + r.height * 0.8];})()"))
                                      .toList();
        QCOMPARE(hero.size(), 2);
        // Moves the point from the web view's coordinates to the main window's, since the colour
        // is read from a grab of the whole window.
        const QPoint heroPoint = card->webView()->webView()->mapTo(main, QPoint(hero[0].toInt(), hero[1].toInt()));
        QImage reading;
        // The comma takes a new grab at each poll before testing it. Loaded pictures may reach the
        // painted window later than the page's script reports them.
        QTRY_VERIFY_WITH_TIMEOUT((reading = main->grab().toImage(), tealish(reading.pixelColor(heroPoint))), 10000);
        saved(main, QStringLiteral("5-newsletter-light"));
        QVERIFY2(tealish(reading.pixelColor(heroPoint)), qPrintable(reading.pixelColor(heroPoint).name()));
        QVERIFY(!m_server->requests("GET", QStringLiteral("/images/nordwind-hero.svg")).isEmpty());
        QVERIFY(!m_server->requests("GET", FakeRelayServer::avatarPath(QStringLiteral("nordwind.example"))).isEmpty());
        FakeMailbox &ada = m_server->mailbox(accounts[0]);
        // The id is copied out now because the index is no use once archiving takes the row out of
        // the list.
        const QString newsletterThread = newsletter.data(Roles::Thread).value<ThreadSummary>().threadID;
        // Reading the message must take the label off at the server too, which happens some time
        // after the card is shown.
        QTRY_VERIFY_WITH_TIMEOUT(!ada.threadLabelIds(newsletterThread).contains(QStringLiteral("UNREAD")), slow);

        // ---- Archive it ----
        auto *archive = shown<QAbstractButton>(QStringLiteral("archive-button"));
        QVERIFY(archive && archive->isEnabled());
        QTest::mouseClick(archive, Qt::LeftButton);
        // The mailbox is checked as well as the list, so a row that merely vanished from view
        // would not pass.
        QTRY_VERIFY_WITH_TIMEOUT(!ada.threadLabelIds(newsletterThread).contains(QStringLiteral("INBOX")), slow);
        QTRY_VERIFY_WITH_TIMEOUT(!rowWhere(list, isNewsletter).isValid(), slow);

        // ---- Trash another with the Delete key, pressed in the list that has the focus ----
        const auto isViewing = [&](const ThreadSummary &t) { return t.subject == QLatin1String("Apartment viewing"); };
        const QModelIndex viewing = rowWhere(list, isViewing);
        QVERIFY(viewing.isValid());
        // A copy, since the row is about to leave the list while its ids are still needed.
        const ThreadSummary viewingThread = viewing.data(Roles::Thread).value<ThreadSummary>();
        clickRow(list, viewing);
        // Xvfb has no window manager to activate the window the click went to.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // No widget may have the focus until the activation has been handled, so null is ruled out
        // before asking whether the focus lies in the list.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && list->isAncestorOf(QApplication::focusWidget()), slow);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        // The subject test does not name an account, so the mailbox is chosen from the
        // conversation that was found.
        FakeMailbox &viewingBox = m_server->mailbox(viewingThread.account);
        QTRY_VERIFY_WITH_TIMEOUT(viewingBox.threadLabelIds(viewingThread.threadID).contains(QStringLiteral("TRASH")), slow);
        // Matches by account and id instead of subject, so another conversation with the same
        // subject could not keep the wait below from ending.
        const auto isTrashed = [&](const ThreadSummary &t) {
            return t.account == viewingThread.account && t.threadID == viewingThread.threadID;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!rowWhere(list, isTrashed).isValid(), slow);

        // ---- Snooze another: the thread menu, then the sheet's first preset ----
        const auto isParcel = [&](const ThreadSummary &t) { return t.subject == QLatin1String("Your parcel is out for delivery"); };
        QModelIndex parcel = rowWhere(list, isParcel);
        QVERIFY(parcel.isValid());
        const ThreadSummary parcelThread = parcel.data(Roles::Thread).value<ThreadSummary>();
        clickRow(list, parcel);
        // The pane may still show cards of the conversation before, so their presence is not
        // enough; the subject must also have changed to the parcel's.
        QTRY_VERIFY_WITH_TIMEOUT((pane = main->findChild<ReadingPane *>()) && !pane->cards().isEmpty()
                                     && shown<QTextEdit>(QStringLiteral("thread-subject"))
                                     && shown<QTextEdit>(QStringLiteral("thread-subject"))->toPlainText() == parcelThread.subject,
                                 slow);
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("thread-menu")), Qt::LeftButton);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = shown<QMenu>(QStringLiteral("thread-menu-popup"))));
        QAction *snoozeAction = menu->findChild<QAction *>(QStringLiteral("action.snooze"));
        // An action can be listed in a menu without being its child, so findChild() may miss it;
        // the menu's own action list is searched next.
        if (!snoozeAction) {
            for (QAction *a : menu->actions()) {
                if (a->objectName() == QLatin1String("action.snooze"))
                    snoozeAction = a;
            }
        }
        QVERIFY(snoozeAction);
        // The popup is closed before the action is triggered from code, so that it no longer holds
        // mouse and keyboard when the sheet opens.
        menu->close();
        snoozeAction->trigger();
        QDialog *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = shown<QDialog>(QStringLiteral("snooze-sheet"))), slow);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        saved(sheet, QStringLiteral("6-snooze-sheet-light"));
        const QList<QPushButton *> presets = sheet->findChild<QWidget *>(QStringLiteral("snooze-presets"))->findChildren<QPushButton *>();
        QVERIFY(!presets.isEmpty());
        QTest::mouseClick(presets.first(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->relay().snoozes.size(), qsizetype(1), slow);
        QCOMPARE(m_server->relay().snoozes.first().threadId, parcelThread.threadID);
        FakeMailbox &katherine = m_server->mailbox(accounts[2]);
        // Checked without waiting: by the time the relay has recorded the snooze, the conversation
        // must already be out of the inbox at the mailbox. A client that did these in the other
        // order could fail here.
        QVERIFY(!katherine.threadLabelIds(parcelThread.threadID).contains(QStringLiteral("INBOX")));
        QTRY_VERIFY_WITH_TIMEOUT(!rowWhere(list, isParcel).isValid(), slow);

        // ---- Reply to Grace's photos and find the reply at Gmail ----
        const auto isPhotos = [&](const ThreadSummary &t) {
            return t.account == accounts[0] && t.subject.toString().endsWith(QLatin1String("Photos from the weekend"))
                && t.messageCount == 3;
        };
        QModelIndex photos = rowWhere(list, isPhotos);
        QVERIFY(photos.isValid());
        const ThreadSummary photosThread = photos.data(Roles::Thread).value<ThreadSummary>();
        clickRow(list, photos);
        QTRY_VERIFY_WITH_TIMEOUT((pane = main->findChild<ReadingPane *>()) && pane->cards().size() == 3, slow);
        // A taller page than the bare text is waited for, so the grab is not taken before the last
        // message is laid out.
        QTRY_VERIFY_WITH_TIMEOUT(pane->cards().last()->webView()
                                     && pane->cards().last()->webView()->contentHeight() > 300,
                                 slow);
        QTest::qWait(400);
        saved(main, QStringLiteral("7-inline-photo-light"));
        QTRY_VERIFY(shown<QAbstractButton>(QStringLiteral("reply-button"))
                    && shown<QAbstractButton>(QStringLiteral("reply-button"))->isEnabled());
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("reply-button")), Qt::LeftButton);
        QPlainTextEdit *body = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((body = shown<QPlainTextEdit>(QStringLiteral("compose-body"))), slow);
        const QString replyText = QStringLiteral("What a view! Print me the lake one, please.");
        QTest::keyClicks(body, replyText);
        saved(body->window(), QStringLiteral("8-reply-light"));
        // Taken just before sending, so the check below asks for exactly one more upload whatever
        // went before.
        const qsizetype uploadsBefore = m_server->gmail().uploads.size();
        QTest::mouseClick(shown<QPushButton>(QStringLiteral("compose-send")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->gmail().uploads.size(), uploadsBefore + 1, slow);
        const FakeGmailHost::UploadCall sent = m_server->gmail().uploads.last();
        // The path shows that the message was sent and not stored as a draft.
        QCOMPARE(sent.path, QStringLiteral("messages/send"));
        // The thread id in the metadata is what ties the reply to the existing conversation.
        QVERIFY(sent.metadata.contains(photosThread.threadID.toLatin1()));
        // Three messages were there, so the reply makes four, and the last id is then the new one.
        QTRY_COMPARE_WITH_TIMEOUT(ada.thread(photosThread.threadID)->messageIds.size(), qsizetype(4), slow);
        const FakeMailbox::Message *reply = ada.message(ada.thread(photosThread.threadID)->messageIds.last());
        QVERIFY2(reply->text.contains(replyText), qPrintable(reply->text));
        QVERIFY(reply->header(QStringLiteral("Subject")).contains(QLatin1String("Photos from the weekend")));
        // The composer has to disappear by itself after sending; nothing in the test closes it.
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QPlainTextEdit>(QStringLiteral("compose-body")), slow);

        // ---- Settings, and the dark theme ----
        QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("settings-button")), Qt::LeftButton);
        QWidget *settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = shown<QWidget>(QStringLiteral("settings-window"))), slow);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        saved(settings, QStringLiteral("9-settings-light"));
        // The reference for the theme change, read at the same spot near the bottom middle that is
        // sampled again later.
        const QColor lightWindow = main->grab().toImage().pixelColor(main->width() / 2, main->height() - 20);
        // The theme menu lists System, Light, Dark: two steps down from System.
        auto *theme = shown<QComboBox>(QStringLiteral("settings-theme"));
        QVERIFY(theme);
        // The two key presses below reach Dark only from the first entry, so the starting point is
        // checked.
        QCOMPARE(theme->currentIndex(), 0);
        theme->setFocus();
        QTest::keyClick(theme, Qt::Key_Down);
        QTest::keyClick(theme, Qt::Key_Down);
        QCOMPARE(theme->currentText(), QStringLiteral("Dark"));
        QTRY_COMPARE(store.settings().theme, AppSettings::Theme::dark);
        // Lightness runs from 0 to 255 and must fall by more than 60: from 250 it has to drop
        // below 190. A fresh grab is taken at each poll because repainting follows the setting
        // with a delay.
        QTRY_VERIFY_WITH_TIMEOUT(main->grab().toImage().pixelColor(main->width() / 2, main->height() - 20).lightness()
                                     < lightWindow.lightness() - 60,
                                 slow);
        // The reply shows in its conversation, its body rendered.
        QTRY_VERIFY_WITH_TIMEOUT((pane = main->findChild<ReadingPane *>()) && pane->cards().size() == 4
                                     && pane->cards().last()->webView()
                                     && pane->cards().last()->webView()->contentHeight() > 30,
                                 slow);
        QTest::qWait(400);
        saved(settings, QStringLiteral("10-settings-dark"));
        saved(main, QStringLiteral("11-main-dark"));
    }
};

int main(int argc, char **argv)
{
    // The application gets the demo's switch for in-memory secrets.
    return runWebTest<TestDemo, ZorvelmailApp>(argc, argv, true, { ZorvelmailApp::memoryKeychainArgument.toLatin1() });
}

#include "tst_demo.moc"
