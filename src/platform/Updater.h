#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

// Stands in for a software-update framework: it only reads a small JSON feed
// ({"version": "1.2.0", "notes": "...", "url": "https://..."}) and says what it found. It never
// downloads or runs anything. Without a feed (the usual case for a distribution's package) the
// manual check says that updates come from the package manager.
class Updater : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        enum class Kind { UpToDate, Available, NoFeed, Failed };
        Kind kind = Kind::Failed;
        QString version; // the feed's, when available
        QString notes; // plain text from the feed
        QUrl link; // only an https link; empty otherwise
        friend bool operator==(const Result &, const Result &) = default;
    };

    static inline const QString checkArgument = QStringLiteral("--check-updates");

    // `feed` empty: no feed. `network` is not owned.
    Updater(QUrl feed, QString currentVersion, QNetworkAccessManager *network, QObject *parent = nullptr);

    // Starts the updater; a background check when one argument equals "--check-updates" exactly.
    void start(const QStringList &arguments);
    // Checks quietly: only an available update is reported.
    void checkInBackground();
    // The user asked: every outcome is reported.
    void checkForUpdates();

    static bool wantsBackgroundCheck(const QStringList &arguments);
    // The feed's answer compared with `currentVersion`.
    static Result parseFeed(const QByteArray &body, const QString &currentVersion);

    bool started() const { return m_started; }
    int checksStarted() const { return m_checks; }
    const QUrl &feed() const { return m_feed; }

signals:
    void checked(const Updater::Result &result, bool userInitiated);

private:
    void check(bool userInitiated);

    QUrl m_feed;
    QString m_version;
    QPointer<QNetworkAccessManager> m_network;
    bool m_started = false;
    int m_checks = 0;
};
