#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class Clock;
class NetworkAccessManager;

// Sender logos from the application's own service, kept in memory for the process and on disk
// across launches: "<domain>.png" for ever, a "<domain>.none" marker (the service has no logo)
// for 7 days. One request per domain at a time, however many avatars ask. Lives on the GUI
// thread; callers get a QFuture that every waiter may read.
class Avatars : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString folder;                           // the "avatars" folder, created on the first answer
        QUrl serviceUrl;                          // base URL; "v1/avatar/<domain>.png" is appended
        NetworkAccessManager *network = nullptr;  // not owned
        const Clock *clock = nullptr;             // null: Clock::system()
        std::chrono::milliseconds timeout{30000}; // inactivity time-out of one request
    };

    explicit Avatars(Options options, QObject *parent = nullptr);

    // GenericCacheLocation/<app id>/avatars, the service URL of the endpoints and the shared
    // network access manager; made on first use from the GUI thread.
    static Avatars &shared();
    static QString standardFolder();

    // The logo bytes of a domain, or none when the service has none or could not be reached this
    // time. Only domains that domain(of:) gives are looked up; anything else is none at once.
    QFuture<std::optional<QByteArray>> logo(const QString &domain);

    // The registrable domain of an address that may have a logo: lower case, letters, numbers
    // and "-" in each label, two labels (three under a country's second-level label); none for
    // personal-mail domains and malformed addresses.
    static std::optional<QString> domain(const std::optional<QString> &address);

    // Decoded logos for painting, GUI thread only; emptied whole above 500 entries.
    static std::optional<QImage> cachedLogo(const std::optional<QString> &domain);
    static void storeDecodedLogo(const QString &domain, const QImage &image);
    static void clearDecodedLogos();

    // Marker lifetime.
    static constexpr double noneMarkerSeconds = 604800;

private:
    struct Loaded
    {
        std::optional<QByteArray> bytes;
        bool definitive = false;
    };

    QCoro::Task<void> settle(QString domain, QPromise<std::optional<QByteArray>> promise);
    QCoro::Task<Loaded> load(QString domain);
    QUrl requestUrl(const QString &domain) const;

    Options m_options;
    QHash<QString, std::optional<QByteArray>> m_memory;
    QHash<QString, QFuture<std::optional<QByteArray>>> m_inflight;
};
