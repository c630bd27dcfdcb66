#pragma once

#include "store/BadgeSink.h"
#include "model/CacheFolder.h"
#include "support/FakeClock.h"
#include "store/MailStore.h"
#include "gmail/MemoryKeychainBackend.h"

#include <QJsonDocument>
#include <QMetaMethod>
#include "gmail/NetworkAccessManager.h"
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <memory>

// Records every badge count the store sets.
struct RecordingBadge : BadgeSink
{
    QList<long long> counts;
    void setBadgeCount(long long count) override { counts.append(count); }
};

// A store over a fresh temporary cache folder with a fake clock, an in-memory keychain and a
// recording badge. Write cache files first, then make() the store that reads them.
struct StoreFixture
{
    QTemporaryDir dir;
    FakeClock clock;
    RecordingBadge badge;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    NetworkAccessManager network;
    CacheFolder cache{dir.path()};

    MailStore::Services services(const QUrl &serviceUrl = QUrl(QStringLiteral("http://127.0.0.1:9"))) const
    {
        MailStore::Services s;
        s.cacheRoot = dir.path();
        s.clock = const_cast<FakeClock *>(&clock);
        s.endpoints = Endpoints::defaults();
        s.endpoints.gmailHost = QUrl(QStringLiteral("http://127.0.0.1:9"));
        s.endpoints.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:9/token"));
        s.endpoints.serviceUrl = serviceUrl;
        s.keychain = keychain;
        s.network = const_cast<NetworkAccessManager *>(&network);
        s.badge = const_cast<RecordingBadge *>(&badge);
        return s;
    }

    std::unique_ptr<MailStore> make() const { return std::make_unique<MailStore>(services()); }

    void write(const QString &key, const QByteArray &bytes) const { QVERIFY(cache.writeBytes(bytes, key)); }
    void writeJson(const QString &key, const QJsonValue &v) const
    {
        write(key, v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson());
    }
};

// Counts the emissions of every parameterless signal of one object, by signal name.
class SignalCounter
{
public:
    explicit SignalCounter(QObject *target)
    {
        const QMetaObject *mo = target->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0)
                m_spies.insert(m.name(), std::make_shared<QSignalSpy>(target, m));
        }
    }

    int count(const QByteArray &signal) const
    {
        const auto it = m_spies.constFind(signal);
        return it == m_spies.cend() ? -1 : int((*it)->count());
    }
    // "name=count" of every signal that fired, sorted, for readable failures.
    QStringList fired() const
    {
        QStringList out;
        for (auto it = m_spies.cbegin(); it != m_spies.cend(); ++it) {
            if ((*it)->count() > 0)
                out.append(QString::fromLatin1(it.key()) + QLatin1Char('=') + QString::number((*it)->count()));
        }
        out.sort();
        return out;
    }
    void reset()
    {
        for (auto &spy : m_spies)
            spy->clear();
    }

private:
    QHash<QByteArray, std::shared_ptr<QSignalSpy>> m_spies;
};
