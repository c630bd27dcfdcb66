// Start-up and memory of the real client, each beside a floor program run in the same benchmark:
// - start-up: process start to the first paint of the cached conversation list (All Inboxes, which
//   the client's start-up probe selects the moment the main content appears, as Ctrl+1 would),
//   5 accounts x 500 rows, then x 20,000 (100,000 rows), against startup_floor, a bare window with a
//   three-pane splitter and a QListView of as many plain rows as the client's list shows.
//   Goal: <= 1.5 x at 2,500 rows and at 100,000;
// - memory: peak resident set of the client when its list has painted, when it has filled in and
//   painted the whole list (still before any message) and once one HTML message has loaded (web
//   engine helper processes included), against the floor, and startup_floor_web (the floor with
//   one web view that loads the same HTML). Goal before the first message, at both readings:
//   <= 1.5 x the floor + 40 MB per 100,000 cached rows.
// Both run offscreen and on an Xvfb the benchmark starts (xcb), where the window's GL costs show;
// ZORVEL_BENCH_PLATFORMS="offscreen" (or "xcb") keeps one; ZORVEL_BENCH_SCALES,
// ZORVEL_BENCH_VERBOSE and ZORVEL_BENCH_CLIENT_WRAP below.
// The client starts from a cache written by the store's own writers, with private folders and a
// private session bus whose gnome-keyring holds the own-account session and each account's
// refresh token, so its gate opens without network; fake Google and relay servers on 127.0.0.1
// (on their own thread) answer the refreshes it makes after start and the message it opens.
// Times are taken here, from just before a process starts to the line it prints: median and range
// of ZORVEL_BENCH_RUNS runs (5 by default), the programs taking turns, with the load average
// before and after each set; on X each program starts once the server has freed what the previous
// one left.
#include "BenchUtil.h"
#include "SampleRows.h"

#include "gmail/ApiTypes.h"
#include "gmail/Keychain.h"
#include "gmail/MimeReader.h"
#include "model/AppId.h"
#include "model/CacheFolder.h"
#include "model/Json.h"
#include "model/MailAccount.h"
#include "model/MailLabel.h"
#include "store/ListRows.h"
#include "store/MasterStore.h"
#include "support/FakeGmailHost.h"
#include "support/FakeRelayServer.h"
#include "support/FakeTokenServer.h"
#include "support/PrivateDBus.h"
#include "support/SampleMailboxes.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

constexpr int accountCount = 5;
constexpr double MB = 1024.0;
const QString clientId = QStringLiteral("bench-client.apps.example");

// Thrown to main(), so the keyring, the bus and the fakes end before the benchmark does.
struct Failure
{
    QString why;
};

[[noreturn]] void fail(const QString &why)
{
    throw Failure{why};
}

// ---- Memory of a process and everything it started

long statusKb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The fields of /proc/<pid>/stat after the command name (which may hold spaces and parentheses):
// the state first, then the parent; empty when the process is gone.
QList<QByteArray> statFields(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

QList<qint64> descendants(qint64 root)
{
    std::multimap<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        const QList<QByteArray> fields = number ? statFields(pid) : QList<QByteArray>{};
        if (!fields.isEmpty())
            children.emplace(fields.value(1).toLongLong(), pid);
    }
    QList<qint64> out;
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeLast();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            out.append(it->second);
            pending.append(it->second);
        }
    }
    return out;
}

// Whether `pid` still runs: gone, or a zombie whose memory is already given back.
bool running(qint64 pid)
{
    const QByteArray state = statFields(pid).value(0);
    return !state.isEmpty() && state != "Z" && state != "X";
}

// CPU time `pid` has used, in microseconds; -1 when it cannot be read.
qint64 cpuMicroseconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool number = false;
    const qint64 ns = f.readAll().split(' ').value(0).toLongLong(&number);
    return number ? ns / 1000 : -1;
}

// Waits until `pid` has used less than a millisecond of CPU over 20 ms (at most 5 s). The X server
// frees an ended program's windows and pixmaps for up to ~60 ms after it has gone: a program
// started meanwhile waits for the server in its first round trips, and which program follows which
// would then decide the figures.
void waitUntilIdle(qint64 pid)
{
    if (pid <= 0)
        return;
    QElapsedTimer waited;
    waited.start();
    qint64 before = cpuMicroseconds(pid);
    while (before >= 0 && waited.elapsed() < 5000) {
        QThread::msleep(20);
        const qint64 now = cpuMicroseconds(pid);
        if (now < 0 || now - before < 1000)
            return;
        before = now;
    }
}

// Peak resident sets: the process's own and the sum over it and its helpers (shared pages count in
// each, so the sum is an upper bound).
struct Memory
{
    double mainMb = 0;
    double treeMb = 0;
    int helpers = 0;
};

Memory memoryOf(qint64 pid)
{
    Memory m;
    m.mainMb = statusKb(pid, "VmHWM") / MB;
    m.treeMb = m.mainMb;
    for (qint64 child : descendants(pid)) {
        m.treeMb += statusKb(child, "VmHWM") / MB;
        ++m.helpers;
    }
    return m;
}

// ---- One run of a program

struct Run
{
    double paintMs = -1;
    int rows = 0;
    Memory atPaint;
    double wholeMs = -1; // the client: the whole list painted, no message open yet
    int wholeRows = 0;
    Memory atWhole;
    double messageMs = -1;
    Memory afterMessage;
};

// ZORVEL_BENCH_VERBOSE: every line the programs print (the client's start-up steps) is echoed, with the
// time it arrived here in brackets (the steps' own times count from a start time in 10 ms ticks).
bool verbose()
{
    static const bool on = qEnvironmentVariableIsSet("ZORVEL_BENCH_VERBOSE");
    return on;
}

// Starts `program`, waits for its "list painted" line (and its "message loaded" line when asked
// for), measures at each, then ends it as a session end would.
Run runOnce(const QString &program, const QStringList &args, const QProcessEnvironment &env, bool waitForMessage,
            qint64 server)
{
    Run run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    // ZORVEL_BENCH_CLIENT_WRAP="perf record -g -o client.data": the client runs under that command
    // (its memory figures are then the wrapper's).
    const QStringList wrap = qEnvironmentVariable("ZORVEL_BENCH_CLIENT_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!wrap.isEmpty() && program == QLatin1String(ZORVEL_CLIENT_BINARY))
        p.start(wrap.first(), wrap.mid(1) + QStringList{program} + args);
    else
        p.start(program, args);
    if (!p.waitForStarted(20000))
        fail(program + QStringLiteral(" did not start"));
    const auto finished = [&] { return run.paintMs >= 0 && (!waitForMessage || run.messageMs >= 0); };
    QElapsedTimer limit;
    limit.start();
    while (!finished() && limit.elapsed() < 180000) {
        if (!p.canReadLine() && !p.waitForReadyRead(1000)) {
            if (p.state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (verbose())
                std::printf("  %s: [%.1f] %s", qPrintable(QFileInfo(program).fileName()), ms, line.constData());
            // "…, N rows, peak K kB": the program's own peak at that moment, read before it goes
            // on (the client opens a message next); the helpers' as read here.
            const auto readRows = [&](Memory &memory) {
                memory = memoryOf(p.processId());
                static const QRegularExpression rowsLine(QStringLiteral(R"(, (\d+) rows(?:, peak (\d+) kB)?)"));
                const QRegularExpressionMatch m = rowsLine.match(QString::fromUtf8(line));
                if (const long peak = m.captured(2).toLong(); peak > 0) {
                    memory.treeMb += peak / MB - memory.mainMb;
                    memory.mainMb = peak / MB;
                }
                return m.captured(1).toInt();
            };
            if (line.startsWith("startup: list painted after") && run.paintMs < 0) {
                run.paintMs = ms;
                run.rows = readRows(run.atPaint);
            } else if (line.startsWith("startup: list whole after") && run.wholeMs < 0) {
                run.wholeMs = ms;
                run.wholeRows = readRows(run.atWhole);
            } else if (line.startsWith("startup: message loaded after") && run.messageMs < 0) {
                run.messageMs = ms;
                run.afterMessage = memoryOf(p.processId());
            }
        }
    }
    // A web engine's helpers end a few milliseconds after the program, and the X server (`server`,
    // 0 offscreen) frees its windows after that: the next run starts once both are done, so no
    // program starts beside the end of another.
    const QList<qint64> helpers = descendants(p.processId());
    p.terminate();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    QElapsedTimer ending;
    ending.start();
    while (std::any_of(helpers.begin(), helpers.end(), running) && ending.elapsed() < 10000)
        QThread::msleep(5);
    waitUntilIdle(server);
    if (run.paintMs < 0)
        fail(QStringLiteral("%1 never painted its list; it said:\n%2")
                 .arg(program, QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())));
    if (waitForMessage && run.messageMs < 0)
        std::fprintf(stderr, "bench_startup: %s never loaded its message\n%s\n", qPrintable(program),
                     p.readAllStandardError().right(4000).constData());
    return run;
}

// ---- Fixtures: fake servers, keyring, cache

// The fake services, made and answering on their own thread so the runs' clocks never wait for them.
struct Fakes
{
    FakeGmailHost gmail;
    FakeTokenServer token;
    FakeRelayServer relay;
};

// The thread the fakes live and answer on; they are made on it and end on it.
class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        run([this] { m_fakes = std::make_unique<Fakes>(); });
    }
    ~ServerThread()
    {
        QThread *const here = QThread::currentThread();
        run([this, here] {
            m_fakes.reset();
            m_anchor.moveToThread(here); // from its own thread, as Qt requires
        });
        m_thread.quit();
        m_thread.wait();
    }

    Fakes &fakes() { return *m_fakes; }
    // Runs `f` on the thread and waits for it; `f` must not throw.
    template <typename F> void run(F f) { QMetaObject::invokeMethod(&m_anchor, f, Qt::BlockingQueuedConnection); }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<Fakes> m_fakes;
};

struct HtmlThread
{
    ThreadSummary row;
    QString html;
};

// The fake mailbox's conversation with the largest HTML message (a newsletter): its list row and
// that message's HTML.
HtmlThread findHtmlThread(FakeMailbox &box, const QString &account)
{
    std::optional<HtmlThread> best;
    for (const QString &id : box.threadIds()) {
        const std::optional<APIThread> thread
            = Json::decode<APIThread>(Json::compact(box.threadJson(id, FakeMailbox::Format::Full)));
        if (!thread)
            continue;
        for (const APIMessage &m : thread->messages) {
            const MIME::Parsed parsed = MIME::parse(m);
            if (!parsed.detail.isHTML || (best && best->html.size() >= parsed.detail.body.size()))
                continue;
            std::optional<ThreadSummary> row = summaryFromThread(*thread, account);
            if (!row)
                continue;
            if (!row->labelIDs.contains(QStringLiteral("INBOX")))
                row->labelIDs.prepend(QStringLiteral("INBOX"));
            best = HtmlThread{*row, parsed.detail.body};
        }
    }
    if (!best)
        fail(QStringLiteral("the sample mailbox has no HTML message"));
    return *best;
}

QCoro::Task<bool> storeSecrets(QList<std::pair<QString, QString>> accounts, QString session)
{
    try {
        co_await Keychain::write(session, Keychain::masterService(), MasterStore::sessionAccount);
        for (const auto &[email, token] : accounts)
            co_await Keychain::write(token, Keychain::googleService(), email);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// A gnome-keyring on the private bus, unlocked, ending with this object.
class Keyring
{
public:
    Keyring(PrivateDBus &bus, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("HOME"), home);
        m_daemon.setProcessEnvironment(env);
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_daemon.waitForStarted(10000))
            fail(QStringLiteral("gnome-keyring-daemon did not start"));
        // The login keyring's password, then end of input; written at once, not from the loop.
        m_daemon.write("bench");
        m_daemon.waitForBytesWritten(5000);
        m_daemon.closeWriteChannel();
        QDBusConnection connection = bus.connect();
        QElapsedTimer waited;
        waited.start();
        while (!connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
            if (waited.elapsed() > 20000 || m_daemon.state() == QProcess::NotRunning)
                fail(QStringLiteral("the keyring never appeared on the private bus: ")
                     + QString::fromLocal8Bit(m_daemon.readAllStandardError()));
            m_daemon.waitForReadyRead(50);
        }
    }
    ~Keyring()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }

private:
    QProcess m_daemon;
};

void copyTree(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            fail(QStringLiteral("cannot copy %1").arg(source));
    }
}

// What the client reads at start: accounts, labels, each account's cached inbox (the HTML
// conversation newest in the first account's), and the own account's e-mail.
void writeCache(const QString &root, const QStringList &emails, int rowsPerAccount, const HtmlThread &html,
                const QString &ownEmail)
{
    QDir(root).removeRecursively();
    const CacheFolder cache(root);
    QRandomGenerator rng(26);
    QList<MailAccount> accounts;
    for (int a = 0; a < emails.size(); ++a) {
        const MailAccount account = sampleAccount(emails.at(a), a);
        accounts.append(account);
        cache.writeCacheFile(sampleLabels(), account.email + QStringLiteral("/labels"));
        Page page = sampleInboxPage(account.email, a, rowsPerAccount, rng);
        if (a == 0) {
            ThreadSummary first = html.row;
            first.date = Date(page.threads.first().date.secondsSinceReference() + 600);
            page.threads.first() = first;
        }
        cache.writeCacheFile(page, account.email + QStringLiteral("/list-INBOX"));
    }
    cache.writeCacheFile(accounts, QStringLiteral("accounts"));
    cache.writeBytes(QJsonDocument(QJsonObject{{QStringLiteral("email"), ownEmail}}).toJson(QJsonDocument::Compact),
                     MasterStore::savedKey);
}

// ---- The benchmark

// The 1-minute load average, as /proc/loadavg has it: figures taken on a busy machine say so.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// Median and range of one figure over the runs.
struct Spread
{
    double median = 0, min = 0, max = 0;
};

template <typename T, typename F> Spread spreadOf(const QList<T> &runs, F f)
{
    std::vector<double> v;
    for (const T &r : runs)
        v.push_back(f(r));
    if (v.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(v.cbegin(), v.cend());
    return {bench::median(v), *lo, *hi};
}

struct Figures
{
    int runs = 0;
    int rows = 0;
    int helpersAtPaint = 0;
    Spread clientMs, floorMs, floorWebMs, ratio;
    Spread clientMb, floorMb, clientAfterMb, clientAfterMainMb, floorWebAfterMb;
    Spread clientWholeMs, clientWholeMb;
    int wholeRows = 0;
    double loadBefore = 0, loadAfter = 0;
};

// `server` is the process number of the X server the programs draw on (0 offscreen).
Figures measure(int runs, const QString &seed, const QString &cacheDir, const QString &htmlFile,
                const QProcessEnvironment &env, qint64 server, int cachedRows)
{
    const QString client = QStringLiteral(ZORVEL_CLIENT_BINARY);
    const QString floor = QStringLiteral(ZORVEL_FLOOR_BINARY);
    const QString floorWeb = QStringLiteral(ZORVEL_FLOOR_WEB_BINARY);
    const QStringList clientArgs{QStringLiteral("--debug-startup-probe")};
    // A fresh copy of the cache each time: the client writes what its refreshes bring.
    const auto runClient = [&] {
        copyTree(seed, cacheDir);
        return runOnce(client, clientArgs, env, true, server);
    };

    Figures f;
    f.runs = runs;
    f.loadBefore = loadAverage();
    // Warm-up, untimed: the page cache holds every library and file afterwards.
    const Run warm = runClient();
    // The floor lists every cached row: a long list paints its newest rows first and fills in the
    // rest, so the client's count at its first paint is not the list's size.
    const QStringList floorArgs{QString::number(std::max(warm.rows, cachedRows))};
    runOnce(floor, floorArgs, env, false, server);
    runOnce(floorWeb, floorArgs + QStringList{htmlFile}, env, true, server);

    // The programs take turns, so a slow stretch of the machine falls on all of them.
    QList<Run> clientRuns, floorRuns, floorWebRuns;
    QList<double> ratios;
    for (int i = 0; i < runs; ++i) {
        clientRuns.append(runClient());
        floorRuns.append(runOnce(floor, floorArgs, env, false, server));
        floorWebRuns.append(runOnce(floorWeb, floorArgs + QStringList{htmlFile}, env, true, server));
        ratios.append(clientRuns.last().paintMs / floorRuns.last().paintMs);
    }
    f.loadAfter = loadAverage();
    f.rows = warm.rows;
    for (const Run &r : clientRuns)
        f.helpersAtPaint = std::max(f.helpersAtPaint, r.atPaint.helpers);
    f.clientMs = spreadOf(clientRuns, [](const Run &r) { return r.paintMs; });
    f.floorMs = spreadOf(floorRuns, [](const Run &r) { return r.paintMs; });
    f.floorWebMs = spreadOf(floorWebRuns, [](const Run &r) { return r.paintMs; });
    f.ratio = spreadOf(ratios, [](double r) { return r; });
    f.clientMb = spreadOf(clientRuns, [](const Run &r) { return r.atPaint.treeMb; });
    f.clientWholeMs = spreadOf(clientRuns, [](const Run &r) { return r.wholeMs; });
    f.clientWholeMb = spreadOf(clientRuns, [](const Run &r) { return r.atWhole.treeMb; });
    f.wholeRows = warm.wholeRows;
    f.floorMb = spreadOf(floorRuns, [](const Run &r) { return r.atPaint.treeMb; });
    f.clientAfterMb = spreadOf(clientRuns, [](const Run &r) { return r.afterMessage.treeMb; });
    f.clientAfterMainMb = spreadOf(clientRuns, [](const Run &r) { return r.afterMessage.mainMb; });
    f.floorWebAfterMb = spreadOf(floorWebRuns, [](const Run &r) { return r.afterMessage.treeMb; });
    return f;
}

// "name: median unit (range min-max, note)".
void reportSpread(const QString &name, const Spread &s, const QString &unit, const QString &note = {})
{
    QString text = QStringLiteral("%1 (range %2-%3").arg(unit, QString::fromLatin1(bench::formatValue(s.min)),
                                                             QString::fromLatin1(bench::formatValue(s.max)));
    if (!note.isEmpty())
        text += QStringLiteral(", ") + note;
    bench::report(name, s.median, text + QLatin1Char(')'));
}

// The start-up goal: 1.5 x the floor, for the small cache and for 100,000 rows.
void report(const QString &scale, const Figures &f, int cachedRows, double ratioGoal)
{
    const auto name = [&scale](const char *what) { return QStringLiteral("%1_%2").arg(QLatin1String(what), scale); };
    const QString runs = QStringLiteral("%1 runs").arg(f.runs);
    bench::report(name("startup.load_average"), f.loadBefore,
                  QStringLiteral("(1 min, before; %1 after)").arg(QString::fromLatin1(bench::formatValue(f.loadAfter))));
    bench::report(name("startup.rows"), f.rows, QStringLiteral("rows in the list"));
    reportSpread(name("startup.client_ms"), f.clientMs, QStringLiteral("ms"), runs);
    reportSpread(name("startup.floor_ms"), f.floorMs, QStringLiteral("ms"), runs);
    reportSpread(name("startup.floor_with_webengine_linked_ms"), f.floorWebMs, QStringLiteral("ms"), runs);
    bench::report(name("startup.ratio"), f.clientMs.median / f.floorMs.median,
                  QStringLiteral("x of the medians (goal <= %1; per-turn range %2-%3)")
                      .arg(ratioGoal)
                      .arg(QString::fromLatin1(bench::formatValue(f.ratio.min)), QString::fromLatin1(bench::formatValue(f.ratio.max))));
    bench::report(name("startup.web_helpers_at_paint"), f.helpersAtPaint, QStringLiteral("processes (goal 0)"));
    const double goalMb = 1.5 * f.floorMb.median + 40.0 * cachedRows / 100000.0;
    reportSpread(name("memory.client_mb_before_message"), f.clientMb, QStringLiteral("MB"),
                 QStringLiteral("goal <= %1").arg(QString::fromLatin1(bench::formatValue(goalMb))));
    reportSpread(name("startup.client_list_whole_ms"), f.clientWholeMs, QStringLiteral("ms"),
                 QStringLiteral("%1 rows").arg(f.wholeRows));
    reportSpread(name("memory.client_mb_list_whole"), f.clientWholeMb, QStringLiteral("MB"),
                 QStringLiteral("before the first message; goal <= %1").arg(QString::fromLatin1(bench::formatValue(goalMb))));
    reportSpread(name("memory.floor_mb"), f.floorMb, QStringLiteral("MB"));
    bench::report(name("memory.goal_mb_before_message"), goalMb, QStringLiteral("MB (1.5 x floor + 40 MB per 100,000 rows)"));
    reportSpread(name("memory.client_mb_after_message"), f.clientAfterMb, QStringLiteral("MB"), QStringLiteral("with web helpers"));
    reportSpread(name("memory.client_main_mb_after_message"), f.clientAfterMainMb, QStringLiteral("MB"),
                 QStringLiteral("client process only"));
    reportSpread(name("memory.floor_web_mb_after_message"), f.floorWebAfterMb, QStringLiteral("MB"), QStringLiteral("with web helpers"));
}

// An X server of its own (Xvfb on a free display, the size the tests use), ending with this
// object: the GL cost of the window only shows on a real platform plugin, not offscreen.
class XServer
{
public:
    XServer()
    {
        // -displayfd: Xvfb picks a free display and writes its number once it takes clients.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!m_server.canReadLine() && waited.elapsed() < 20000 && m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(200);
        bool number = false;
        const int display = m_server.readLine().trimmed().toInt(&number);
        if (number)
            m_display = QStringLiteral(":%1").arg(display);
    }
    ~XServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    // Empty when the server did not start.
    QString display() const { return m_display; }
    qint64 pid() const { return m_server.processId(); }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

static int run(int argc, char **argv)
{
    // The private bus before anything in this process talks D-Bus: the keyring is written through it.
    PrivateDBus bus;
    if (!bus.isRunning())
        fail(QStringLiteral("no private session bus (is dbus-daemon installed?)"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QCoreApplication app(argc, argv);

    QTemporaryDir home;
    if (!home.isValid())
        fail(QStringLiteral("no temporary folder"));
    for (const char *dir : {"data", "cache", "config", "runtime", "seed"})
        QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Keyring keyring(bus, home.path());

    ServerThread servers;
    Fakes &fakes = servers.fakes();
    const QStringList emails = SampleMailboxes::accountEmails(accountCount);
    servers.run([&] {
        SampleMailboxes::Options options;
        options.accounts = 1;
        options.threadsPerAccount = 150;
        SampleMailboxes::fill(fakes.gmail.mailbox(), options, 0);
        fakes.token.expectedClientId = clientId;
        for (const QString &email : emails)
            fakes.token.validRefreshTokens.insert(QStringLiteral("refresh-") + email);
    });
    // Read here, before any request: the mailbox is not touched by the server thread yet.
    const HtmlThread html = findHtmlThread(fakes.gmail.mailbox(), emails.first());

    QList<std::pair<QString, QString>> tokens;
    for (const QString &email : emails)
        tokens.append({email, QStringLiteral("refresh-") + email});
    if (!QCoro::waitFor(storeSecrets(tokens, QStringLiteral("bench-session"))))
        fail(QStringLiteral("the keyring refused the secrets"));

    const QString htmlFile = home.filePath(QStringLiteral("message.html"));
    {
        QFile f(htmlFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(html.html.toUtf8()) < 0)
            fail(QStringLiteral("cannot write the floor's message"));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZORVEL_GMAIL_HOST"), fakes.gmail.host().toString());
    env.insert(QStringLiteral("ZORVEL_OAUTH_TOKEN_URL"), fakes.token.tokenUrl().toString());
    env.insert(QStringLiteral("ZORVEL_OAUTH_AUTHORIZE_URL"), fakes.relay.baseUrl().toString() + QStringLiteral("/auth"));
    env.insert(QStringLiteral("ZORVEL_SERVICE_URL"), fakes.relay.baseUrl().toString());
    env.insert(QStringLiteral("ZORVEL_GOOGLE_CLIENT_ID"), clientId);
    env.remove(QStringLiteral("ZORVEL_GOOGLE_CLIENT_SECRET"));

    const QString cacheDir = home.filePath(QStringLiteral("data/")) + appId() + QStringLiteral("/cache");
    const QString seed = home.filePath(QStringLiteral("seed"));
    const QString ownEmail = QStringLiteral("me@zorvel.app");
    const int runsOverride = qEnvironmentVariableIntValue("ZORVEL_BENCH_RUNS");
    const int runs = runsOverride > 0 ? runsOverride : 5;

    // Offscreen, then on an X server of the benchmark's own unless ZORVEL_BENCH_PLATFORMS names
    // fewer ("offscreen", "xcb").
    const QStringList platforms = qEnvironmentVariableIsSet("ZORVEL_BENCH_PLATFORMS")
        ? qEnvironmentVariable("ZORVEL_BENCH_PLATFORMS").split(QLatin1Char(' '), Qt::SkipEmptyParts)
        : QStringList{QStringLiteral("offscreen"), QStringLiteral("xcb")};
    std::unique_ptr<XServer> x;
    QList<std::pair<QString, QProcessEnvironment>> envs;
    for (const QString &platform : platforms) {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (platform == QLatin1String("xcb")) {
            x = std::make_unique<XServer>();
            if (x->display().isEmpty()) {
                std::fprintf(stderr, "bench_startup: Xvfb did not start; no figures on X\n");
                continue;
            }
            e.insert(QStringLiteral("DISPLAY"), x->display());
            e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        envs.append({platform, e});
    }

    struct Scale
    {
        const char *name;
        int rowsPerAccount;
        double ratioGoal;
    };
    // ZORVEL_BENCH_SCALES="2500" (or "100k") keeps one size.
    const QStringList scales = qEnvironmentVariable("ZORVEL_BENCH_SCALES", QStringLiteral("2500 100k"))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const Scale &scale : {Scale{"2500", 500, 1.5}, Scale{"100k", 20000, 1.5}}) {
        if (!scales.contains(QLatin1String(scale.name)))
            continue;
        writeCache(seed, emails, scale.rowsPerAccount, html, ownEmail);
        for (const auto &[platform, e] : envs) {
            const qint64 server = platform == QLatin1String("xcb") && x ? x->pid() : 0;
            const Figures f = measure(runs, seed, cacheDir, htmlFile, e, server, accountCount * scale.rowsPerAccount);
            report(QStringLiteral("%1_%2").arg(QLatin1String(scale.name), platform), f, accountCount * scale.rowsPerAccount,
                   scale.ratioGoal);
        }
    }

    return 0;
}

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const Failure &f) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(f.why));
        return 1;
    }
}
