// ctest-timeout: 360
// The built client on a Wayland compositor (a headless weston of the test's own) and on an X server
// (an Xvfb of its own under openbox), as a user with a signed-in account meets it: it starts, shows
// its window and, past the gate, the cached mail; opens a message in the web engine; opens Settings
// and a new message; and quits with Ctrl+Q, ending with exit code 0. Keys are typed on the client's
// standard input (--debug-keys-from-stdin): a Wayland compositor takes no keys from other programs.
// The keyring is a gnome-keyring on a private bus holding the session and the refresh token.
#include "ClientRun.h"
#include "gmail/ApiTypes.h"
#include "gmail/QtKeychainBackend.h"
#include "kit/TaskHelpers.h"
#include "model/AppId.h"
#include "model/CacheFolder.h"
#include "model/Json.h"
#include "model/MailAccount.h"
#include "store/ListRows.h"
#include "store/MasterStore.h"
#include "support/FakeTokenServer.h"
#include "support/PrivateDBus.h"
#include "support/SampleMailboxes.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

const QString clientId = QStringLiteral("test-client.apps.example");

// A display server of the test's own, with what the client needs to reach it; its processes end
// with this object, the last started first.
class DisplayServer
{
public:
    ~DisplayServer()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(5000))
                (*it)->kill();
        }
    }

    // A headless weston whose socket is made in `runtimeDir` (the client's XDG_RUNTIME_DIR).
    bool startWeston(const QString &runtimeDir)
    {
        const QString socket = QStringLiteral("zorvel-test-%1").arg(QCoreApplication::applicationPid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess *weston = start(QStringLiteral("weston"),
            { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                QStringLiteral("--idle-time=0"), QStringLiteral("--width=1600"), QStringLiteral("--height=1000") },
            env);
        // The socket's lock file is taken before the socket listens; the compositor is ready once
        // the socket is there.
        if (!weston || !QTest::qWaitFor([&] { return QFile::exists(runtimeDir + QLatin1Char('/') + socket) || !isRunning(weston); }, 20000)
            || !isRunning(weston))
            return false;
        m_env = { { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland") },
            { QStringLiteral("WAYLAND_DISPLAY"), socket } };
        m_unset = { QStringLiteral("DISPLAY") };
        return true;
    }

    // An Xvfb on a free display, managed by openbox.
    bool startX(const QString &scratch)
    {
        // -displayfd: Xvfb picks a free display and writes its number once it takes clients.
        QProcess *x = start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") },
            QProcessEnvironment::systemEnvironment(), QProcess::SeparateChannels);
        if (!x || !QTest::qWaitFor([&] { return x->canReadLine() || !isRunning(x); }, 20000) || !x->canReadLine())
            return false;
        const QString display = QLatin1Char(':') + QString::fromLatin1(x->readLine().trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // openbox runs its start-up command once it manages the screen.
        const QString ready = scratch + QStringLiteral("/openbox-ready");
        QProcess *wm = start(QStringLiteral("openbox"),
            { QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready }, env);
        if (!wm || !QTest::qWaitFor([&] { return QFile::exists(ready) || !isRunning(wm); }, 20000) || !QFile::exists(ready))
            return false;
        m_env = { { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") }, { QStringLiteral("DISPLAY"), display } };
        m_unset = { QStringLiteral("WAYLAND_DISPLAY") };
        return true;
    }

    void addTo(QProcessEnvironment &env) const
    {
        for (const QString &name : m_unset)
            env.remove(name);
        for (const auto &[name, value] : m_env)
            env.insert(name, value);
    }

    // What the servers printed, for a failure's message.
    QByteArray log() const
    {
        QByteArray out;
        for (const auto &p : m_processes) {
            out += p->program().toUtf8() + ": "
                + (p->processChannelMode() == QProcess::MergedChannels ? p->readAll() : p->readAllStandardError()) + '\n';
        }
        return out;
    }

private:
    static bool isRunning(QProcess *p) { return p->state() != QProcess::NotRunning; }

    QProcess *start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
        QProcess::ProcessChannelMode mode = QProcess::MergedChannels)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return nullptr;
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(mode);
        p->start(program, args);
        if (!p->waitForStarted(10000))
            return nullptr;
        m_processes.push_back(std::move(p));
        return m_processes.back().get();
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
    QList<std::pair<QString, QString>> m_env;
    QStringList m_unset;
};

} // namespace

class TestWindowSystems : public QObject
{
    Q_OBJECT

    PrivateDBus &m_bus;
    QTemporaryDir m_keyringHome;
    QProcess m_keyring;
    FakeGmailHost m_gmail;
    FakeTokenServer m_token;
    FakeRelayServer m_relay;
    MailAccount m_account;
    Page m_inbox;

public:
    explicit TestWindowSystems(PrivateDBus &bus)
        : m_bus(bus)
    {
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : { "weston", "Xvfb", "openbox", "gnome-keyring-daemon" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/deps.sh installs it)").arg(QLatin1String(tool))));
        }
        QVERIFY(m_bus.isRunning());
        // The keyring the clients read, on the test's bus; the secrets are written through it.
        QVERIFY(m_keyringHome.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_keyringHome.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_keyringHome.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_keyringHome.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
        QVERIFY(m_keyring.waitForStarted(10000));
        m_keyring.write("test"); // the login keyring's password, then end of input
        m_keyring.closeWriteChannel();
        QDBusConnection bus = m_bus.connect();
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(), 20000);

        m_account.email = SampleMailboxes::accountEmails(1).first();
        m_account.name = QStringLiteral("Ada");
        SampleMailboxes::Options options;
        options.accounts = 1;
        options.threadsPerAccount = 60;
        options.encodedWords = false;
        SampleMailboxes::fill(m_gmail.mailbox(), options, 0);
        m_token.expectedClientId = clientId;
        m_token.validRefreshTokens.insert(QStringLiteral("1//refresh"));
        // The cached inbox: the fake's inbox conversations as the list shows them.
        for (const QString &id : m_gmail.mailbox().threadIds()) {
            const auto thread = Json::decode<APIThread>(Json::compact(m_gmail.mailbox().threadJson(id, FakeMailbox::Format::Full)));
            QVERIFY(thread);
            if (const std::optional<ThreadSummary> row = summaryFromThread(*thread, m_account.email);
                row && row->labelIDs.contains(QStringLiteral("INBOX")))
                m_inbox.threads.append(*row);
        }
        QVERIFY(m_inbox.threads.size() > 5);
        std::sort(m_inbox.threads.begin(), m_inbox.threads.end(),
            [](const ThreadSummary &a, const ThreadSummary &b) { return a.date > b.date; });

        QtKeychainBackend keyring;
        QVERIFY(settled(keyring.write(QStringLiteral("s-1"), Keychain::masterService(), MasterStore::sessionAccount)).ok());
        QVERIFY(settled(keyring.write(QStringLiteral("1//refresh"), Keychain::googleService(), m_account.email)).ok());
    }

    void cleanupTestCase()
    {
        if (m_keyring.state() == QProcess::NotRunning)
            return;
        m_keyring.terminate();
        m_keyring.waitForFinished(5000);
    }

    void startsShowsMailAndQuits_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::newRow("wayland") << true;
        QTest::newRow("x11") << false;
    }
    void startsShowsMailAndQuits()
    {
        QFETCH(bool, wayland);
        QTemporaryDir home;
        std::optional<QProcessEnvironment> env = clientEnvironment(home, m_gmail, m_relay);
        QVERIFY(env);
        DisplayServer display;
        QVERIFY2(wayland ? display.startWeston(home.filePath(QStringLiteral("runtime"))) : display.startX(home.path()),
            display.log().constData());
        display.addTo(*env);
        env->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env->insert(QStringLiteral("ZORVEL_OAUTH_TOKEN_URL"), m_token.tokenUrl().toString());
        env->insert(QStringLiteral("ZORVEL_GOOGLE_CLIENT_ID"), clientId);
        env->remove(QStringLiteral("ZORVEL_GOOGLE_CLIENT_SECRET"));

        const CacheFolder cache(home.filePath(QStringLiteral("data/")) + appId() + QStringLiteral("/cache"));
        cache.writeCacheFile(QList<MailAccount>{ m_account }, QStringLiteral("accounts"));
        cache.writeCacheFile(m_inbox, m_account.email + QStringLiteral("/list-INBOX"));
        cache.writeBytes(QJsonDocument(QJsonObject{ { QStringLiteral("email"), QStringLiteral("me@zorvel.app") } })
                             .toJson(QJsonDocument::Compact),
            MasterStore::savedKey);

        QProcess client;
        client.setProcessEnvironment(*env);
        client.setProcessChannelMode(QProcess::SeparateChannels);
        const auto end = qScopeGuard([&] {
            if (client.state() != QProcess::NotRunning) {
                client.kill();
                client.waitForFinished(10000);
            }
        });
        QByteArray out;
        const auto said = [&] { return out + "\n-- stderr:\n" + client.readAllStandardError() + "\n" + display.log(); };
        // The window, the gate letting the session in, the cached rows painted; the probe then opens
        // the newest conversation, whose message the web engine loads.
        QVERIFY2(startUntil(client,
                     { QStringLiteral("--debug-print-windows"), QStringLiteral("--debug-startup-probe"),
                         QStringLiteral("--debug-keys-from-stdin") },
                     "window shown: main-window\n", out),
            said().constData());
        QVERIFY2(waitForLine(client, "startup: content shown", out), said().constData());
        QVERIFY2(waitForLine(client, "startup: list painted", out), said().constData());
        QVERIFY2(waitForLine(client, "startup: message loaded", out, 90000), said().constData());
        QVERIFY2(!out.contains(", with errors"), said().constData());

        // Settings, closed again with Ctrl+W; then a new message, closed with Esc (it holds the main
        // window's keys while it is open); then Ctrl+Q.
        const auto type = [&](const QByteArray &keys, const QByteArray &seen) {
            client.write(keys + '\n');
            return waitForLine(client, seen, out, 30000);
        };
        QVERIFY2(type("main-window: Ctrl+,", "window shown: settings-window\n"), said().constData());
        QVERIFY2(type("settings-window: Ctrl+W", "key Ctrl+W pressed in settings-window\n"), said().constData());
        QVERIFY2(type("main-window: Ctrl+N", "window shown: compose-view\n"), said().constData());
        QVERIFY2(type("compose-view: Esc", "key Esc pressed in compose-view\n"), said().constData());
        QVERIFY2(type("main-window: Ctrl+Q", "key Ctrl+Q pressed in main-window\n"), said().constData());
        QVERIFY2(client.waitForFinished(30000), said().constData());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.exitCode() == 0, said().constData());
    }
};

int main(int argc, char **argv)
{
    // The bus before anything in this process talks D-Bus, and after the application has gone: the
    // keyring library ends its connection only then, and a bus gone before would end the process.
    PrivateDBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QCoreApplication app(argc, argv);
    TestWindowSystems test(bus);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowsystems.moc"
