// ctest-labels: xvfb
// Real mouse clicks on links inside a real message web view on an X server, through the desktop
// link opener, for every browser setting: what reaches the desktop's handlers.
#include "MessagePane.h"
#include "kit/WebTestMain.h"
#include "reading/DesktopLinkOpener.h"
#include "reading/LinkLauncher.h"
#include "web/MessagePage.h"
#include "support/FakeHttpServer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Takes the place of the system at the very end of the chain: a click in the page reaches the link
// opener, which then calls one of these two methods.
struct RecordingLauncher : LinkLauncher
{
    QList<QUrl> opened;
    QList<QStringList> started; // program first, then the arguments
    void openWithDefaultHandler(const QUrl &url) override { opened << url; }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << (QStringList { program } + arguments);
        // Reports a successful start, so the opener has no failed launch to react to.
        return true;
    }
};

// The order matters. Positions 0, 1 and 2 are named by number in click_data(), everything from 3
// on is expected to launch nothing, and the position is also the element id in the page, so the
// https link is "l2". Add further ignored links at the end.
const QStringList links = { QStringLiteral("mailto:someone@example.test?subject=Hi"), QStringLiteral("tel:+441234567"),
                            QStringLiteral("https://example.test/page"), QStringLiteral("file:///etc/passwd"),
                            QStringLiteral("javascript:void(0)"), QStringLiteral("data:text/html,x"),
                            QStringLiteral("ms-msdt:/id PCWDiagnostic"), QStringLiteral("smb://host/share"),
                            QStringLiteral("steam://run/1"), QStringLiteral("about:blank") };

} // namespace

// Whatever Qt itself would hand to the desktop, bypassing the link opener.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to remain a slot with this name and signature, because QDesktopServices calls it by the
    // name given in setUrlHandler().
    void open(const QUrl &url) { urls << url; }
};

// The pane and the opener are built once and shared by all rows of click(), which saves loading a
// web page for each. The price is that a test must set m_setting and empty the recorders before it
// clicks.
class TestLinkClicks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_apps;
    // The opener reads this through a callback, so a row can change the setting without building a
    // new opener or pane.
    AppSettings::LinkOpening m_setting = AppSettings::LinkOpening::inApp;
    RecordingLauncher m_launcher;
    std::unique_ptr<DesktopLinkOpener> m_opener;
    // Declared after m_opener, whose pointer it was given, so that it is destroyed first.
    std::unique_ptr<MessagePane> m_pane;
    DesktopCatcher m_desktop;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void click_data();
    void click();
    void shadowRootForm_takesNothing_data();
    void shadowRootForm_takesNothing();
};

void TestLinkClicks::initTestCase()
{
    // Handlers registered here receive whatever is passed to QDesktopServices::openUrl() for these
    // schemes. A link that got round the opener would thus land in m_desktop instead of starting a
    // real program.
    for (const char *scheme : { "mailto", "tel", "http", "https", "file", "data", "ms-msdt", "smb", "steam" })
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_desktop, "open");
    // This entry is what makes Chrome count as installed. The opener is given only this directory
    // to search, and the URL takes the place of %U in the Exec line.
    QFile chrome(m_apps.filePath("google-chrome.desktop"));
    QVERIFY(chrome.open(QIODevice::WriteOnly));
    chrome.write("[Desktop Entry]\nName=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\n");
    chrome.close();
    m_opener = std::make_unique<DesktopLinkOpener>([this] { return m_setting; }, &m_launcher,
                                                   QStringList { m_apps.path() });
    QString body;
    // Each link is a block 30 pixels high, so the ten links need at least 300. Waiting for that
    // height means they are laid out, and the pane's 500 pixels leave them in view without
    // scrolling.
    for (int i = 0; i < links.size(); ++i)
        body += QStringLiteral("<a id=\"l%1\" href=\"%2\" style=\"display:block;height:30px\">%2</a>")
                    .arg(i)
                    .arg(links[i].toHtmlEscaped());
    m_pane = std::make_unique<MessagePane>(m_opener.get(), true, body, QSize(600, 500));
    QVERIFY(m_pane->waitForHeight(30 * links.size()));
}

void TestLinkClicks::cleanupTestCase()
{
    // Deletes the web view while the application still exists, rather than leaving it to the
    // destructor of the test object.
    m_pane.reset();
    // QDesktopServices keeps a plain pointer to m_desktop, so the handlers must go before that
    // object does. The schemes must match the list in initTestCase().
    for (const char *scheme : { "mailto", "tel", "http", "https", "file", "data", "ms-msdt", "smb", "steam" })
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestLinkClicks::click_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("expected"); // "default", "chrome" or "nothing"

    using L = AppSettings::LinkOpening;
    const std::pair<L, const char *> settings[] = { { L::inApp, "in app" }, { L::safari, "safari" }, { L::chrome, "chrome" } };
    // Three settings, two buttons and three links make 18 rows. Only https depends on the setting,
    // as mailto and tel go to the default handler even when Chrome is chosen.
    for (const auto &[setting, name] : settings) {
        for (int button : { int(Qt::LeftButton), int(Qt::MiddleButton) }) {
            const char *click = button == Qt::LeftButton ? "left" : "middle";
            QTest::addRow("mailto, %s, %s", name, click) << int(setting) << 0 << button << "default";
            QTest::addRow("tel, %s, %s", name, click) << int(setting) << 1 << button << "default";
            QTest::addRow("https, %s, %s", name, click)
                << int(setting) << 2 << button << (setting == L::chrome ? "chrome" : "default");
        }
    }
    // Adds seven rows, for positions 3 to 9. They use the Chrome setting, so that a dropped scheme
    // is shown not to reach Chrome either.
    for (int link = 3; link < links.size(); ++link)
        QTest::addRow("%s ignored", qPrintable(QUrl(links[link]).scheme()))
            << int(L::chrome) << link << int(Qt::LeftButton) << "nothing";
}

void TestLinkClicks::click()
{
    QFETCH(int, setting);
    QFETCH(int, link);
    QFETCH(int, button);
    QFETCH(QString, expected);
    // Must come before the click, since the opener asks for the setting through its callback.
    m_setting = AppSettings::LinkOpening(setting);
    m_launcher.opened.clear();
    m_launcher.started.clear();
    m_desktop.urls.clear();

    // Asks the page for the middle of the link, relative to the visible area, and uses it as a
    // widget position. A link at left 0 and top 60 that is 600 wide and 30 high gives the point
    // (300, 75).
    const QVariantList r = evaluate(m_pane->view->page(),
                                    QStringLiteral("(function(){var r=document.getElementById('l%1').getBoundingClientRect();"
                                                   "return [r.left+r.width/2,r.top+r.height/2]})()")
                                        .arg(link))
                               .toList();
    QCOMPARE(r.size(), 2);
    // Mouse events have to go to the web view's focus proxy, the widget that takes its input. It
    // can be null, hence the check before the click.
    QWidget *render = m_pane->renderWidget();
    QVERIFY(render);
    QTest::mouseClick(render, Qt::MouseButton(button), {}, QPoint(int(r[0].toDouble()), int(r[1].toDouble())));

    const QUrl url(links[link]);
    // The click is handled asynchronously, so the two positive cases poll for up to five seconds.
    // For "nothing" there is no event to wait for, and the fixed wait further down has to do.
    if (expected == QLatin1String("default")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.opened, QList<QUrl> { url }, 5000);
    } else if (expected == QLatin1String("chrome")) {
        const QStringList chrome { QStringLiteral("/usr/bin/google-chrome-stable"), url.toString(QUrl::FullyEncoded) };
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.started, QList<QStringList> { chrome }, 5000);
    }
    // Nothing more, nothing twice, nothing past the opener, and the message stays.
    QTest::qWait(300);
    // Adding up both recorders catches a link that went to Chrome and to the default handler as
    // well.
    QCOMPARE(m_launcher.opened.size() + m_launcher.started.size(), expected == QLatin1String("nothing") ? 0 : 1);
    QVERIFY(m_desktop.urls.isEmpty());
    // A changed scheme would mean that the click had navigated the view away from the message.
    QCOMPARE(m_pane->view->page()->url().scheme(), QStringLiteral("zorvel-message"));
}

// The form has to stay dead in both modes, so the result must not hang on remote content being
// held back.
void TestLinkClicks::shadowRootForm_takesNothing_data()
{
    QTest::addColumn<bool>("blockRemote");
    QTest::newRow("remote content held back") << true;
    QTest::newRow("remote content allowed") << false;
}

void TestLinkClicks::shadowRootForm_takesNothing()
{
    // A sign-in form inside a shadow root declared by the message, in both spellings: typing goes
    // nowhere, and a click on its button launches nothing. The link above it, which asks for a new
    // window, still opens through the link opener: the clicks do reach the page.
    QFETCH(bool, blockRemote);
    m_setting = AppSettings::LinkOpening::inApp;
    m_launcher.opened.clear();
    m_launcher.started.clear();
    m_desktop.urls.clear();
    // The form's action points at this server, so a submission that got out would show up among
    // its requests.
    FakeHttpServer server;
    const QString form = QStringLiteral(
        "<form action=\"%1phish/get\" target=_blank><input name=pw type=password style=\"display:block;width:300px;"
        "height:40px\"><button style=\"display:block;width:300px;height:40px\">Sign in</button></form>")
                             .arg(server.url(QStringLiteral("/")).toString());
    const QString body = QStringLiteral("<a id=n target=_blank href=\"https://example.test/new\" style=\"display:block;"
                                        "height:40px\">new</a><p>Your session expired. Sign in again:</p>"
                                        "<div id=h1><template shadowroot=open>%1</template></div>"
                                        "<div id=h2><template shadowrootmode=open>%1</template></div>")
                             .arg(form);
    // Needs a pane of its own for the other body and the blockRemote value, but uses the shared
    // opener, so the shared recorders still see its launches.
    MessagePane pane(m_opener.get(), true, body, QSize(600, 500), QColor(0xE0, 0xE4, 0xE8), blockRemote);
    QVERIFY(pane.waitForHeight(40));
    QWidget *render = pane.renderWidget();
    QVERIFY(render);
    // Where a field or button of a shadow root is; where it would be (below the paragraph) when
    // there is none.
    const auto centre = [&](const QString &host, const QString &selector) {
        const QVariantList r = evaluate(pane.view->page(),
                                        QStringLiteral("(function(){var h=document.getElementById('%1'),s=h.shadowRoot,"
                                                       "e=s?s.querySelector('%2'):null,r=(e||h).getBoundingClientRect();"
                                                       "return [r.left+(e?r.width/2:20),r.top+(e?r.height/2:20)]})()")
                                            .arg(host, selector))
                                   .toList();
        // If the page gives no pair of numbers, the click goes to a fixed point instead.
        return r.size() == 2 ? QPoint(int(r[0].toDouble()), int(r[1].toDouble())) : QPoint(20, 120);
    };
    for (const QString host : { QStringLiteral("h1"), QStringLiteral("h2") }) {
        // Tries both ways of submitting: Return in the field after typing, then a click on the
        // button.
        QTest::mouseClick(render, Qt::LeftButton, {}, centre(host, QStringLiteral("input")));
        // Gives the page time to move the focus before the keys arrive.
        QTest::qWait(100);
        QTest::keyClicks(render, QStringLiteral("hunter2"));
        QTest::keyClick(render, Qt::Key_Return);
        QTest::mouseClick(render, Qt::LeftButton, {}, centre(host, QStringLiteral("button")));
        QTest::qWait(300);
        // A host without a shadow root passes too, so the check holds whether or not the web
        // engine knows that spelling of the attribute. A page that gives no answer fails, because
        // evaluate() then returns a different text.
        QCOMPARE(evaluate(pane.view->page(),
                          QStringLiteral("(function(){var s=document.getElementById('%1').shadowRoot;"
                                         "return s?s.querySelector('input').value:''})()")
                              .arg(host)),
                 QVariant(QString()));
    }
    // The checks that follow expect nothing to have happened, so a late launch or request gets
    // time to turn up first.
    QTest::qWait(500);
    QCOMPARE(m_launcher.opened, QList<QUrl>());
    QVERIFY(m_launcher.started.isEmpty());
    QVERIFY(m_desktop.urls.isEmpty());
    QVERIFY(server.requests().isEmpty());

    // Comes last because the check above needs an empty recorder. Without this click, the test
    // would also pass if no mouse event ever reached the page.
    const QVariantList link = evaluate(pane.view->page(),
                                       QStringLiteral("(function(){var r=document.getElementById('n').getBoundingClientRect();"
                                                      "return [r.left+10,r.top+r.height/2]})()"))
                                  .toList();
    QCOMPARE(link.size(), 2);
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(int(link[0].toDouble()), int(link[1].toDouble())));
    QTRY_COMPARE_WITH_TIMEOUT(m_launcher.opened, QList<QUrl> { QUrl(QStringLiteral("https://example.test/new")) }, 5000);
    QTest::qWait(300);
    QCOMPARE(m_launcher.opened.size(), 1);
    QCOMPARE(pane.view->page()->url().scheme(), QStringLiteral("zorvel-message"));
}

// The panes are widgets, so this needs a QApplication and not just a QGuiApplication.
int main(int argc, char **argv)
{
    return runWebTest<TestLinkClicks, QApplication>(argc, argv, true);
}

#include "tst_linkclicks.moc"
