/*
 * Registers this application with a UnifiedPush distributor on the session bus and passes on the
 * endpoint and messages it sends. Starting exports a connector object, takes the bus name and
 * looks for a distributor; with none present, the channel waits for one to appear. The answer to
 * the registration call only reports failure or acceptance, and the endpoint arrives separately
 * through the connector. Connector calls pass one check of token and sender before they change
 * state or reach the handler.
 */
#include "UnifiedPushChannel.h"

#include "HostName.h"
#include "PlatformLog.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QSettings>
#include <QUuid>

// The object the distributor calls at /org/unifiedpush/Connector.
class UnifiedPushConnector : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Connector1")
public:
    // The channel is also the QObject parent, so the connector is deleted with it and its pointer
    // stays valid.
    explicit UnifiedPushConnector(UnifiedPushChannel *channel) : QObject(channel), m_channel(channel) {}

public Q_SLOTS:
    // The slots are marked as needing no reply, so the distributor does not wait for the handler
    // to finish.
    Q_NOREPLY void Message(const QString &token, const QByteArray &message, const QString &messageIdentifier)
    {
        Q_UNUSED(messageIdentifier)
        m_channel->onMessage(sender(), token, message);
    }
    Q_NOREPLY void NewEndpoint(const QString &token, const QString &endpoint)
    {
        m_channel->onNewEndpoint(sender(), token, endpoint);
    }
    Q_NOREPLY void Unregistered(const QString &token) { m_channel->onUnregistered(sender(), token); }

private:
    // Outside a D-Bus call there is no message to read; the empty name returned then is rejected
    // by isFromDistributor.
    QString sender() const { return calledFromDBus() ? message().service() : QString(); }
    UnifiedPushChannel *m_channel;
};

UnifiedPushChannel::UnifiedPushChannel(QDBusConnection bus, QString serviceName, QString token, QObject *parent)
    : PushChannel(parent), m_bus(std::move(bus)), m_serviceName(std::move(serviceName)), m_token(std::move(token))
{
}

UnifiedPushChannel::~UnifiedPushChannel()
{
    // The flag is set only once both the object and the bus name have been registered.
    if (m_exported)
        m_bus.unregisterObject(connectorPath);
}

QString UnifiedPushChannel::loadOrCreateToken(QSettings &settings)
{
    const QString key = QStringLiteral("push/connectorToken");
    QString token = settings.value(key).toString();
    if (token.isEmpty()) {
        // Created on the first launch and stored, so later launches register under the same token.
        token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(key, token);
    }
    return token;
}

QString UnifiedPushChannel::deviceName() const
{
    return HostName::deviceName();
}

void UnifiedPushChannel::setState(State state)
{
    // Listeners hear of real changes only; setting the current state again emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void UnifiedPushChannel::fail(const QString &error)
{
    // The distributor's words may echo what it was sent: the tokens stay out of the log.
    QString text = error;
    for (const QString &secret : {m_token, m_endpoint}) {
        // Replacing an empty string would insert the marker around every character, and the
        // endpoint is empty until one arrives.
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("(token)"));
    }
    // The state changes first, so a receiver of registrationFailed already sees Failed.
    setState(State::Failed);
    emit registrationFailed(text);
}

void UnifiedPushChannel::start()
{
    // Once the state has left Idle, further calls do nothing, even after a failure.
    if (m_state != State::Idle)
        return;
    if (!m_bus.isConnected()) {
        qCWarning(lcPlatform) << "push: no session bus";
        setState(State::NoPushService);
        return;
    }
    m_connector = new UnifiedPushConnector(this);
    // The object is exported before the name is taken, so a caller that reaches the name finds the
    // connector there.
    if (!m_bus.registerObject(connectorPath, m_connector, QDBusConnection::ExportAllSlots)
        || !m_bus.registerService(m_serviceName)) {
        fail(QStringLiteral("cannot take the bus name %1: %2").arg(m_serviceName, m_bus.lastError().message()));
        return;
    }
    m_exported = true;
    // A distributor installed or started later is picked up when its name appears.
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));

    const QString distributor = chooseDistributor();
    if (distributor.isEmpty()) {
        qCInfo(lcPlatform) << "push: no UnifiedPush distributor on this machine";
        setState(State::NoPushService);
        return;
    }
    registerWith(distributor, true);
}

QString UnifiedPushChannel::chooseDistributor()
{
    // Sorting makes the choice independent of the order the bus lists names in: with prefix P, the
    // names "Pb" and "Pa" give "Pa". The size test leaves out a name that is just the prefix.
    const auto pick = [](QStringList names) {
        names.sort();
        for (const QString &n : names)
            if (n.startsWith(distributorPrefix) && n.size() > distributorPrefix.size())
                return n;
        return QString();
    };
    // A running distributor first; an activatable one is started by the call itself.
    QString name = pick(m_bus.interface()->registeredServiceNames().value());
    if (name.isEmpty())
        name = pick(m_bus.interface()->activatableServiceNames().value());
    return name;
}

void UnifiedPushChannel::registerWith(const QString &distributor, bool withDescription)
{
    // Set before the call goes out, because NewEndpoint may come ahead of the reply and
    // isFromDistributor needs this name to accept it.
    m_distributor = distributor;
    setState(State::Registering);
    QDBusMessage call = QDBusMessage::createMethodCall(distributor, distributorPath, distributorInterface, QStringLiteral("Register"));
    call << m_serviceName << m_token;
    if (withDescription)
        call << QCoreApplication::translate("UnifiedPushChannel", "Zorvel Mail new-mail notifications");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, distributor, withDescription](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // A late reply from a distributor that is no longer the chosen one must not alter the
        // state.
        if (distributor != m_distributor)
            return;
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            const QDBusError::ErrorType type = QDBusError(reply).type();
            // Distributors of the first revision take no description.
            if (withDescription && (type == QDBusError::InvalidArgs || type == QDBusError::UnknownMethod)) {
                // Retries without the description. The flag is now false, so a second refusal
                // falls through to fail() instead of looping.
                registerWith(distributor, false);
                return;
            }
            const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
            fail(QStringLiteral("%1 answered %2").arg(distributor, text));
            return;
        }
        const QVariantList args = reply.arguments();
        // value() tolerates a missing argument, so an empty reply reads as an empty result and is
        // not taken for a refusal. Acceptance leaves the state alone: it is Registering until an
        // endpoint arrives, or already Registered.
        const QString result = args.value(0).toString();
        if (result == QLatin1String("REGISTRATION_FAILED")) {
            const QString reason = args.value(1).toString();
            fail(reason.isEmpty() ? QStringLiteral("%1 refused the registration").arg(distributor) : reason);
            return;
        }
        // The endpoint follows through NewEndpoint (it may already have).
        qCDebug(lcPlatform) << "push: registered with" << distributor;
    });
}

bool UnifiedPushChannel::isFromDistributor(const QString &sender, const QString &token)
{
    if (token != m_token || m_distributor.isEmpty())
        return false;
    // A D-Bus message carries the sender's unique name, such as ":1.42", not the well-known one,
    // so the owner is resolved first. Asking on each call keeps this right after the distributor
    // restarts under a new unique name.
    const QString owner = m_bus.interface()->serviceOwner(m_distributor).value();
    // The empty test matters when the distributor's name has no owner: both strings would then be
    // empty and compare equal.
    if (sender.isEmpty() || sender != owner) {
        qCWarning(lcPlatform) << "push: ignoring a connector call from" << sender;
        return false;
    }
    return true;
}

void UnifiedPushChannel::onNewEndpoint(const QString &sender, const QString &token, const QString &endpoint)
{
    if (!isFromDistributor(sender, token) || endpoint.isEmpty())
        return;
    // A repeated endpoint still moves the state to Registered but is not announced again. The
    // first one differs from the empty initial value and is.
    const bool changed = endpoint != m_endpoint;
    m_endpoint = endpoint;
    setState(State::Registered);
    if (changed)
        emit deviceTokenArrived(endpoint);
}

void UnifiedPushChannel::onMessage(const QString &sender, const QString &token, const QByteArray &message)
{
    if (!isFromDistributor(sender, token))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(message);
    // Text that fails to parse gives a null document, so this one test covers both bad JSON and
    // valid JSON such as an array.
    if (!doc.isObject()) {
        qCWarning(lcPlatform) << "push: dropping a message that is not a JSON object," << message.size() << "bytes";
        return;
    }
    if (m_handler)
        m_handler(doc.object());
    else
        qCDebug(lcPlatform) << "push: no handler installed; message dropped";
}

void UnifiedPushChannel::onUnregistered(const QString &sender, const QString &token)
{
    if (!isFromDistributor(sender, token))
        return;
    // The user removed the registration at the distributor: respect it until the next launch.
    qCInfo(lcPlatform) << "push: the distributor unregistered this application";
    // With the old endpoint forgotten, the same address counts as new if it is ever delivered
    // again.
    m_endpoint.clear();
    // Failed rather than NoPushService, since onNameOwnerChanged registers again from the latter.
    setState(State::Failed);
}

void UnifiedPushChannel::onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    // An empty new owner means the name has left the bus. The state test also keeps a second
    // distributor that appears later from replacing the one in use.
    Q_UNUSED(oldOwner)
    if (m_state == State::NoPushService && !newOwner.isEmpty() && name.startsWith(distributorPrefix)
        && name.size() > distributorPrefix.size())
        registerWith(name, true);
}

#include "UnifiedPushChannel.moc"
