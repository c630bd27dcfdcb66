#pragma once

#include "model/Date.h"
#include "model/ZorvelError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>

class NetworkAccessManager;

// Requests to the application's own service (push relay and own account): JSON POSTs to the
// service base URL. Only status 200 is success; every other answer is a Failure. Requests never
// follow a redirect to another origin, since they carry ID tokens and the own-account session.
class RelayClient
{
public:
    // An answer other than 200. Shown to the user as "Push relay: <message>".
    class Failure : public ZorvelError
    {
    public:
        Failure(int status, QString message) : m_status(status), m_message(std::move(message)) {}
        int status() const { return m_status; } // 0: the answer was not an HTTP answer
        const QString &message() const { return m_message; }
        // The Failure `error` holds, or nothing for any other error.
        static std::optional<Failure> from(const std::exception_ptr &error);
        // Its status, or nothing when `error` is no Failure.
        static std::optional<int> statusOf(const std::exception_ptr &error);
        QString userText() const override;
        QString logText() const override;

    private:
        int m_status;
        QString m_message;
    };

    // The service base URL is neither https nor loopback http; nothing was sent.
    class InsecureService : public ZorvelError
    {
    public:
        explicit InsecureService(QUrl url) : m_url(std::move(url)) {}
        QString userText() const override;
        QString logText() const override;

    private:
        QUrl m_url;
    };

    // Notification preferences of one account on this device.
    struct Prefs
    {
        QString notify; // "all", "important" or "none"
        bool sound = true;
        QStringList categories;
        QStringList labels;
        bool noBadge = false;

        QJsonObject toJson() const;
        friend bool operator==(const Prefs &, const Prefs &) = default;
    };

    // Body of "/v1/register".
    struct Register
    {
        QString idToken;
        std::optional<QString> serverAuthCode; // key left out when absent
        QString deviceToken;
        // The relay delivers through the device token (a UnifiedPush endpoint here), not APNs.
        QString platform = QStringLiteral("linux");
        QString apnsEnv = QStringLiteral("production");
        QString topic; // the application id
        QString deviceName;
        Prefs prefs;

        QJsonObject toJson() const;
    };

    // Body of "/v1/settings".
    struct Settings
    {
        QString idToken;
        QString deviceToken;
        Prefs prefs;

        QJsonObject toJson() const;
    };

    // Body of "/v1/snoozes".
    struct Token
    {
        QString idToken;

        QJsonObject toJson() const;
    };

    // Body of "/v1/snooze"; "until" is always written, null when the snooze ends.
    struct Snooze
    {
        QString idToken;
        QString threadId;
        std::optional<Date> until;
        QString subject;

        QJsonObject toJson() const;
    };

    // Answer of "/v1/snoozes".
    struct SnoozeList
    {
        struct Item
        {
            QString threadId;
            Date until;

            static Item fromJson(const QJsonValue &v, const QString &path = {});
            friend bool operator==(const Item &, const Item &) = default;
        };

        QList<Item> snoozes;
        QString labelId;

        static SnoozeList fromJson(const QJsonValue &v, const QString &path = {});
    };

    static inline const QString registerPath = QStringLiteral("/v1/register");
    static inline const QString settingsPath = QStringLiteral("/v1/settings");
    static inline const QString unregisterPath = QStringLiteral("/v1/unregister");
    static inline const QString snoozePath = QStringLiteral("/v1/snooze");
    static inline const QString snoozesPath = QStringLiteral("/v1/snoozes");

    static constexpr std::chrono::milliseconds timeout{60000};

    // `network` is not owned; its requests are made with same-origin redirects only.
    RelayClient(QUrl serviceBaseURL, NetworkAccessManager *network);

    const QUrl &serviceBaseURL() const { return m_base; }

    // The request for base + path: POST, Content-Type application/json, "Bearer <token>" when a
    // token is given (an empty one too). Throws InsecureService for an unacceptable base.
    QNetworkRequest request(const QString &path, const std::optional<QString> &token) const;

    // POSTs the compact JSON body and returns the answer body of a 200. Throws Failure,
    // InsecureService, TransportError or CancellationError.
    QCoro::Task<QByteArray> post(QString path, QJsonObject body, std::optional<QString> token) const;
    // The same, decoding the answer as T (T::fromJson with relay dates); a body that does not
    // decode throws DecodingError.
    template<class T>
    QCoro::Task<T> post(QString path, QJsonObject body, std::optional<QString> token) const
    {
        const QByteArray bytes = co_await post(std::move(path), std::move(body), std::move(token));
        co_return T::fromJson(parseAnswer(bytes));
    }
    // Performs one prepared POST and applies the status rule.
    QCoro::Task<QByteArray> send(QNetworkRequest request, QByteArray body) const;

    // ISO 8601 with a time offset, with or without fractional seconds; anything else throws
    // DecodingError "bad date <text>" at `path`.
    static Date decodeDate(const QJsonValue &v, const QString &path);
    // UTC, whole seconds, trailing Z.
    static QString encodeDate(Date date);
    // The message of a failed answer: its JSON "error" string, else "HTTP <status>".
    static QString failureMessage(int status, const QByteArray &body);

private:
    static QJsonValue parseAnswer(const QByteArray &bytes);

    QUrl m_base;
    QPointer<NetworkAccessManager> m_network;
};
