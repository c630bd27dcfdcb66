/*
 * Checks how a mail body becomes a document, how remote content in it is found, and how the page
 * showing it stays at its own address. The earlier tests call the building, scanning and deciding
 * functions directly, often with a table of rows. The page tests load a real MessagePage, act on
 * it with evaluate, then look at its URL and at the requests a local FakeHttpServer received. The
 * remote content memo is shared by the whole process, so it is emptied after each test. A request
 * or navigation that must not happen gives no signal to wait for, so those tests pause for a fixed
 * time before they check.
 */
#include "web/HeightReceiver.h"
#include "web/MailProfile.h"
#include "web/MailScheme.h"
#include "web/MailSchemeHandler.h"
#include "web/MessageDocument.h"
#include "web/MessagePage.h"
#include "web/RemoteContent.h"
#include "web/RemoteContentInterceptor.h"

#include "kit/WebTestMain.h"
#include "support/FakeHttpServer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>

#include <memory>

namespace {

// Encodes the image in memory, so the fake server can answer with a PNG that really decodes and
// the test needs no image on disk.
QByteArray pixelPng()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs `js` in the application's script world and returns its value.
QVariant evaluate(QWebEnginePage &page, const QString &js)
{
    QVariant result;
    bool done = false;
    // The answer comes through a callback while the event loop runs, which is why the wait below
    // has to spin it. The application world sees the same DOM as the message but keeps its own
    // JavaScript globals.
    page.runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    // A timeout gives a marker string and not an invalid QVariant, because page_scriptsNeverRun
    // takes an invalid one to mean that an attribute is missing. A page that never answers
    // therefore cannot pass for that result.
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QStringLiteral("<no answer>");
    return result;
}

// Builds the page and waits for its first load, which the constructor sets going. Returns null if
// the load fails or takes over ten seconds, so callers verify the pointer before using it. The
// last option, dark, is off here.
std::unique_ptr<MessagePage> loadPage(const QString &body, bool isHTML, bool blockRemote)
{
    auto page = std::make_unique<MessagePage>(body, MessageDocument::Options { isHTML, blockRemote, false });
    QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
    // The signal arriving is not enough: its first argument says whether the load succeeded.
    if (!loaded.wait(10000) || !loaded.first().first().toBool())
        return nullptr;
    return page;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name without the ending, which then runs once per row.
class TestWeb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and every table row. Without it, entries left under ids
    // such as "m1" would upset the exact memo sizes that later tests expect.
    void cleanup() { RemoteContent::clearMemo(); }

    void document_htmlLightBlocked_exactBytes();
    void document_parts_data();
    void document_parts();
    void viewportHeights_data();
    void viewportHeights();
    void disarmAttributes_data();
    void disarmAttributes();

    void remoteContent_data();
    void remoteContent();
    void remoteContentMemo_newBodyForSameId_recomputes();
    void remoteContentMemo_pastTwoHundred_emptiedWhole();
    void remoteContent_largeBodyAnsweredFromWorker();

    void heightReceiver_data();
    void heightReceiver();

    void interceptor_data();
    void interceptor();
    void schemeHandler_servesOnlyPublished();

    void page_scriptsNeverRun();
    void page_textShownAsWritten();
    void page_remoteLoads_data();
    void page_remoteLoads();
    void page_linkActivation_reportedNotFollowed();
    void page_downloadLink_requestsNothing();
    void page_neverNavigatesAfterItsLoad_data();
    void page_neverNavigatesAfterItsLoad();
};

void TestWeb::document_htmlLightBlocked_exactBytes()
{
    // The options are isHTML, blockRemote and dark, in that order.
    const QString page = MessageDocument::build(QStringLiteral("<p>Hi</p>"), { true, true, false });
    // The whole string is compared, so a change to the policy, the style rules or their order
    // shows up here. The blocking policy starts from nothing and lets in only data: and blob:
    // sources plus inline styles. The body starts hidden: its zorvel-wait class carries
    // display:none.
    const QString expected = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; img-src data: blob:; media-src data:; font-src data:; style-src "
        "'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n<meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\">\n<style>\n:root{color-scheme:light}\nhtml,body{height:auto!important;min-height:0!important;"
        "margin:0!important;padding:0!important;overflow:hidden!important;background:#fff!important;}\n#zorvel{display:"
        "flow-root;padding:8px;font:14px/1.4 system-ui,sans-serif;word-wrap:break-word;-webkit-text-size-adjust:100%;"
        "color:#111;}\n#zorvel.zorvel-wait{display:none!important}\n#zorvel img{max-width:100%;height:auto} pre.t{white-space:pre-wrap;font:14px/1.4 system-ui,"
        "sans-serif;margin:0}\nblockquote{margin-left:4px;padding-left:8px;border-left:2px solid #ccc}html,body{"
        "background:transparent!important}#zorvel{font-size:14px}a{color:#0D3B66}\n</style></head><body><div "
        "id=\"zorvel\" class=\"zorvel-wait\" data-too-large=\"\"><p>Hi</p></div></body></html>");
    QCOMPARE(page, expected);
}

void TestWeb::document_parts_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("isHTML");
    QTest::addColumn<bool>("blockRemote");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    // Light means the lighter policy here, not the colour scheme. It names scripts, objects,
    // frames and forms; with no default-src, the kinds it does not name stay unrestricted.
    const QString light = QStringLiteral("script-src 'none'; object-src 'none'; frame-src 'none'; form-action 'none'");
    // Ampersands have to be escaped before the angle brackets. Done last, the ampersand of a fresh
    // &lt; would be escaped again and the reader would see the entity, not the sign. An entity
    // typed in plain text does gain an &amp;, so it is shown as typed.
    QTest::newRow("plain text escaped, ampersand first, quotes kept")
        << QStringLiteral("a < b > c & \"d\" 'e' &lt;") << false << false << false
        << QStringList { QStringLiteral("<pre class=\"t\">a &lt; b &gt; c &amp; &quot;d&quot; 'e' &amp;lt;</pre>") }
        << QStringList { QStringLiteral("&amp;amp;") };
    QTest::newRow("light policy when not blocking")
        << QStringLiteral("<p>x</p>") << true << false << false << QStringList { light }
        << QStringList { QStringLiteral("default-src") };
    // A plain text document built without dark offers both schemes and lets the media query
    // choose, so it must not fix a white background.
    QTest::newRow("plain light follows the media query")
        << QStringLiteral("x") << false << true << false
        << QStringList { QStringLiteral(":root{color-scheme:light dark}"),
                         QStringLiteral("@media (prefers-color-scheme:dark){#zorvel,pre.t{color:#E6EEF8}a{color:#A9C9F0}}") }
        << QStringList { QStringLiteral("background:#fff") };
    // With dark set, the dark colours are written straight after the light ones with no media
    // query. The two rules for links have the same selector, so the later one wins; swapping them
    // would bring the light colour back.
    QTest::newRow("plain dark chosen when built")
        << QStringLiteral("x") << false << false << true
        << QStringList { QStringLiteral(":root{color-scheme:dark}"),
                         QStringLiteral("color:#0D1B2A}a{color:#0D3B66}#zorvel,pre.t{color:#E6EEF8}a{color:#A9C9F0}\n") }
        << QStringList { QStringLiteral("@media"), QStringLiteral("light dark") };
    // The word dark may not occur anywhere in the page, which rules out the scheme, the media
    // query and any leftover rule at once.
    QTest::newRow("html stays light in a dark application")
        << QStringLiteral("<p>x</p>") << true << false << true
        << QStringList { QStringLiteral(":root{color-scheme:light}"), QStringLiteral("color:#111;") }
        << QStringList { QStringLiteral("dark") };
    QTest::newRow("html body not escaped")
        << QStringLiteral("<b>&amp;</b>") << true << false << false
        << QStringList { QStringLiteral("<div id=\"zorvel\" class=\"zorvel-wait\" data-too-large=\"\"><b>&amp;</b></div>") }
        << QStringList {};
}

void TestWeb::document_parts()
{
    QFETCH(QString, body);
    QFETCH(bool, isHTML);
    QFETCH(bool, blockRemote);
    QFETCH(bool, dark);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);
    const QString page = MessageDocument::build(body, { isHTML, blockRemote, dark });
    for (const QString &s : contains)
        QVERIFY2(page.contains(s), qPrintable(s));
    for (const QString &s : lacks)
        QVERIFY2(!page.contains(s), qPrintable(s));
}

void TestWeb::viewportHeights_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("height") << "<div style=\"height:100vh\">" << "<div style=\"height:auto\">";
    // The whole value is replaced, not just the viewport term: calc(100vh - 20px) becomes auto,
    // and the semicolon and what follows stay.
    QTest::newRow("min-height calc") << "min-height: calc(100vh - 20px);color:red" << "min-height: auto;color:red";
    // The property keeps its capitals and spacing, and a closing brace ends the value just as a
    // semicolon or a quote does.
    QTest::newRow("capitals and dvh") << "HEIGHT : 10DVH}" << "HEIGHT : auto}";
    QTest::newRow("max-height svmax") << "max-height:3svmax'" << "max-height:auto'";
    // This name ends in height but is another property. The rows cover height, min-height and
    // max-height; a different prefix before the hyphen, as in x-height below, leaves the text
    // alone.
    QTest::newRow("line-height untouched") << "line-height:2vh" << "line-height:2vh";
    QTest::newRow("vw untouched") << "max-height:50vw" << "max-height:50vw";
    QTest::newRow("pixels untouched") << "height:100px" << "height:100px";
    QTest::newRow("name after hyphen untouched") << "x-height:5vh" << "x-height:5vh";
    // The search for a unit reaches only so far into a value. With 300 filler characters before
    // 1vh the unit is not found, and the text comes back unchanged.
    QTest::newRow("unit beyond the bound untouched") << "height:" + QString(300, u'x') + "1vh" << "height:" + QString(300, u'x') + "1vh";
}

void TestWeb::viewportHeights()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(MessageDocument::neutraliseViewportHeights(in), out);
}

void TestWeb::disarmAttributes_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The first letter of the name is swapped for its numeric character reference: h is code 104.
    // HTML does not decode references in attribute names, so the browser sees an unknown
    // attribute, while in text or in a value the reference would still read as h.
    QTest::newRow("meta refresh") << "<meta http-equiv=refresh content=0>" << "<meta &#104;ttp-equiv=refresh content=0>";
    // The reference keeps the letter's case, H being code 72. A slash separates attributes as a
    // space does, so a name after it counts too.
    QTest::newRow("capitals, quoted, after a slash")
        << "<META/HTTP-EQUIV=\"Refresh\">" << "<META/&#72;TTP-EQUIV=\"Refresh\">";
    // An attribute may follow a closing quote directly, and it may have no value, as the second
    // srcdoc here. Both have to be caught.
    QTest::newRow("srcdoc after a quoted value without a space")
        << "<iframe a=\"x\"srcdoc='<b>' srcdoc >" << "<iframe a=\"x\"&#115;rcdoc='<b>' &#115;rcdoc >";
    // The name is matched even when the text stops right after it, with no equals sign or closing
    // bracket.
    QTest::newRow("line feed and end of text") << "<iframe\nsrcdoc" << "<iframe\n&#115;rcdoc";
    QTest::newRow("declarative shadow roots")
        << "<template shadowroot=open><template\tShadowRootMode=\"closed\">"
        << "<template &#115;hadowroot=open><template\t&#83;hadowRootMode=\"closed\">";
    // Only a complete attribute name counts. A prefix as in data-srcdoc or an extra letter as in
    // srcdocs makes it a different one, and these words between the tags stay as they are.
    QTest::newRow("other names untouched")
        << "<p data-srcdoc=1 srcdocs=2 shadowroots=3>srcdoc http-equiv</p>"
        << "<p data-srcdoc=1 srcdocs=2 shadowroots=3>srcdoc http-equiv</p>";
    QTest::newRow("nothing to do") << "<p>plain</p>" << "<p>plain</p>";
}

void TestWeb::disarmAttributes()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(MessageDocument::disarmAttributes(in), out);
}

void TestWeb::remoteContent_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("remote");
    QTest::newRow("IMG SRC in capitals") << "<IMG SRC=\"HTTPS://x/y.png\">" << true;
    // An address without a scheme takes the page's scheme and still names a host. The blank inside
    // the quotes must not hide it.
    QTest::newRow("protocol-relative src") << "<img src = ' //x/y.png'>" << true;
    QTest::newRow("srcset") << "<img srcset=\"http://x/a.png 2x\">" << true;
    QTest::newRow("background attribute") << "<td background=http://x/b.png>" << true;
    QTest::newRow("css url") << "<div style=\"background:url( 'https://x/c.png')\">" << true;
    // An import counts whatever its address looks like: x.css names no host. The same goes for the
    // href of a link element in the next row.
    QTest::newRow("import") << "<style>@import 'x.css';</style>" << true;
    QTest::newRow("link href") << "<link rel=stylesheet href=x.css>" << true;
    QTest::newRow("cid image") << "<img src=\"cid:abc@x\">" << false;
    QTest::newRow("data image") << "<img src=\"data:image/png;base64,AAAA\">" << false;
    // A link loads nothing until it is activated, so neither its address nor the same address in
    // the text makes the content remote.
    QTest::newRow("remote link text only") << "<a href=\"https://x/\">https://x/</a>" << false;
    // Each of the 1000 openings is a new place to start looking for a closing bracket that never
    // comes. The scan has to finish and answer false.
    QTest::newRow("link without a close, many times") << QString("<link ").repeated(1000) + "x" << false;
}

void TestWeb::remoteContent()
{
    QFETCH(QString, body);
    QFETCH(bool, remote);
    QCOMPARE(RemoteContent::refersToRemoteContent(body), remote);
    // The memoised answer must agree with the plain scan. Every row uses the id "m1", which works
    // because cleanup empties the memo between rows.
    QCOMPARE(RemoteContent::hasRemoteContent(body, QStringLiteral("m1")), remote);
}

void TestWeb::remoteContentMemo_newBodyForSameId_recomputes()
{
    // A card shown before its body arrived asks with an empty body first.
    QCOMPARE(RemoteContent::hasRemoteContent(QString(), QStringLiteral("m1")), false);
    // The id is known by now, but its body has changed, so the stored false must not be reused.
    // The new answer replaces the old one, and the size below stays at 1.
    QCOMPARE(RemoteContent::hasRemoteContent(QStringLiteral("<img src=https://x/a.png>"), QStringLiteral("m1")), true);
    QCOMPARE(RemoteContent::hasRemoteContent(QStringLiteral("<img src=https://x/a.png>"), QStringLiteral("m1")), true);
    QCOMPARE(RemoteContent::memoSize(), 1);
}

void TestWeb::remoteContentMemo_pastTwoHundred_emptiedWhole()
{
    // The ids run from "0" to "200". With 200 entries held the memo still takes one more, so all
    // 201 are there afterwards.
    for (int i = 0; i < 201; ++i)
        RemoteContent::hasRemoteContent(QStringLiteral("plain"), QString::number(i));
    QCOMPARE(RemoteContent::memoSize(), 201);
    // Asking for an id already held adds nothing, so it does not empty the memo even though the
    // size is past 200.
    QCOMPARE(RemoteContent::hasRemoteContent(QStringLiteral("plain"), QStringLiteral("7")), false);
    QCOMPARE(RemoteContent::memoSize(), 201);
    // A new id arriving while 201 are held empties the memo first and is then stored itself, which
    // leaves exactly one entry.
    QCOMPARE(RemoteContent::hasRemoteContent(QStringLiteral("<link href=x>"), QStringLiteral("new")), true);
    QCOMPARE(RemoteContent::memoSize(), 1);
}

void TestWeb::remoteContent_largeBodyAnsweredFromWorker()
{
    QSignalSpy answered(RemoteContent::answers(), &RemoteContent::Answers::answered);
    // The blanks go between src= and the address, so each body is longer than backgroundScanSize
    // and the scan must cross all of them before it can tell the two bodies apart.
    const QString blanks(RemoteContent::backgroundScanSize, u' ');
    const QString remote = QStringLiteral("<p>x</p><img src=") + blanks + QStringLiteral("\"https://img.test/a.png\">");
    const QString local = QStringLiteral("<p>x</p><img src=") + blanks + QStringLiteral("\"cid:a\">");
    // For a large body, false at first means only that the answer is not known yet. The real one
    // is announced by the answered signal.
    QVERIFY(!RemoteContent::hasRemoteContent(remote, QStringLiteral("r")));
    QVERIFY(!RemoteContent::hasRemoteContent(local, QStringLiteral("l")));
    QVERIFY(!RemoteContent::hasRemoteContent(remote, QStringLiteral("r"))); // asked again while pending: one scan
    // Three questions were asked but two answers are expected, because the repeated one joins the
    // scan already pending. The macro keeps the event loop running, so the worker's answers can be
    // delivered.
    QTRY_COMPARE(answered.size(), 2);
    QCOMPARE(RemoteContent::memoSize(), 2);
    // The answer now comes from the memo at once, and asking again must not announce anything
    // more.
    QVERIFY(RemoteContent::hasRemoteContent(remote, QStringLiteral("r")));
    QVERIFY(!RemoteContent::hasRemoteContent(local, QStringLiteral("l")));
    QCOMPARE(answered.size(), 2);
}

void TestWeb::heightReceiver_data()
{
    QTest::addColumn<QJsonValue>("message");
    QTest::addColumn<qreal>("expected");
    QTest::addColumn<bool>("signalled");
    // Each row starts from a height of 300. A new height is taken only if it differs by more than
    // 1: 300.5 and 301 are ignored, 302 is taken.
    QTest::newRow("within a point") << QJsonValue(300.5) << 300.0 << false;
    QTest::newRow("exactly one more") << QJsonValue(301) << 300.0 << false;
    QTest::newRow("two more") << QJsonValue(302) << 302.0 << true;
    // A smaller height is accepted as well as a larger one, and the fraction is kept, not rounded.
    QTest::newRow("fractional change") << QJsonValue(250.25) << 250.25 << true;
    // Only JSON numbers count. The text "500" is not converted, and true is not read as 1.
    QTest::newRow("a string") << QJsonValue(QStringLiteral("500")) << 300.0 << false;
    QTest::newRow("a boolean") << QJsonValue(true) << 300.0 << false;
    QTest::newRow("negative") << QJsonValue(-50) << 300.0 << false;
}

void TestWeb::heightReceiver()
{
    QFETCH(QJsonValue, message);
    QFETCH(qreal, expected);
    QFETCH(bool, signalled);
    HeightReceiver receiver;
    // The starting height is set before the spy is attached, so a signal from this call cannot be
    // counted as one from post.
    receiver.setHeight(300);
    QSignalSpy changed(&receiver, &HeightReceiver::heightChanged);
    receiver.post(message);
    QCOMPARE(receiver.height(), expected);
    QCOMPARE(changed.size(), signalled ? 1 : 0);
}

void TestWeb::interceptor_data()
{
    using I = QWebEngineUrlRequestInfo;
    QTest::addColumn<bool>("blockRemote");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("allowed");
    const QString doc = QStringLiteral("zorvel-message:doc");
    QTest::newRow("own document") << true << doc << int(I::ResourceTypeMainFrame) << true;
    // The page's own address is allowed only as the main frame. The same address requested as an
    // image is refused, even with remote content allowed.
    QTest::newRow("own document as image") << false << doc << int(I::ResourceTypeImage) << false;
    // Sharing the scheme is not enough: the address has to be that of this very document.
    QTest::newRow("another document") << false << "zorvel-message:other" << int(I::ResourceTypeMainFrame) << false;
    QTest::newRow("held back image") << true << "http://127.0.0.1/a.png" << int(I::ResourceTypeImage) << false;
    QTest::newRow("held back font") << true << "https://x/f.woff" << int(I::ResourceTypeFontResource) << false;
    // A data: image carries its bytes with it and needs no network, so holding back remote content
    // does not affect it.
    QTest::newRow("data image") << true << "data:image/png;base64,AA" << int(I::ResourceTypeImage) << true;
    QTest::newRow("allowed image") << false << "http://127.0.0.1/a.png" << int(I::ResourceTypeImage) << true;
    // QUrl turns the scheme into lower case when it parses, so capitals in the mail make no
    // difference.
    QTest::newRow("allowed style") << false << "HTTPS://x/a.css" << int(I::ResourceTypeStylesheet) << true;
    // Allowing remote content opens only some resource types. This row and the four after it use
    // ordinary https addresses and are refused for their type alone.
    QTest::newRow("allowed but prefetch") << false << "https://x/p" << int(I::ResourceTypePrefetch) << false;
    QTest::newRow("allowed but ping") << false << "https://x/p" << int(I::ResourceTypePing) << false;
    QTest::newRow("allowed but frame") << false << "https://x/f" << int(I::ResourceTypeSubFrame) << false;
    QTest::newRow("allowed but script") << false << "https://x/s.js" << int(I::ResourceTypeScript) << false;
    QTest::newRow("allowed but navigation") << false << "https://x/" << int(I::ResourceTypeMainFrame) << false;
    QTest::newRow("allowed but file") << false << "file:///etc/passwd" << int(I::ResourceTypeImage) << false;
}

void TestWeb::interceptor()
{
    QFETCH(bool, blockRemote);
    QFETCH(QString, url);
    QFETCH(int, type);
    QFETCH(bool, allowed);
    // The decision depends only on these arguments, so it can be checked without a page or a
    // profile.
    QCOMPARE(RemoteContentInterceptor::allows(QUrl(QStringLiteral("zorvel-message:doc")), blockRemote, QUrl(url), type),
             allowed);
}

void TestWeb::schemeHandler_servesOnlyPublished()
{
    MailSchemeHandler handler;
    const QUrl a = handler.publish("a");
    const QUrl b = handler.publish("b");
    QVERIFY(a != b);
    QCOMPARE(a.scheme(), QString::fromLatin1(MailScheme::name));
    // Withdrawing is done by address and touches that one document; b must stay published.
    handler.withdraw(a);
    QVERIFY(!handler.isPublished(a));
    QVERIFY(handler.isPublished(b));
}

void TestWeb::page_scriptsNeverRun()
{
    FakeHttpServer server;
    const QString base = server.url(QStringLiteral("/")).toString();
    // Each way of running script writes its own value to data-ran, so a failure names the route
    // that worked. The cid image is there to fail, since that is what would fire onerror. The
    // refresh and the form point at the fake server and would show up as requests.
    const QString body = QStringLiteral(
        "<script>document.body.setAttribute('data-ran','script')</script>"
        "<img src=\"cid:none\" onerror=\"document.body.setAttribute('data-ran','handler')\">"
        "<svg onload=\"document.body.setAttribute('data-ran','svg')\"></svg>"
        "<a id=\"j\" href=\"javascript:document.body.setAttribute('data-ran','url')\">j</a>"
        "<meta http-equiv=\"refresh\" content=\"0;url=%1refresh\">"
        "<form action=\"%1form\" method=\"post\"><input name=\"a\" value=\"b\"></form>").arg(base);
    for (bool blockRemote : { true, false }) {
        auto page = loadPage(body, true, blockRemote);
        QVERIFY(page);
        QSignalSpy links(page.get(), &MessagePage::linkRequested);
        // The click and the submit come from the application's script world, which runs even
        // though the message's own scripts do not.
        evaluate(*page, QStringLiteral("document.getElementById('j').click();document.forms[0].submit();"));
        QTest::qWait(300);
        QCOMPARE(evaluate(*page, QStringLiteral("document.body.getAttribute('data-ran')")), QVariant());
        QCOMPARE(page->url(), page->documentUrl());
        QVERIFY(server.requests().isEmpty());
        // No report at all is fine too. What this rules out is a report for the refresh or form
        // address, which would have the http scheme.
        for (const auto &args : links)
            QCOMPARE(args.first().toUrl().scheme(), QStringLiteral("javascript"));
    }
}

void TestWeb::page_textShownAsWritten()
{
    // Prose about the disarmed attributes, an escaped code sample and a tooltip read as written,
    // while the same names in a tag stay disarmed.
    const QString prose = QStringLiteral("Set the http-equiv attribute; the srcdoc attribute; shadowroot and shadowrootmode.");
    const QString code = QStringLiteral("<meta http-equiv=\"refresh\" content=\"0\"> <iframe srcdoc=\"x\">");
    // The names appear as prose, as an escaped sample, in a title, in a textarea after a space as
    // an attribute would be, and once as a real attribute of the meta element. Only the last may
    // lose its effect.
    const QString body = QStringLiteral("<p id=p>%1</p><pre id=c>%2</pre><p id=t title=\"the http-equiv attribute\">t</p>"
                                        "<textarea id=a> srcdoc</textarea><meta id=m http-equiv=refresh content=\"9;url=about:blank\">")
                             .arg(prose, code.toHtmlEscaped());
    auto page = loadPage(body, true, true);
    QVERIFY(page);
    QCOMPARE(evaluate(*page, QStringLiteral("document.getElementById('p').textContent")), QVariant(prose));
    QCOMPARE(evaluate(*page, QStringLiteral("document.getElementById('c').textContent")), QVariant(code));
    QCOMPARE(evaluate(*page, QStringLiteral("document.getElementById('t').title")),
             QVariant(QStringLiteral("the http-equiv attribute")));
    QCOMPARE(evaluate(*page, QStringLiteral("document.getElementById('a').value")), QVariant(QStringLiteral(" srcdoc")));
    // The browser has parsed the name with its character reference left in, so the element has an
    // attribute, but none called http-equiv.
    QCOMPARE(evaluate(*page, QStringLiteral("document.getElementById('m').hasAttribute('http-equiv')")), QVariant(false));
}

void TestWeb::page_remoteLoads_data()
{
    QTest::addColumn<bool>("blockRemote");
    QTest::newRow("held back") << true;
    QTest::newRow("allowed") << false;
}

void TestWeb::page_remoteLoads()
{
    QFETCH(bool, blockRemote);
    FakeHttpServer server;
    const QByteArray png = pixelPng();
    // Style sheet requests get real CSS, so the page can go on to use it. All others, fonts and
    // media included, get the PNG, because the test looks at which paths were requested and not at
    // what was shown.
    server.setDefaultHandler([png](const FakeHttpServer::Request &rq) {
        if (rq.path.endsWith(QLatin1String(".css")))
            return FakeHttpServer::Answer::text(200, QStringLiteral("p{color:red}"), "text/css");
        return FakeHttpServer::Answer::bytes(200, png, "image/png");
    });
    const QString local = server.url(QStringLiteral("/")).toString();
    // The allowed row expects /named.png to arrive at the fake server, so the name img.test has to
    // resolve to this machine during the run.
    const QString named = QStringLiteral("http://img.test:%1/").arg(server.port());
    const QString body = QStringLiteral(
        "<img src=\"%1img.png\"><img src=\"%2named.png\" width=1 height=1>"
        "<img srcset=\"%1srcset.png 1x\">"
        "<table background=\"%1background.png\"><tr><td>t</td></tr></table>"
        "<div style=\"width:10px;height:10px;background-image:url('%1cssurl.png')\"></div>"
        "<style>@import url('%1import.css');@font-face{font-family:F;src:url('%1font.woff')}"
        "p.f{font-family:F}</style><p class=\"f\">font</p>"
        "<link rel=\"stylesheet\" href=\"%1link.css\"><link rel=\"prefetch\" href=\"%1prefetch\">"
        "<link rel=\"dns-prefetch\" href=\"//prefetch.test\"><link rel=\"icon\" href=\"%1favicon.ico\">"
        "<iframe src=\"%1frame\"></iframe><object data=\"%1object\"></object>"
        "<a href=\"%1ping\" ping=\"%1ping\">p</a>"
        "<video src=\"%1video.webm\" poster=\"%1poster.png\"></video><audio><source src=\"%1audio.wav\"></audio>")
                             .arg(local, named);
    auto page = loadPage(body, true, blockRemote);
    QVERIFY(page);
    // Gives requests that start late, such as those for media, time to reach the server after the
    // load has finished.
    QTest::qWait(300);
    QStringList paths;
    for (const auto &rq : server.requests())
        paths << rq.path;
    if (blockRemote) {
        QVERIFY2(paths.isEmpty(), qPrintable(paths.join(u' ')));
    } else {
        // Loads through images, styles and media have to arrive, while the next list must stay
        // absent even with remote content allowed. The font is in neither list, so only the held
        // back row says anything about it.
        for (const char *want : { "/img.png", "/named.png", "/srcset.png", "/background.png", "/cssurl.png",
                                  "/import.css", "/link.css", "/video.webm", "/poster.png", "/audio.wav" })
            QVERIFY2(paths.contains(QLatin1String(want)), want);
        for (const char *never : { "/prefetch", "/favicon.ico", "/frame", "/object", "/ping" })
            QVERIFY2(!paths.contains(QLatin1String(never)), never);
    }
}

void TestWeb::page_linkActivation_reportedNotFollowed()
{
    auto page = loadPage(QStringLiteral("<a id=\"a\" href=\"https://example.test/x?y=1\">a</a>"), true, true);
    QVERIFY(page);
    QSignalSpy links(page.get(), &MessagePage::linkRequested);
    // The click has to end as a linkRequested signal with the full address, query included, for
    // the application to handle.
    evaluate(*page, QStringLiteral("document.getElementById('a').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(links.size(), 1, 5000);
    QCOMPARE(links.first().first().toUrl(), QUrl(QStringLiteral("https://example.test/x?y=1")));
    QTest::qWait(100);
    QCOMPARE(page->url(), page->documentUrl());
    // A reload is a navigation too.
    page->triggerAction(QWebEnginePage::Reload);
    QTest::qWait(200);
    QCOMPARE(page->url(), page->documentUrl());
}

void TestWeb::page_downloadLink_requestsNothing()
{
    FakeHttpServer server;
    const QString body = QStringLiteral("<a id=\"d\" href=\"%1\" download=\"x.bin\">d</a>")
                             .arg(server.url(QStringLiteral("/download")).toString());
    for (bool blockRemote : { true, false }) {
        auto page = loadPage(body, true, blockRemote);
        QVERIFY(page);
        // A download leaves the page where it is, so an unchanged URL alone would prove little
        // here. The empty request list is the check that matters.
        evaluate(*page, QStringLiteral("document.getElementById('d').click()"));
        QTest::qWait(300);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(page->url(), page->documentUrl());
    }
}

void TestWeb::page_neverNavigatesAfterItsLoad_data()
{
    QTest::addColumn<QString>("body"); // %1: the fake server's root
    QTest::addColumn<QString>("action"); // run in the application's world once loaded
    QTest::addColumn<bool>("blockRemote");

    // The event is built by hand because an SVG link has no click() method. One script can then
    // serve both the HTML and the SVG rows.
    const QString click = QStringLiteral(
        "document.getElementById('l').dispatchEvent(new MouseEvent('click',{bubbles:true,cancelable:true,view:window}))");
    // Each body holds an element p with the text "text". It is read at the end to show that the
    // original document is still there, which a blank page would fail.
    QTest::newRow("meta refresh to about:blank")
        << "<meta http-equiv=refresh content=\"0;url=about:blank\"><p id=p>text</p>" << QString() << true;
    QTest::newRow("meta refresh in capitals, later, after the text")
        << "<p id=p>text</p><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=about:blank#x\">" << QString() << false;
    QTest::newRow("meta refresh to the web") << "<p id=p>text</p><meta http-equiv=refresh content=\"0;url=%1refresh\">"
                                             << QString() << false;
    QTest::newRow("about:blank link") << "<p id=p>text</p><a id=l href=\"about:blank\">x</a>" << click << true;
    QTest::newRow("about:blank link, new window") << "<p id=p>text</p><a id=l target=_blank href=about:blank>x</a>"
                                                  << click << false;
    QTest::newRow("about:blank in an svg link")
        << "<p id=p>text</p><svg><a id=l href=\"about:blank\"><text y=20>x</text></a></svg>" << click << true;
    // Even a jump to an anchor in the same document would change the URL by adding a fragment, so
    // it counts as a navigation here.
    QTest::newRow("link within the document") << "<p id=p>text</p><a id=l href=\"#end\">x</a><a name=end>end</a>"
                                              << click << true;
    QTest::newRow("form to about:blank")
        << "<p id=p>text</p><form id=f action=\"about:blank\"><input name=a value=b></form>"
        << "document.getElementById('f').requestSubmit()" << false;
    QTest::newRow("srcdoc frame, remote allowed")
        << "<p id=p>text</p><iframe srcdoc=\"<p>frame</p><img src='%1srcdoc.png'>\"></iframe>" << QString() << false;
    QTest::newRow("srcdoc frame, held back")
        << "<p id=p>text</p><iframe SRCDOC=\"<p>frame</p><img src='%1srcdoc.png'>\"></iframe>" << QString() << true;
    // Covers frames with an address, with inline data and with no source at all, as well as object
    // and embed. None may create a child frame, not even an empty one.
    QTest::newRow("frames of every source")
        << "<p id=p>text</p><iframe src=\"%1frame\"></iframe><iframe src=\"data:text/html,<img src='%1data.png'>\">"
           "</iframe><iframe></iframe><object data=\"%1object\"></object><embed src=\"%1embed\">"
        << QString() << false;
}

void TestWeb::page_neverNavigatesAfterItsLoad()
{
    QFETCH(QString, body);
    QFETCH(QString, action);
    QFETCH(bool, blockRemote);
    FakeHttpServer server;
    // The page is made here and not with loadPage, so the spies are attached before the first load
    // is waited for and count its signals too.
    auto page = std::make_unique<MessagePage>(body.arg(server.url(QStringLiteral("/")).toString()),
                                              MessageDocument::Options { true, blockRemote, false });
    QSignalSpy started(page.get(), &QWebEnginePage::loadStarted);
    QSignalSpy urls(page.get(), &QWebEnginePage::urlChanged);
    QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
    QVERIFY(loaded.wait(10000));
    if (!action.isEmpty())
        evaluate(*page, action);
    // A refresh after zero seconds or a click needs a moment to take effect, so the page gets time
    // to leave before it is checked.
    QTest::qWait(700);
    QCOMPARE(page->url(), page->documentUrl());
    // The one change of URL and the one start are those of the first load. A second of either
    // means the page went somewhere, even if it came back.
    QCOMPARE(urls.size(), 1);
    QCOMPARE(started.size(), 1);
    QCOMPARE(evaluate(*page, QStringLiteral("document.getElementById('p').textContent")), QVariant(QStringLiteral("text")));
    QCOMPARE(evaluate(*page, QStringLiteral("window.frames.length")).toInt(), 0);
    QStringList paths;
    for (const auto &rq : server.requests())
        paths << rq.path;
    // Applies with remote content allowed as well: the only server addresses in these bodies
    // belong to a refresh or to something inside a frame.
    QVERIFY2(paths.isEmpty(), qPrintable(paths.join(u' ')));
}

int main(int argc, char **argv)
{
    // A QGuiApplication is enough, since the tests use pages without any widget.
    return runWebTest<TestWeb, QGuiApplication>(argc, argv);
}

#include "tst_web.moc"
