/*
 * Sends desktop notifications over D-Bus and turns clicks on them back into the payload they were
 * shown with. Nothing is posted until the server has listed its capabilities, because the body's
 * form depends on them; until then notices wait in a queue. The id in the server's reply ties a
 * payload to its notification, and the signal handlers look that id up to tell this client's
 * notifications from others. Closing a notification forgets its id.
 */
#include "Notifier.h"

#include "PlatformLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

Notifier::Notifier(QDBusConnection bus, QString appName, QString desktopEntry, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_appName(std::move(appName))
    , m_desktopEntry(std::move(desktopEntry))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(
        service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(
        service, path, interface, QStringLiteral("ActivationToken"), this, SLOT(onActivationToken(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

QString Notifier::escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

void Notifier::show(const QString &summary, const QString &body, bool sound, const QJsonObject &payload)
{
    if (!m_bus.isConnected())
        return;
    const Queued notice { summary, body, sound, payload };
    if (m_capabilities) {
        post(notice);
        return;
    }
    // Notices keep their order here and are posted in it once the capabilities arrive.
    m_queue.append(notice);
    askCapabilities();
}

// Asked before the first notification: a server may be replaced during the session, but the
// markup rule of the one that answered first is kept.
void Notifier::askCapabilities()
{
    // Several notices shown while the query is pending share that one query.
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcPlatform).noquote() << "notifications: no server:" << reply.error().message();
            // The waiting notices are dropped, but the capabilities stay unset, so the next call
            // to show asks again.
            m_queue.clear();
            return;
        }
        m_capabilities = reply.value();
        // The queue is emptied before posting, so no notice can be sent twice.
        const QList<Queued> queued = std::exchange(m_queue, {});
        for (const Queued &n : queued)
            post(n);
    });
}

void Notifier::post(const Queued &notice)
{
    const bool markup = m_capabilities && m_capabilities->contains(QStringLiteral("body-markup"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
    if (!notice.sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Id 0 replaces no earlier notification, and -1 leaves the display time to the server. Actions
    // go as pairs of key and label, the key being what ActionInvoked hands back.
    call << m_appName << uint(0) << QString() << notice.summary << (markup ? escapeMarkup(notice.body) : notice.body)
         << QStringList { defaultAction, tr("Open") } << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied for the lambda, since the notice is only a reference and may be gone when the reply
    // comes.
    const QJsonObject payload = notice.payload;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, payload] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcPlatform).noquote() << "notifications: not shown:" << reply.error().message();
            return;
        }
        // The server assigns the id, so it is known only now; signals that carry it are ignored
        // before this entry exists.
        m_posted.insert(reply.value(), payload);
    });
}

void Notifier::onActivationToken(uint id, const QString &token)
{
    // Tokens are stored for posted ids only, so other clients' notifications leave nothing behind
    // in the table.
    if (m_posted.contains(id))
        m_tokens.insert(id, token);
}

void Notifier::onActionInvoked(uint id, const QString &action)
{
    const auto it = m_posted.constFind(id);
    if (it == m_posted.cend() || action != defaultAction)
        return;
    // With no stored token, value() gives an empty string and the click is still reported.
    emit activated(*it, m_tokens.value(id));
}

void Notifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // Both tables are cleared together; a click handled after this finds no payload and is
    // ignored.
    m_posted.remove(id);
    m_tokens.remove(id);
}
