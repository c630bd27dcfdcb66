// One-click unsubscribe against an HTTPS fake on 127.0.0.1: the request's bytes, the answers,
// and every link that must go to the link opener instead.
#include "support/FakeHttpsServer.h"
#include "store/LinkOpener.h"
#include "ThreadsRig.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTest>

namespace {

// Keeps every link it is handed, in order, so a test can tell one opening from none or from two.
struct RecordingOpener : LinkOpener
{
    QList<QUrl> opened;
    void openLink(const QUrl &url) override { opened.append(url); }
};

MessageDetail listMessage(const QUrl &link, bool oneClick)
{
    MessageDetail m;
    m.id = QStringLiteral("m1");
    m.unsubscribe = link;
    m.unsubscribeOneClick = oneClick;
    return m;
}

// A store that trusts the test certificate for unsubscribe requests, with a recording opener.
struct UnsubscribeRig : ThreadsRig
{
    FakeHttpsServer list;
    RecordingOpener opener;

    // The default of 30 seconds is long enough not to matter in the other tests; noAnswer_timesOut
    // passes a short one to keep its wait brief.
    explicit UnsubscribeRig(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000))
    {
        store->setLinkOpener(&opener);
        // Adds the fake's certificate to those accepted for unsubscribe requests. One test
        // replaces this value after the store has been built, so it has to be read when a request
        // is made.
        unsubscribe = {{FakeHttpsServer::certificate()}, timeout};
    }

    // A task that ends without a value counts as false, so callers see only whether the list
    // accepted the request.
    bool run(const MessageDetail &m) { return settled(store->unsubscribe(m)).value.value_or(false); }
};

} // namespace

class TestUnsubscribe : public QObject
{
    Q_OBJECT

private slots:
    void noLink_returnsFalseQuietly();
    void notPostable_goesToOpener_data();
    void notPostable_goesToOpener();
    void oneClick_requestShape();
    void answers_data();
    void answers();
    void sendsNoCookieOrCredential();
    void untrustedCertificate_fails();
    void noAnswer_timesOut();
};

void TestUnsubscribe::noLink_returnsFalseQuietly()
{
    UnsubscribeRig rig;
    MessageDetail m;
    // The one-click flag is set on purpose: without a link it must lead neither to a request nor
    // to the opener, and not to an error either.
    m.unsubscribeOneClick = true;
    QVERIFY(!rig.run(m));
    QVERIFY(rig.opener.opened.isEmpty());
    QVERIFY(!rig.store->errorMessage());
}

// Only a one-click https link with a host is posted; the rest is the user's to open.
void TestUnsubscribe::notPostable_goesToOpener_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("oneClick");

    // In the links %1 stands for the HTTPS fake's port and %2 for the plain one's. This link could
    // be posted in every other respect, so only the missing flag sends it to the opener.
    QTest::newRow("https without one-click") << "https://127.0.0.1:%1/u?t=1" << false;
    QTest::newRow("http one-click") << "http://127.0.0.1:%2/u" << true;
    QTest::newRow("mailto one-click") << "mailto:leave@lists.example.com?subject=unsubscribe" << true;
    // The scheme and the flag are right here, but the host is empty, so there is nowhere to post
    // to.
    QTest::newRow("https without host") << "https:///u" << true;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/u" << true;
}

void TestUnsubscribe::notPostable_goesToOpener()
{
    QFETCH(QString, link);
    QFETCH(bool, oneClick);

    UnsubscribeRig rig;
    FakeHttpServer plain;
    const QUrl url(QString(link).replace("%1", QString::number(rig.list.port())).replace("%2", QString::number(plain.port())));
    // Handing the link over returns false without an error: whether the user then unsubscribes is
    // not known.
    QVERIFY(!rig.run(listMessage(url, oneClick)));
    QCOMPARE(rig.opener.opened, QList<QUrl>{url});
    // Both servers are listening, so an unwanted request to either would be recorded here.
    QVERIFY(rig.list.requests().isEmpty());
    QVERIFY(plain.requests().isEmpty());
    QVERIFY(!rig.store->errorMessage());
}

void TestUnsubscribe::oneClick_requestShape()
{
    UnsubscribeRig rig;
    rig.list.enqueue("POST", "/unsub/abc", FakeHttpServer::Answer::empty(204));

    // The %2B has to arrive as written. Decoded to a plus sign, it could be read as a space by the
    // list's server and change the value.
    QVERIFY(rig.run(listMessage(rig.list.url("/unsub/abc?list=7&u=x%2By"), true)));
    QCOMPARE(rig.list.requests().size(), 1);
    const auto r = rig.list.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/unsub/abc?list=7&u=x%2By"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.body, QByteArray("List-Unsubscribe=One-Click"));
    // 16 characters for the name, 1 for the equals sign and 9 for the value make 26, so no line
    // break may follow the body.
    QCOMPARE(r.body.size(), 26);
    QVERIFY(!r.hasHeader("Authorization"));
    QVERIFY(!r.hasHeader("Cookie"));
    QVERIFY(rig.opener.opened.isEmpty());
    QVERIFY(!rig.store->errorMessage());
}

// A redirect is never followed: its target could be anywhere, and the POST is not the user's
// to repeat there.
void TestUnsubscribe::answers_data()
{
    QTest::addColumn<FakeHttpServer::Answer>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");

    // An empty message means that no error is expected, since the check below turns an unset error
    // into an empty string.
    QTest::newRow("200") << FakeHttpServer::Answer::text(200, "bye") << true << "";
    QTest::newRow("204") << FakeHttpServer::Answer::empty(204) << true << "";
    QTest::newRow("400") << FakeHttpServer::Answer::text(400, "no") << false << "Unsubscribe failed (HTTP 400)";
    QTest::newRow("500") << FakeHttpServer::Answer::text(500, "oops") << false << "Unsubscribe failed (HTTP 500)";
    QTest::newRow("302 not followed") << FakeHttpServer::Answer::empty(302).withHeader("Location", "/elsewhere") << false
                                      << "Unsubscribe failed (HTTP 302)";
    QTest::newRow("307 not followed") << FakeHttpServer::Answer::empty(307).withHeader("Location", "/elsewhere") << false
                                      << "Unsubscribe failed (HTTP 307)";
    // A challenge like this can make the network layer look for credentials and ask again. The
    // check for a single request shows that it is treated as a plain failure.
    QTest::newRow("401 asks for credentials") << FakeHttpServer::Answer::text(401, "who").withHeader("WWW-Authenticate", "Basic realm=\"x\"")
                                              << false << "Unsubscribe failed (HTTP 401)";
}

void TestUnsubscribe::answers()
{
    QFETCH(FakeHttpServer::Answer, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, message);

    UnsubscribeRig rig;
    rig.list.enqueue("POST", "/u", answer);
    QCOMPARE(rig.run(listMessage(rig.list.url("/u"), true)), accepted);
    QCOMPARE(rig.store->errorMessage().value_or(QString()), message);
    QCOMPARE(rig.list.requests().size(), 1); // no retry, no redirect, no second try with credentials
    QVERIFY(!rig.list.requests().first().hasHeader("Authorization"));
}

// Cookies set by the list, cookies of the shared network and credentials in the link never
// travel with the request.
void TestUnsubscribe::sendsNoCookieOrCredential()
{
    UnsubscribeRig rig;
    // The domain and path match the fake's address, so the shared network manager would attach
    // this cookie if the request went through its jar.
    QNetworkCookie shared("session", "gmail-side");
    shared.setDomain("127.0.0.1");
    shared.setPath("/");
    rig.network->cookieJar()->setCookiesFromUrl({shared}, rig.list.url("/"));
    // The answer is good for three requests and sets a cookie each time. From the second request
    // on, a kept cookie would show up.
    rig.list.enqueue("POST", "/u", FakeHttpServer::Answer::empty(200).withHeader("Set-Cookie", "sid=1; Path=/"), 3);

    QUrl withUser = rig.list.url("/u");
    withUser.setUserName("user");
    withUser.setPassword("secret");
    QVERIFY(rig.run(listMessage(rig.list.url("/u"), true)));
    QVERIFY(rig.run(listMessage(rig.list.url("/u"), true)));
    QVERIFY(rig.run(listMessage(withUser, true)));

    // Makes sure that the loop really looks at three requests, the one with a user name and
    // password in its link included.
    QCOMPARE(rig.list.requests().size(), 3);
    for (const auto &r : rig.list.requests()) {
        QVERIFY(!r.hasHeader("Cookie"));
        QVERIFY(!r.hasHeader("Authorization"));
    }
}

// Production code trusts only the system's authorities: without the test hook the fake's
// self-signed certificate is refused and nothing is posted.
void TestUnsubscribe::untrustedCertificate_fails()
{
    UnsubscribeRig rig;
    // Takes back the extra certificate that the rig's constructor added.
    rig.unsubscribe = {};
    rig.list.enqueue("POST", "/u", FakeHttpServer::Answer::empty(200));
    QVERIFY(!rig.run(listMessage(rig.list.url("/u"), true)));
    // The connection breaks off during the TLS handshake, before any HTTP is sent, so the server
    // has no request to record.
    QVERIFY(rig.list.requests().isEmpty());
    QVERIFY(rig.store->errorMessage());
    // The error is shown to the user and must not repeat the link's path, which in real mail may
    // identify the recipient.
    QVERIFY(!rig.store->errorMessage()->contains("/u"));
}

void TestUnsubscribe::noAnswer_timesOut()
{
    UnsubscribeRig rig(std::chrono::milliseconds(300));
    // The fake takes the request and stays silent, so only the limit of 300 milliseconds can end
    // the wait.
    rig.list.enqueue("POST", "/u", FakeHttpServer::Answer::noAnswer());
    QVERIFY(!rig.run(listMessage(rig.list.url("/u"), true)));
    QCOMPARE(rig.store->errorMessage().value_or(QString()), QStringLiteral("The request timed out."));
}

QTEST_GUILESS_MAIN(TestUnsubscribe)
#include "tst_unsubscribe.moc"
