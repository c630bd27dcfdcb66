// The demo's stand-in server: prints the settings that point a client at it, then the own-account
// sign-in codes it "e-mails", until it is ended.
//   --env-file PATH    also writes the settings there as NAME=value lines (for scripts/run.sh)
//   --exit-with-stdin  ends when standard input closes (so it never outlives the script that started it)
//   --verbose          shows the fakes' warnings
#include "DemoServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for Google and the Zorvel service, for a demo run."));
    parser.addHelpOption();
    const QCommandLineOption envFile(QStringLiteral("env-file"), QStringLiteral("Write the client settings to <path>."),
                                     QStringLiteral("path"));
    const QCommandLineOption exitWithStdin(QStringLiteral("exit-with-stdin"), QStringLiteral("End when standard input closes."));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Show the fakes' warnings."));
    parser.addOptions({envFile, exitWithStdin, verbose});
    parser.process(app);
    if (!parser.isSet(verbose))
        QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));

    DemoServer server;
    QObject::connect(&server, &DemoServer::said, &app, &print);

    QString settings;
    for (const auto &[name, value] : server.clientSettings())
        settings += name + u'=' + value + u'\n';
    if (parser.isSet(envFile)) {
        // Written whole, so a reader never sees half the settings.
        QSaveFile file(parser.value(envFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(settings.toUtf8()) < 0 || !file.commit()) {
            std::fprintf(stderr, "zorvel-demo-server: cannot write %s\n", qPrintable(parser.value(envFile)));
            return 1;
        }
    }
    print(QStringLiteral("Zorvel Mail demo stand-in on %1").arg(server.url().toString()));
    print(QStringLiteral("Sample accounts (each Google sign-in consents for the next one): %1")
              .arg(server.accountEmails().join(QStringLiteral(", "))));
    print(QStringLiteral("Client settings:\n") + settings.trimmed());

    if (parser.isSet(exitWithStdin)) {
        auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                notifier->setEnabled(false);
                app.quit();
            }
        });
    }
    return app.exec();
}
