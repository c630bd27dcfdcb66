/*
 * Turns push payloads into store work and notification requests. An arriving payload starts a
 * refresh of its account and, if notice() can build a Notice for it, is announced through
 * showNotice. The Notice carries the whole payload, so a later click can pass it to
 * openNotification, which reads the conversation out of it again. Every field is read through
 * stringValue, so a missing or mistyped one ends the work early or counts as absent.
 */
#include "PushDelegate.h"

#include "store/BackgroundTask.h"
#include "store/MailStore.h"

#include <QCoreApplication>

PushDelegate::PushDelegate(MailStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{ }

std::optional<QString> PushDelegate::stringValue(const QJsonObject &payload, const QString &key)
{
    // A missing key gives an undefined value, which is not a string either, so both cases end as
    // nullopt. An empty string still counts as a value; callers that can't use one must check for
    // it.
    const QJsonValue v = payload.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

void PushDelegate::handleRemoteNotification(const QJsonObject &payload)
{
    const std::optional<QString> account = stringValue(payload, QStringLiteral("account"));
    if (!account)
        return;
    // The refresh is started before notice() checks the account, so an address the store does not
    // know still reaches refreshAfterPush but shows no notification.
    startInBackground(m_store.refreshAfterPush(*account), QStringLiteral("refresh after push"));
    if (const std::optional<Notice> n = notice(payload))
        emit showNotice(*n);
}

void PushDelegate::openNotification(const QJsonObject &payload)
{
    const std::optional<QString> account = stringValue(payload, QStringLiteral("account"));
    const std::optional<QString> thread = stringValue(payload, QStringLiteral("thread"));
    // The message id is left out of this check: without "msg" the conversation is still opened,
    // and the store receives nullopt for it.
    if (!account || !thread || thread->isEmpty())
        return;
    startInBackground(m_store.openFromNotification(*account, *thread, stringValue(payload, QStringLiteral("msg"))),
        QStringLiteral("open from notification"));
}

void PushDelegate::logPushRegistrationFailure(const QString &reason)
{
    // noquote() keeps QDebug from putting quotes around the string and escaping its characters.
    qWarning().noquote() << QStringLiteral("Zorvel Mail: push registration failed: ") + reason;
}

std::optional<PushDelegate::Notice> PushDelegate::notice(const QJsonObject &payload) const
{
    const std::optional<QString> account = stringValue(payload, QStringLiteral("account"));
    if (!account || !m_store.hasAccount(*account))
        return std::nullopt;
    Notice n;
    n.payload = payload;
    n.sound = m_store.accountSettings(*account).sound;
    // toObject() gives an empty object when "aps" is missing or no object, so the chain needs no
    // checks and ends in a value that matches neither branch below.
    const QJsonValue alert = payload.value(QStringLiteral("aps")).toObject().value(QStringLiteral("alert"));
    if (alert.isString()) {
        n.body = alert.toString();
    } else if (alert.isObject()) {
        n.summary = alert.toObject().value(QStringLiteral("title")).toString();
        n.body = alert.toObject().value(QStringLiteral("body")).toString();
    }
    // This test must run before the summary gets its default, or it could never be true. Without
    // an alert the notice reads "New mail" with the account as body; a title alone keeps its empty
    // body, and a body alone gets "New mail" above it.
    if (n.summary.isEmpty() && n.body.isEmpty())
        n.body = *account;
    if (n.summary.isEmpty())
        n.summary = QCoreApplication::translate("PushDelegate", "New mail");
    return n;
}
