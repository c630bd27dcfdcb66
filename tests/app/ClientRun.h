#pragma once

// Header-only: the built client started as a user starts it, through scripts/run.sh, for the tests
// that run the real binary (ZORVEL_SOURCE_ROOT and ZORVEL_BUILD_ROOT name the trees).

#include "support/FakeGmailHost.h"
#include "support/FakeRelayServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The client's environment: offscreen, the usual folders made in `home`, the fakes for Gmail and
// the relay; nothing when a folder cannot be made.
inline std::optional<QProcessEnvironment> clientEnvironment(const QTemporaryDir &home, const FakeGmailHost &gmail,
                                                            const FakeRelayServer &relay)
{
    if (!home.isValid())
        return std::nullopt;
    for (const char *dir : { "data", "cache", "config", "runtime" }) {
        if (!QDir().mkpath(home.filePath(QString::fromLatin1(dir))))
            return std::nullopt;
    }
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("ZORVEL_GMAIL_HOST"), gmail.host().toString());
    env.insert(QStringLiteral("ZORVEL_SERVICE_URL"), relay.baseUrl().toString());
    env.insert(QStringLiteral("ZORVEL_OAUTH_TOKEN_URL"), relay.baseUrl().toString() + QStringLiteral("/token"));
    env.insert(QStringLiteral("ZORVEL_OAUTH_AUTHORIZE_URL"), relay.baseUrl().toString() + QStringLiteral("/auth"));
    return env;
}

// True once the client's output holds `line`, false when it ended first or `ms` went by. `out`
// collects what it printed.
inline bool waitForLine(QProcess &client, const QByteArray &line, QByteArray &out, int ms = 60000)
{
    (void)QTest::qWaitFor(
        [&] {
            out += client.readAllStandardOutput();
            return out.contains(line) || client.state() == QProcess::NotRunning;
        },
        ms);
    return out.contains(line);
}

// Starts the built client through scripts/run.sh with `arguments`; true once its output holds
// `line` (see waitForLine).
inline bool startUntil(QProcess &client, const QStringList &arguments, const QByteArray &line, QByteArray &out)
{
    client.start(QStringLiteral("bash"),
        QStringList{ QStringLiteral(ZORVEL_SOURCE_ROOT "/scripts/run.sh"), QStringLiteral("--build-dir"),
            QStringLiteral(ZORVEL_BUILD_ROOT) }
            + arguments);
    return client.waitForStarted(10000) && waitForLine(client, line, out);
}
