/*
 * Reports errors to a mail store and checks what becomes of them: a banner message, a
 * needs-sign-in mark, the change signals, or just a log line. A table drives reportError() through
 * each kind of error, quiet and loud, and separate tests cover repeats, removed accounts and the
 * log wording. Each store test sets the account list before reporting, because an error for an
 * account the store doesn't hold takes the log-only path. The signal counter is attached after the
 * setup, so it hears just the reports.
 */
#include "StoreFixture.h"
#include "support/MailStoreTesting.h"

#include "gmail/APIError.h"
#include "gmail/AuthError.h"
#include "gmail/Keychain.h"
#include "store/StoreLog.h"
#include "gmail/TransportError.h"

#include <QTest>

#include <stdexcept>

// QtTest stores table cells as QVariant, so both types must be known to the meta-type system
// before addColumn() and QFETCH can use them.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString a = QStringLiteral("ann@example.com");
// Only fills in the TransportError values below; no test sends a request to it.
const QUrl url(QStringLiteral("http://127.0.0.1:9/gmail/v1/users/me/labels"));

MailAccount account(const QString &email)
{
    MailAccount acc;
    acc.email = email;
    return acc;
}

// make_exception_ptr copies by the static type E, so pass the concrete error type: through a
// reference to a base class the copy would be sliced and classified as the base.
template<class E>
std::exception_ptr ptr(const E &e)
{
    return std::make_exception_ptr(e);
}

} // namespace

class TestErrorSink : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void signInAgainTwice_marksAndTellsOnce();
    void sameErrorTwice_notifiesOnce();
    void removedAccount_onlyLogged();
    void errorText_isTheLogDescription();
};

void TestErrorSink::decision_data()
{
    // "quiet" is input; the other two are results. An empty "message" means that no banner may
    // appear, and "marked" that the account lands in needsSignIn().
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<bool>("marked");

    // Takes the wording from the error itself, so these rows check that the banner shows
    // userText() without fixing its text. The rows with literal strings do fix it.
    const auto text = [](const ZorvelError &e) { return std::optional<QString>(e.userText()); };
    const std::optional<QString> none;
    const TransportError timedOut(TransportError::Kind::TimedOut, QNetworkReply::TimeoutError, url);
    const TransportError refused(TransportError::Kind::CannotConnectToHost, QNetworkReply::ConnectionRefusedError, url);
    // Has the same Kind::Other as the TLS failure below and differs only in the network error
    // code, yet one must stay silent and the other be shown. Kind alone can't decide it.
    const TransportError urlCancelled(TransportError::Kind::Other, QNetworkReply::OperationCanceledError, url);
    const TransportError tls(TransportError::Kind::Other, QNetworkReply::SslHandshakeFailedError, url);
    const RelayClient::Failure relay500(500, QStringLiteral("HTTP 500"));
    const APIError gmail(404, QStringLiteral("Requested entity was not found."));

    // Ten kinds of error whose outcome must not depend on quiet, giving twenty rows. Only the
    // kinds after the loop are silenced by it.
    for (bool quiet : {false, true}) {
        const char *q = quiet ? "quiet" : "loud";
        QTest::addRow("signInAgain %s", q) << ptr(AuthError::signInAgain(a)) << quiet << text(AuthError::signInAgain(a)) << true;
        QTest::addRow("noToken %s", q) << ptr(AuthError::noToken(a)) << quiet << text(AuthError::noToken(a)) << true;
        // A refresh that failed with a server status shows a banner but leaves the account
        // unmarked, unlike the two sign-in errors above.
        QTest::addRow("refreshFailed %s", q) << ptr(AuthError::refreshFailed(a, 503)) << quiet
                                             << text(AuthError::refreshFailed(a, 503)) << false;
        QTest::addRow("task cancelled %s", q) << ptr(CancellationError()) << quiet << none << false;
        QTest::addRow("URL cancelled %s", q) << ptr(urlCancelled) << quiet << none << false;
        QTest::addRow("relay 500 %s", q) << ptr(relay500) << quiet << std::optional<QString>(QStringLiteral("Push relay: HTTP 500")) << false;
        QTest::addRow("gmail answer %s", q) << ptr(gmail) << quiet << text(gmail) << false;
        QTest::addRow("decoding %s", q) << ptr(DecodingError(QStringLiteral("labels"), QStringLiteral("bad"))) << quiet
                                        << text(DecodingError(QStringLiteral("labels"), QStringLiteral("bad"))) << false;
        QTest::addRow("TLS failure (not transient) %s", q) << ptr(tls) << quiet << text(tls) << false;
        QTest::addRow("foreign exception %s", q) << ptr(std::runtime_error("disk on fire")) << quiet
                                                 << std::optional<QString>(QStringLiteral("disk on fire")) << false;
    }
    // From here on quiet matters: the same error gives no banner when quiet and its text when
    // loud, and neither marks the account.
    QTest::newRow("time-out quiet") << ptr(timedOut) << true << none << false;
    QTest::newRow("time-out loud") << ptr(timedOut) << false << std::optional<QString>(QStringLiteral("The request timed out.")) << false;
    QTest::newRow("cannot connect quiet") << ptr(refused) << true << none << false;
    QTest::newRow("cannot connect loud") << ptr(refused) << false << text(refused) << false;
    QTest::newRow("keychain locked quiet") << ptr(AuthError::keychainUnavailable(a)) << true << none << false;
    QTest::newRow("keychain locked loud") << ptr(AuthError::keychainUnavailable(a)) << false
                                          << text(AuthError::keychainUnavailable(a)) << false;
    QTest::newRow("store keychain call quiet") << ptr(Keychain::Unavailable(2)) << true << none << false;
    QTest::newRow("store keychain call loud") << ptr(Keychain::Unavailable(2)) << false << text(Keychain::Unavailable(2)) << false;
}

void TestErrorSink::decision()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, quiet);
    QFETCH(std::optional<QString>, message);
    QFETCH(bool, marked);
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a)});
    SignalCounter counter(store.get());

    store->reportError(error, a, quiet);
    QCOMPARE(store->errorMessage(), message);
    QCOMPARE(store->needsSignIn().contains(a), marked);
    // The optional converts to true when it holds a message, so a silent error must not emit the
    // signal at all, not even with an unchanged value.
    QCOMPARE(counter.count("errorMessageChanged"), message ? 1 : 0);
    QCOMPARE(counter.count("needsSignInChanged"), marked ? 1 : 0);
}

// An account already marked gets no second banner. The first report is quiet and still shows one;
// the second is loud and a different sign-in error, yet changes nothing, because the mark is
// already there.
void TestErrorSink::signInAgainTwice_marksAndTellsOnce()
{
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a)});
    store->reportError(AuthError::signInAgain(a), a, true);
    QCOMPARE(store->needsSignIn(), QSet<QString>{a});
    QVERIFY(store->errorMessage());
    store->setErrorMessage(std::nullopt); // the banner was dismissed
    // Created after the dismissal, which would otherwise be counted as a change of the message.
    SignalCounter counter(store.get());
    store->reportError(AuthError::noToken(a), a, false);
    QVERIFY(!store->errorMessage());
    QCOMPARE(counter.fired(), QStringList{});
}

// The second report carries an equal message, so the store's state doesn't change and the signal
// count stays at 1.
void TestErrorSink::sameErrorTwice_notifiesOnce()
{
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(a)});
    SignalCounter counter(store.get());
    store->reportError(RelayClient::Failure(409, QStringLiteral("gone")), a, false);
    store->reportError(RelayClient::Failure(409, QStringLiteral("gone")), a, false);
    QCOMPARE(store->errorMessage(), std::optional<QString>(QStringLiteral("Push relay: gone")));
    QCOMPARE(counter.fired(), QStringList{QStringLiteral("errorMessageChanged=1")});
    // A later, different report replaces the message.
    store->reportError(APIError(500, QStringLiteral("Backend Error")), QString(), false);
    // This report names no account, and still reaches the banner: the log-only rule for unknown
    // accounts doesn't apply to it.
    QCOMPARE(store->errorMessage(), std::optional<QString>(APIError(500, QStringLiteral("Backend Error")).userText()));
}

// Both errors would show a banner if the account were present, and the first would also mark it.
// With only another account in the store, they end in the log.
void TestErrorSink::removedAccount_onlyLogged()
{
    StoreFixture f;
    const auto store = f.make();
    MailStoreTesting(*store).setAccounts({account(QStringLiteral("other@example.com"))});
    SignalCounter counter(store.get());
    // Must come before the call that logs. It also makes the log line a requirement: QtTest fails
    // the test if an expected message never arrives.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ann@example.com: auth error signInAgain")));
    store->reportError(AuthError::signInAgain(a), a, false);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ann@example.com: RelayClient.Failure\\(status: 500")));
    store->reportError(RelayClient::Failure(500, QStringLiteral("HTTP 500")), a, false);
    QVERIFY(store->needsSignIn().isEmpty());
    QVERIFY(!store->errorMessage());
    QCOMPARE(counter.fired(), QStringList{});
}

void TestErrorSink::errorText_isTheLogDescription()
{
    QCOMPARE(errorText(std::make_exception_ptr(RelayClient::Failure(403, QStringLiteral("nope")))),
             QStringLiteral("RelayClient.Failure(status: 403, message: nope)"));
    QVERIFY(errorText(std::make_exception_ptr(AuthError::noToken(a))).contains(QStringLiteral("noToken")));
    // Only the end is compared, which leaves the text before the colon open.
    QVERIFY(errorText(std::make_exception_ptr(std::runtime_error("raw"))).endsWith(QStringLiteral(": raw")));
    // An int can be thrown but is no std::exception, so there is no what() to read and the fixed
    // fallback text is used.
    QCOMPARE(errorText(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
}

QTEST_GUILESS_MAIN(TestErrorSink)
#include "tst_errorsink.moc"
