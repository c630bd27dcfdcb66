#include "DemoServer.h"

#include "DemoMail.h"
#include "SentMessage.h"
#include "support/FakeMailbox.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString inbox = QStringLiteral("INBOX");
const QString snoozeLabelName = QStringLiteral("Zorvelmail Snoozed");

// Reads one field of a form-encoded body. QUrlQuery does not treat + as a space, so it is replaced
// before decoding; a real plus is still %2B at that point and survives. "a+b%2Bc" gives "a b+c". A
// missing field gives an empty string.
QString formValue(const QByteArray &body, const QString &name)
{
    QByteArray spaced = body;
    spaced.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(spaced)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

DemoServer::DemoServer(QObject *parent) : FakeHttpServer(parent)
{
    // The mailboxes are built with this server's own picture address, so the links in the
    // newsletters come back to handle(). The path must stay in step with the /images/ prefix
    // tested there.
    m_boxes = DemoMail::mailboxes(url(QStringLiteral("/images")), QDateTime::currentDateTimeUtc());
    for (const auto &box : std::as_const(m_boxes)) {
        // The relay names one label for every account; the sample mailboxes number theirs alike.
        m_relay.snoozeLabelId = box->addLabel(snoozeLabelName);
    }
    m_tokens.expectedClientId = clientId;
    m_relay.logos = DemoMail::logos();
}

DemoServer::~DemoServer() = default;

// Names and values of the settings that direct a client to this server. Gmail and the service
// share the same root address, since handle() tells them apart by path. For the consent page only
// the path of m_oauth's address is kept and put on this server's own address.
QList<QPair<QString, QString>> DemoServer::clientSettings() const
{
    return {{QStringLiteral("ZORVEL_GMAIL_HOST"), url().toString()},
            {QStringLiteral("ZORVEL_OAUTH_AUTHORIZE_URL"), url(m_oauth.authorizeUrl().path()).toString()},
            {QStringLiteral("ZORVEL_OAUTH_TOKEN_URL"), url(FakeTokenServer::path).toString()},
            {QStringLiteral("ZORVEL_SERVICE_URL"), url().toString()},
            {QStringLiteral("ZORVEL_GOOGLE_CLIENT_ID"), clientId},
            {QStringLiteral("ZORVEL_GOOGLE_CLIENT_SECRET"), QString()}};
}

// The order is that of m_boxes, which is also the order in which authorize() signs the accounts
// in.
QStringList DemoServer::accountEmails() const
{
    QStringList out;
    for (const auto &box : m_boxes)
        out.append(box->email());
    return out;
}

// Compares the address exactly. An unknown address gives m_gmail's own mailbox, so callers always
// get a valid reference, though not to one of the sample accounts.
FakeMailbox &DemoServer::mailbox(const QString &email)
{
    for (const auto &box : std::as_const(m_boxes)) {
        if (box->email() == email)
            return *box;
    }
    return m_gmail.mailbox();
}

FakeHttpServer::Answer DemoServer::handle(const Request &request)
{
    const QString &path = request.path;
    if (request.method == "GET" && path == m_oauth.authorizeUrl().path())
        return authorize(request);
    if (request.method == "POST" && path == FakeTokenServer::path)
        return token(request);
    if (request.method == "GET" && path.startsWith(QLatin1String("/images/"))) {
        // "/images/" is 8 characters long, so mid(8) leaves the bare name: "/images/cafe-hero.svg"
        // becomes "cafe-hero.svg".
        const auto image = DemoMail::image(path.mid(8));
        return image ? Answer::bytes(200, image->bytes, image->contentType) : Answer::empty(404);
    }
    if (path.startsWith(QLatin1String("/gmail/")) || path.startsWith(QLatin1String("/batch/"))
        || path.startsWith(QLatin1String("/upload/"))) {
        const Answer answer = m_gmail.answerFor(request);
        // Sent mail shows in Sent and in its conversation, as Gmail shows it.
        if (answer.status == 200 && request.method == "POST" && !m_gmail.uploads.isEmpty()
            && (path.endsWith(QLatin1String("/messages/send")) || path.endsWith(QLatin1String("/drafts/send")))) {
            const QByteArray auth = request.header("Authorization");
            // Skips the 7 characters of "Bearer ". With an unknown token the message is not filed,
            // but the answer still goes back unchanged.
            const QString token = QString::fromUtf8(auth.mid(7));
            if (m_byToken.contains(token))
                SentMessage::file(*m_boxes[m_byToken.value(token)], m_gmail.uploads.last().raw,
                                  QJsonDocument::fromJson(answer.body).object().value(u"threadId").toString());
        }
        return answer;
    }
    if (request.method == "GET" && (path == QLatin1String("/terms") || path == QLatin1String("/policy")))
        return Answer::text(200,
                            QStringLiteral("<!doctype html><title>Zorvel Mail demo</title><p>This is the demo's "
                                           "stand-in server. It keeps nothing once it ends.</p>"),
                            "text/html; charset=utf-8");
    if (path.startsWith(QLatin1String("/v1/")))
        return relayCall(request);
    return FakeHttpServer::handle(request);
}

FakeHttpServer::Answer DemoServer::authorize(const Request &request)
{
    // Each consent signs in the next sample account, so adding accounts walks through all three.
    m_signingIn = m_signIns++ % int(m_boxes.size());
    const QString email = m_boxes[m_signingIn]->email();
    m_oauth.claims = QJsonObject{{QStringLiteral("email"), email},
                                 {QStringLiteral("email_verified"), true},
                                 {QStringLiteral("name"), DemoMail::displayName(email)},
                                 {QStringLiteral("sub"), QStringLiteral("demo-%1").arg(m_signingIn)}};
    m_oauth.code = QStringLiteral("4/demo-code-%1").arg(m_signIns);
    // The access token includes the running count and so differs at each sign-in, while the
    // refresh token depends on the account alone. All these values must be set before answerFor()
    // handles the request.
    m_oauth.accessToken = QStringLiteral("demo-access-%1-%2").arg(m_signingIn).arg(m_signIns);
    m_oauth.refreshToken = QStringLiteral("demo-refresh-%1").arg(m_signingIn);
    // Consent to everything asked for.
    m_oauth.grantedScope = request.queryItem(QStringLiteral("scope"));
    return m_oauth.answerFor(request);
}

FakeHttpServer::Answer DemoServer::token(const Request &request)
{
    // A refresh names its account through the refresh token, which must be one recorded earlier. A
    // code exchange belongs to the account that authorize() chose last.
    const bool refresh = formValue(request.body, QStringLiteral("grant_type")) == QLatin1String("refresh_token");
    int account = m_signingIn;
    Answer answer;
    if (refresh) {
        const QString refreshToken = formValue(request.body, QStringLiteral("refresh_token"));
        if (!m_byToken.contains(refreshToken))
            return FakeTokenServer::oauthError(400, QStringLiteral("invalid_grant"));
        account = m_byToken.value(refreshToken);
        answer = m_tokens.answerFor(request);
    } else {
        answer = m_oauth.answerFor(request);
    }
    if (answer.status != 200)
        return answer;
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    // All three kinds are recorded because each is used to find the account: the access token by
    // Gmail calls, the ID token by the relay and the refresh token by later renewals. Missing ones
    // are skipped, so the empty string is not stored as a token.
    for (const char *key : {"access_token", "refresh_token", "id_token"}) {
        const QString value = body.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            m_byToken.insert(value, account);
    }
    if (body.contains(u"refresh_token"))
        m_tokens.validRefreshTokens.insert(body.value(u"refresh_token").toString());
    // Also runs after a refresh, so that the new access token opens the same mailbox as the old
    // one.
    m_gmail.addAccount(body.value(u"access_token").toString(), m_boxes[account]);
    return answer;
}

FakeHttpServer::Answer DemoServer::relayCall(const Request &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString idToken = body.value(u"id_token").toString();
    // A body that is not JSON, or has no id_token, gives an empty string and counts as unknown.
    // The relay still answers such a request, but no mailbox is changed.
    const bool known = m_byToken.contains(idToken);
    const QString email = known ? m_boxes[m_byToken.value(idToken)]->email() : QString();
    if (request.path == QLatin1String("/v1/master/login") && known) {
        // Six digits, padded with zeros on the left, so 4821 becomes "004821". The code is set
        // before the relay handles the login and is announced through said().
        m_relay.ownAccountCode = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QChar(u'0'));
        m_relay.ownAccountEmail = email;
        emit said(QStringLiteral("Sign-in code for %1: %2").arg(email, m_relay.ownAccountCode));
    }
    const Answer answer = m_relay.answerFor(request);
    if (request.path == QLatin1String("/v1/snooze") && answer.status == 200 && known)
        snooze(email, body.value(u"thread_id").toString(), body.value(u"until"));
    return answer;
}

void DemoServer::snooze(const QString &email, const QString &threadId, const QJsonValue &until)
{
    FakeMailbox &box = mailbox(email);
    // Anything but a string, such as null or a missing value, ends the snooze: the thread returns
    // to the inbox and loses the snooze label.
    if (!until.isString()) {
        box.modifyThread(threadId, {inbox}, {m_relay.snoozeLabelId});
        return;
    }
    box.modifyThread(threadId, {m_relay.snoozeLabelId}, {inbox});
    const QDateTime end = QDateTime::fromString(until.toString(), Qt::ISODateWithMs);
    const qint64 wait = QDateTime::currentDateTimeUtc().msecsTo(end);
    // A timer is set only for ends less than 24 hours away; a later one leaves the thread snoozed.
    // An end already past is raised to 0 and wakes the thread on the next pass of the event loop.
    // The lambda copies the address and thread ID, since the references are gone by then.
    if (end.isValid() && wait < qint64(24) * 3600 * 1000)
        QTimer::singleShot(std::max<qint64>(wait, 0), this, [this, email, threadId] { wake(email, threadId); });
}

void DemoServer::wake(const QString &email, const QString &threadId)
{
    // Looks at the relay's current entry, not at the time the timer was set for. If the thread was
    // snoozed again until later, that entry is not due and this older timer does nothing. An end
    // up to one second ahead already counts as due.
    const auto due = [&](const FakeRelayServer::SnoozeItem &s) {
        const QDateTime end = QDateTime::fromString(s.until, Qt::ISODateWithMs);
        return s.threadId == threadId && end.isValid() && end <= QDateTime::currentDateTimeUtc().addSecs(1);
    };
    if (m_relay.snoozes.removeIf(due) == 0)
        return; // snoozed again, or ended early
    // Waking also marks the thread unread so that it stands out, which ending a snooze by request
    // does not do.
    mailbox(email).modifyThread(threadId, {inbox, QStringLiteral("UNREAD")}, {m_relay.snoozeLabelId});
}
