// Opening a 20-message conversation whose 5 bodies stay on the server, against the fake Gmail
// host with a fixed delay on every answer: requests sent and wall time, also as a multiple of
// the delay (the critical path in round trips).
#include "BenchUtil.h"

#include "gmail/AuthService.h"
#include "support/DelayedGmailHost.h"
#include "support/FakeClock.h"
#include "support/FakeTokenServer.h"
#include "gmail/Keychain.h"
#include "store/MailStore.h"
#include "gmail/MemoryKeychainBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include "gmail/NetworkAccessManager.h"
#include <QTemporaryDir>

#include <memory>

namespace {

// The unit "x50ms" in the report below spells this value out, so both must be changed together.
constexpr int delayMs = 50;
constexpr int runs = 5;
const QString email = QStringLiteral("ada@example.com");

// Adds twenty messages one minute apart and returns the id of the new thread. `n` goes only into
// the subject; what makes a conversation new to the store is the id that the mailbox gives it.
QString addConversation(FakeMailbox &box, int n)
{
    QList<FakeMailbox::Message> messages;
    for (int i = 0; i < 20; ++i) {
        FakeMailbox::Message m;
        m.labelIds = {QStringLiteral("INBOX")};
        m.internalDate = 1767225600000 + i * 60000;
        m.headers = {{"From", "Grace <grace@example.org>"}, {"To", email}, {"Subject", QStringLiteral("Thread %1").arg(n)}};
        m.html = QStringLiteral("<p>%1</p>").arg(QString(2000, QChar(u'a' + i % 26)));
        m.bodiesAsAttachments = i % 4 == 3; // messages 3, 7, 11, 15 and the last one, 19
        messages.append(m);
    }
    return box.addThread(messages);
}

// Runs the open to its end on this thread's event loop; returns false when it failed.
bool openOnce(MailStore &store, const QString &threadID)
{
    ThreadSummary row;
    row.account = email;
    row.threadID = threadID;
    row.labelIDs = {QStringLiteral("INBOX")};
    bool done = false;
    bool ok = false;
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the temporary lambda at the
    // end of this statement. The pointers to the local flags stay valid because this function does
    // not return before `finished` is set.
    auto task = [](MailStore *s, ThreadSummary r, bool *finished, bool *succeeded) -> QCoro::Task<void> {
        try {
            co_await s->openThread(r, {});
            *succeeded = true;
        } catch (...) {
        }
        *finished = true;
    }(&store, row, &done, &ok);
    // The flag is set after success and after an exception alike, so a failed open ends the wait
    // too and returns false.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FakeClock clock;
    DelayedGmailHost gmail;
    FakeTokenServer token;
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    NetworkAccessManager network;
    gmail.mailbox().addSystemLabels();
    token.expectedClientId = QStringLiteral("client");
    token.validRefreshTokens = {QStringLiteral("1//refresh")};
    // The store starts with a refresh token only, one that the token server above has been told to
    // accept, so an access token must first be fetched. The warm-up takes that cost.
    keychain->set(Keychain::googleService(), email, QStringLiteral("1//refresh"));
    Endpoints e = Endpoints::defaults();
    e.gmailHost = gmail.host();
    e.tokenUrl = token.tokenUrl();
    e.clientId = QStringLiteral("client");
    auto auth = std::make_unique<AuthService>(e, clock, keychain, &network);
    MailStore::Services s;
    s.cacheRoot = dir.path();
    s.clock = &clock;
    s.endpoints = e;
    s.keychain = keychain;
    s.network = &network;
    // A plain pointer: `auth` stays owned here and must outlive the store, hence the order of the
    // resets at the end.
    s.auth = auth.get();
    auto store = std::make_unique<MailStore>(s);

    // Warm-up: token and connections, not measured.
    if (!openOnce(*store, addConversation(gmail.mailbox(), 0)))
        qFatal("bench_openthread: warm-up open failed");

    gmail.answerDelayMs = delayMs;
    double totalMs = 0;
    qsizetype requests = 0;
    // Starts at 1 because the warm-up used number 0. Each run opens a conversation the store has
    // not yet seen, so nothing cached by an earlier open shortens it.
    for (int run = 1; run <= runs; ++run) {
        const QString id = addConversation(gmail.mailbox(), run);
        // Done before the timer starts, so the requests counted below belong to this open alone.
        gmail.clearLog();
        QElapsedTimer timer;
        timer.start();
        if (!openOnce(*store, id))
            qFatal("bench_openthread: open failed");
        totalMs += timer.nsecsElapsed() / 1e6;
        // Overwritten by each run, so the report shows the count of the last open, while the time
        // is a mean over all five.
        requests = gmail.requests().size();
    }
    const double perOpenMs = totalMs / runs;
    bench::report("openthread.requests", double(requests), "requests");
    bench::report("openthread.time", perOpenMs, "ms");
    // An open of 160 ms gives 3.2, which means about three delayed answers waited for one after
    // another; requests in flight together share one delay.
    bench::report("openthread.time_in_delays", perOpenMs / delayMs, "x50ms");
    bench::report("openthread.max_in_flight", gmail.maxInFlight(), "requests");

    store.reset();
    auth.reset();
    return 0;
}
