/*
 * Checks the relay client against a fake relay: the exact JSON it sends, its URLs and headers, how
 * it turns answers into results or typed errors, and how it reads and writes dates. A test builds
 * a request record, posts it through a new client, waits with settled, and then looks at the
 * result or at what the server logged. The server and the network manager are shared by all tests,
 * so init empties the server's log and its queued answers before each row. An answer must be
 * queued before the post it is meant for; otherwise the fake gives its own default.
 */
#include "support/FakeRelayServer.h"
#include "store/RelayClient.h"
#include "kit/TaskHelpers.h"
#include "gmail/TransportError.h"

#include <QJsonArray>
#include <QJsonObject>
#include "gmail/NetworkAccessManager.h"
#include <QTest>


namespace {

// The fields are set to values that are easy to recognise in the JSON. The empty label list must
// come out as [], not be left out.
RelayClient::Prefs prefs()
{
    RelayClient::Prefs p;
    p.notify = QStringLiteral("important");
    p.sound = false;
    p.categories = {QStringLiteral("CATEGORY_PERSONAL")};
    p.labels = {};
    p.noBadge = true;
    return p;
}

// The text of prefs() as sent: no spaces and keys in alphabetical order, which is how QJsonObject
// writes them. The register and settings rows splice it in, so prefs() and this text must change
// together.
const QByteArray prefsJson =
    R"({"categories":["CATEGORY_PERSONAL"],"labels":[],"no_badge":true,"notify":"important","sound":false})";

// 2026-05-08T10:00:00Z plus 0.9 s: written as whole seconds.
const Date may8 = Date::fromUnixSeconds(1778234400.9);

} // namespace

class TestRelayClient : public QObject
{
    Q_OBJECT

    FakeRelayServer server;
    // Declared after the server, so it is destroyed first. Clients hold a bare pointer to it and
    // must not outlive it.
    NetworkAccessManager network;

    // Makes a new client per call, so nothing a client keeps can pass from one post to the next.
    RelayClient client() { return RelayClient(server.baseUrl(), &network); }

private slots:
    void init();
    void recordsByteForByte_data();
    void recordsByteForByte();
    void request_headersAndUrl();
    void failures_data();
    void failures();
    void redirectKeepingTheBody_notFollowed();
    void droppedConnection_isTransportError();
    void snoozeList_data();
    void snoozeList();
    void insecureBase_refusedBeforeSending();
    void dates();
};

// QTest runs this before each test function and each data row. A queued answer that an earlier row
// left unused would otherwise be given to the next one.
void TestRelayClient::init()
{
    server.clearLog();
    server.clearScripts();
}

void TestRelayClient::recordsByteForByte_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QByteArray>("bytes");

    // Platform and apns_env are not set here, yet the expected bytes contain them: the record
    // supplies both itself.
    RelayClient::Register reg;
    reg.idToken = QStringLiteral("idt");
    reg.deviceToken = QStringLiteral("https://push.example/up/abc");
    reg.topic = QStringLiteral("app.zorvelmail.Zorvelmail");
    reg.deviceName = QStringLiteral("Desk");
    reg.prefs = prefs();
    QTest::newRow("register without auth code: key absent")
        << RelayClient::registerPath << reg.toJson()
        << (R"({"apns_env":"production","device_name":"Desk","device_token":"https://push.example/up/abc",)"
            R"("id_token":"idt","platform":"linux","prefs":)" + prefsJson + R"(,"topic":"app.zorvelmail.Zorvelmail"})");
    // Changing the record now does not touch the row above, because its toJson() result was
    // already stored.
    reg.serverAuthCode = QStringLiteral("4/code");
    QTest::newRow("register with auth code")
        << RelayClient::registerPath << reg.toJson()
        << (R"({"apns_env":"production","device_name":"Desk","device_token":"https://push.example/up/abc",)"
            R"("id_token":"idt","platform":"linux","prefs":)" + prefsJson
            + R"(,"server_auth_code":"4/code","topic":"app.zorvelmail.Zorvelmail"})");

    QTest::newRow("settings") << RelayClient::settingsPath
                              << RelayClient::Settings{QStringLiteral("idt"), QStringLiteral("dev"), prefs()}.toJson()
                              << (R"({"device_token":"dev","id_token":"idt","prefs":)" + prefsJson + "}");
    QTest::newRow("snoozes token") << RelayClient::snoozesPath << RelayClient::Token{QStringLiteral("idt")}.toJson()
                                   << QByteArray(R"({"id_token":"idt"})");
    // The time is cut down, not rounded: 1778234400.9 gives 10:00:00, where rounding would give
    // 10:00:01.
    QTest::newRow("snooze with date: UTC whole seconds")
        << RelayClient::snoozePath
        << RelayClient::Snooze{QStringLiteral("idt"), QStringLiteral("18f0"), may8, QStringLiteral("Lunch?")}.toJson()
        << QByteArray(R"({"id_token":"idt","subject":"Lunch?","thread_id":"18f0","until":"2026-05-08T10:00:00Z"})");
    // An ended snooze sends until as null. This differs from the missing auth code above, whose
    // key is left out altogether.
    QTest::newRow("snooze ended: until null")
        << RelayClient::snoozePath
        << RelayClient::Snooze{QStringLiteral("idt"), QStringLiteral("18f0"), std::nullopt, QStringLiteral("Lunch?")}.toJson()
        << QByteArray(R"({"id_token":"idt","subject":"Lunch?","thread_id":"18f0","until":null})");
    // Written with id_token first but sent with device_token first, so the order in which keys are
    // added has no influence on the bytes.
    QTest::newRow("unregister dictionary")
        << RelayClient::unregisterPath
        << QJsonObject{{QStringLiteral("id_token"), QStringLiteral("idt")}, {QStringLiteral("device_token"), QStringLiteral("dev")}}
        << QByteArray(R"({"device_token":"dev","id_token":"idt"})");
}

void TestRelayClient::recordsByteForByte()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(QByteArray, bytes);
    const auto r = settled(client().post(path, body, std::nullopt));
    QVERIFY2(r.ok(), qPrintable(r.errorText()));
    // Compares the raw body rather than parsed JSON, so spacing, key order and escaping count too.
    // The slashes in the device token, for one, must stay unescaped.
    QCOMPARE(server.lastBody(path), bytes);
}

void TestRelayClient::request_headersAndUrl()
{
    // The three posts here and the one with the trailing slash below are checked afterwards by
    // their position in the log, as rs[0] to rs[3], so a new post must go at the end.
    QVERIFY(settled(client().post(RelayClient::snoozesPath, RelayClient::Token{QStringLiteral("t")}.toJson(), std::nullopt)).ok());
    QVERIFY(settled(client().post(RelayClient::settingsPath, {}, QStringLiteral("sess"))).ok());
    // An empty string is still a session value, unlike std::nullopt, so this request does get an
    // Authorization header. Its failure does not matter for the header check.
    QVERIFY(!settled(client().post(QStringLiteral("/v1/master/x"), {}, QString())).ok()); // 404 from the fake
    // A base written with a trailing slash gives the same URL.
    RelayClient slash(QUrl(server.baseUrl().toString() + QStringLiteral("/")), &network);
    // Simply joining base and path would ask for "//v1/settings"; the target is checked below.
    QVERIFY(settled(slash.post(RelayClient::settingsPath, {}, std::nullopt)).ok());

    const QList<FakeHttpServer::Request> rs = server.requests();
    QCOMPARE(rs.size(), 4);
    QCOMPARE(rs[0].method, QByteArray("POST"));
    QCOMPARE(rs[0].target, QByteArray("/v1/snoozes"));
    QCOMPARE(rs[0].header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!rs[0].hasHeader("Authorization"));
    QCOMPARE(rs[1].header("Authorization"), QByteArray("Bearer sess"));
    QCOMPARE(rs[2].header("Authorization"), QByteArray("Bearer")); // empty token still sent (trailing blank trimmed)
    QCOMPARE(rs[3].target, QByteArray("/v1/settings"));
    // Builds a request without sending it, so the log is not affected.
    QCOMPARE(client().request(RelayClient::snoozesPath, std::nullopt).url(), server.url(QStringLiteral("/v1/snoozes")));
}

void TestRelayClient::failures_data()
{
    QTest::addColumn<FakeHttpServer::Answer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    using A = FakeHttpServer::Answer;
    // The relay's own words are shown if the body is an object whose "error" is a string. In the
    // other rows the message is "HTTP" and the status.
    QTest::newRow("409 with error text") << FakeRelayServer::failure(409, QStringLiteral("device already registered")) << 409
                                         << QStringLiteral("device already registered");
    QTest::newRow("403 with error text") << FakeRelayServer::failure(403, QStringLiteral("This Google account is linked elsewhere."))
                                         << 403 << QStringLiteral("This Google account is linked elsewhere.");
    QTest::newRow("404 with error text") << FakeRelayServer::failure(404, QStringLiteral("unknown device")) << 404
                                         << QStringLiteral("unknown device");
    QTest::newRow("500 HTML") << FakeRelayServer::html(500) << 500 << QStringLiteral("HTTP 500");
    // Success codes other than 200 are failures as well: neither 204 nor 201 counts as done, not
    // even with a JSON body.
    QTest::newRow("204 empty") << A::empty(204) << 204 << QStringLiteral("HTTP 204");
    QTest::newRow("201 with JSON") << A::json(201, QJsonObject{{QStringLiteral("ok"), true}}) << 201 << QStringLiteral("HTTP 201");
    // A number is not turned into text: the message is "HTTP 400", not "7".
    QTest::newRow("error is a number") << A::json(400, QJsonObject{{QStringLiteral("error"), 7}}) << 400 << QStringLiteral("HTTP 400");
    QTest::newRow("error is an object")
        << A::json(400, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 1}}}}) << 400
        << QStringLiteral("HTTP 400");
    // The word "error" as an array element is not an error text, since the body has to be an
    // object.
    QTest::newRow("array body") << A::json(502, QJsonArray{QStringLiteral("error")}) << 502 << QStringLiteral("HTTP 502");
}

void TestRelayClient::failures()
{
    QFETCH(FakeHttpServer::Answer, answer);
    QFETCH(int, status);
    QFETCH(QString, message);
    server.enqueue("POST", RelayClient::registerPath, answer);
    const auto r = settled(client().post(RelayClient::registerPath, {}, std::nullopt));
    // Tests the type of the error, so a failure of another kind ends here and prints its text.
    const auto failure = r.errorAs<RelayClient::Failure>();
    QVERIFY2(failure, qPrintable(r.errorText()));
    QCOMPARE(failure->status(), status);
    QCOMPARE(failure->message(), message);
    // The user sees the relay's message behind a fixed prefix, for example "Push relay: HTTP 500"
    // for the HTML page.
    QCOMPARE(failure->userText(), QStringLiteral("Push relay: ") + message);
}

void TestRelayClient::redirectKeepingTheBody_notFollowed()
{
    // A second server stands for another origin. The post carries an id token and a session, and
    // neither may reach it.
    FakeRelayServer elsewhere;
    server.enqueue("POST", RelayClient::registerPath, FakeRelayServer::redirect(elsewhere.url(QStringLiteral("/v1/register"))));
    const auto r = settled(client().post(RelayClient::registerPath, RelayClient::Token{QStringLiteral("idt")}.toJson(),
                                         QStringLiteral("session")));
    const auto failure = r.errorAs<RelayClient::Failure>();
    QVERIFY2(failure, qPrintable(r.errorText()));
    // The redirect comes back as an ordinary failure with its own status, so the caller learns
    // that the post was not carried out.
    QCOMPARE(failure->status(), 307);
    QVERIFY(elsewhere.requests().isEmpty());

    // Nor within the same origin: following a 307 would send the body a second time.
    server.enqueue("POST", RelayClient::settingsPath, FakeRelayServer::redirect(server.url(RelayClient::registerPath)));
    const auto same = settled(client().post(RelayClient::settingsPath, {}, std::nullopt));
    QVERIFY2(same.errorAs<RelayClient::Failure>(), qPrintable(same.errorText()));
    QCOMPARE(same.errorAs<RelayClient::Failure>()->status(), 307);
    // The one register request is the first post of this test. A followed redirect would make it
    // two.
    QCOMPARE(server.requests("POST", RelayClient::registerPath).size(), 1);
}

void TestRelayClient::droppedConnection_isTransportError()
{
    // Enough drops for any resend; the request must arrive once all the same.
    server.enqueue("POST", RelayClient::unregisterPath, FakeHttpServer::Answer::drop(), 3);
    const auto r = settled(client().post(RelayClient::unregisterPath, {}, std::nullopt));
    // No HTTP answer came, so there is no status to report. The error must be a TransportError,
    // which callers can tell apart from a refusal by the relay.
    QVERIFY2(r.errorAs<TransportError>(), qPrintable(r.errorText()));
    QVERIFY(!r.errorAs<RelayClient::Failure>());
    QCOMPARE(server.requests("POST", RelayClient::unregisterPath).size(), 1);
}

void TestRelayClient::snoozeList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("until"); // unix seconds of the first item; NaN: decoding fails
    QTest::addColumn<QString>("reason");

    // NaN marks the rows that must fail to decode. No real time can be mistaken for it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is kept when reading, though it is dropped when writing. A quarter second is
    // exact in a double, so the comparison can be exact too.
    QTest::newRow("fractional seconds")
        << QByteArray(R"({"snoozes":[{"thread_id":"t1","until":"2026-05-08T10:00:00.250Z"}],"label_id":"L"})")
        << 1778234400.25 << QString();
    QTest::newRow("whole seconds, extra keys ignored")
        << QByteArray(R"({"snoozes":[{"thread_id":"t1","until":"2026-05-08T10:00:00Z","subject":"x"}],"label_id":"L","v":2})")
        << 1778234400.0 << QString();
    // 12:00 at +02:00 is 10:00 UTC, so the expected number is the same as in the row above.
    QTest::newRow("time offset") << QByteArray(R"({"snoozes":[{"thread_id":"t1","until":"2026-05-08T12:00:00+02:00"}],"label_id":"L"})")
                                 << 1778234400.0 << QString();
    // A date that cannot be read fails the whole list, and the reason quotes the text as it was
    // received.
    QTest::newRow("date without time")
        << QByteArray(R"({"snoozes":[{"thread_id":"t1","until":"2026-05-08"}],"label_id":"L"})") << nan
        << QStringLiteral("bad date 2026-05-08");
    // A time without an offset is refused, because it would be read differently depending on the
    // local time zone.
    QTest::newRow("no offset") << QByteArray(R"({"snoozes":[{"thread_id":"t1","until":"2026-05-08T10:00:00"}],"label_id":"L"})")
                               << nan << QStringLiteral("bad date 2026-05-08T10:00:00");
    // No reason is given in this row and the next two, so they check the error type alone.
    QTest::newRow("number for a date") << QByteArray(R"({"snoozes":[{"thread_id":"t1","until":800000000}],"label_id":"L"})")
                                       << nan << QString();
    // The empty snooze list is not what fails here: label_id is required even when there is
    // nothing to list.
    QTest::newRow("label_id missing") << QByteArray(R"({"snoozes":[]})") << nan << QString();
    QTest::newRow("not JSON") << QByteArray("<html>") << nan << QString();
}

void TestRelayClient::snoozeList()
{
    QFETCH(QByteArray, body);
    QFETCH(double, until);
    QFETCH(QString, reason);
    // Sent as 200 with a JSON content type in all rows, even for the HTML text, so what fails is
    // the decoding and not the status.
    server.enqueue("POST", RelayClient::snoozesPath, FakeHttpServer::Answer::bytes(200, body, "application/json"));
    // The type argument makes post decode the answer into that record; the plain post in the other
    // tests does not ask for one.
    const auto r = settled(client().post<RelayClient::SnoozeList>(RelayClient::snoozesPath,
                                                                  RelayClient::Token{QStringLiteral("idt")}.toJson(), std::nullopt));
    // NaN is not equal to itself, so a comparison with == would never find these rows.
    if (std::isnan(until)) {
        const auto error = r.errorAs<DecodingError>();
        QVERIFY2(error, qPrintable(r.errorText()));
        if (!reason.isEmpty())
            QCOMPARE(error->reason(), reason);
        return;
    }
    QVERIFY2(r.ok(), qPrintable(r.errorText()));
    QCOMPARE(r.value->labelId, QStringLiteral("L"));
    QCOMPARE(r.value->snoozes.size(), 1);
    QCOMPARE(r.value->snoozes[0].threadId, QStringLiteral("t1"));
    QCOMPARE(r.value->snoozes[0].until.unixSeconds(), until);
}

void TestRelayClient::insecureBase_refusedBeforeSending()
{
    const QUrl plain(QStringLiteral("http://relay.example.com"));
    // The client is a temporary that lives until the end of this statement. That is long enough,
    // because settled waits for the result inside it.
    const auto r = settled(RelayClient(plain, &network).post(RelayClient::registerPath, {}, std::nullopt));
    QVERIFY2(r.errorAs<RelayClient::InsecureService>(), qPrintable(r.errorText()));
    // A refused address is an error of its own and must not look like an answer from the relay.
    QVERIFY(!r.errorAs<RelayClient::Failure>());
    // https and loopback http build requests.
    QCOMPARE(RelayClient(QUrl(QStringLiteral("https://relay.example.com")), &network).request(QStringLiteral("/v1/x"), std::nullopt).url(),
             QUrl(QStringLiteral("https://relay.example.com/v1/x")));
    // There is nothing to compare: the check is that building the request for a loopback address
    // raises no error. No connection to the port is made.
    RelayClient(QUrl(QStringLiteral("http://localhost:1")), &network).request(QStringLiteral("/v1/x"), std::nullopt);
}

void TestRelayClient::dates()
{
    QCOMPARE(RelayClient::encodeDate(may8), QStringLiteral("2026-05-08T10:00:00Z"));
    // Before 1970 the time is still cut towards the past: -0.5 becomes -1, which is 23:59:59.
    // Cutting towards zero would give midnight on the first of January 1970.
    QCOMPARE(RelayClient::encodeDate(Date::fromUnixSeconds(-0.5)), QStringLiteral("1969-12-31T23:59:59Z"));
    // Six decimals must survive reading, not just the three of a millisecond time.
    QCOMPARE(RelayClient::decodeDate(QStringLiteral("2026-05-08T10:00:00.123456Z"), {}).unixSeconds(), 1778234400.123456);
    // The form is right but the day does not exist. It must be refused, not carried over into
    // March.
    QVERIFY_THROWS_EXCEPTION(DecodingError, RelayClient::decodeDate(QStringLiteral("2026-02-30T10:00:00Z"), {}));
    // A decimal point needs at least one digit after it.
    QVERIFY_THROWS_EXCEPTION(DecodingError, RelayClient::decodeDate(QStringLiteral("2026-05-08T10:00:00.Z"), {}));
}

QTEST_GUILESS_MAIN(TestRelayClient)
#include "tst_relayclient.moc"
