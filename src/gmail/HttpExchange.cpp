#include "HttpExchange.h"

#include "Cancellation.h"
#include "GmailLog.h"
#include "NetworkAccessManager.h"
#include "TransportError.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {
// Set on a reply that our own timer aborted: Qt ends it with the same code as a user abort.
constexpr char timedOutProperty[] = "zorvelTimedOut";

// Ends the wait for a reply when it finishes or when it is destroyed with its manager: QCoro's
// own reply awaiter would wait for ever in the second case. Takes the answer's bytes as they
// arrive, a piece per event, so the GUI thread never copies a large answer in one go.
class ReplyWait : public QObject
{
    Q_OBJECT
public:
    explicit ReplyWait(QNetworkReply *reply)
    {
        connect(reply, &QNetworkReply::finished, this, &ReplyWait::end);
        connect(reply, &QObject::destroyed, this, &ReplyWait::end);
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            received.append(reply->readAll());
            receivedSize += received.back().size();
        });
    }

    QByteArrayList received;
    qsizetype receivedSize = 0;

signals:
    void ended();

private:
    // Once: QCoro resumes through a queued call that its disconnect does not withdraw, so a second
    // emission (finished, then destroyed before the resume) would resume a finished exchange.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        emit ended();
    }

    bool m_ended = false;
};

// Pieces of an answer up to this size are joined on the GUI thread; a larger answer on a worker,
// since writing tens of megabytes of fresh memory takes the thread a tenth of a second or more.
constexpr qsizetype joinOnWorkerAbove = 1024 * 1024;

QByteArray joined(const QByteArrayList &pieces)
{
    if (pieces.size() == 1)
        return pieces.front();
    return pieces.join();
}

// QCoro resumes the waiter from an event delivered to the ReplyWait itself, so it goes later.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
} // namespace

QByteArray HttpExchange::Answer::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QCoro::Task<HttpExchange::Answer> HttpExchange::send(NetworkAccessManager *network, QNetworkRequest request,
                                                     QByteArray method, std::optional<QByteArray> body,
                                                     std::chrono::milliseconds inactivityTimeout,
                                                     QPointer<Cancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();

    // A token must never follow a redirect to another origin, whatever the manager's policy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(0);

    QNetworkReply *reply = body ? network->sendCustomRequest(request, method, *body)
                                : network->sendCustomRequest(request, method);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(inactivityTimeout);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    const auto restart = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    if (cancellation)
        QObject::connect(cancellation.data(), &Cancellation::cancelled, reply, &QNetworkReply::abort);
    timer->start();

    const QPointer<QNetworkReply> guard(reply);
    QByteArrayList pieces;
    qsizetype received = 0;
    if (!reply->isFinished()) {
        const std::unique_ptr<ReplyWait, DeleteLater> wait(new ReplyWait(reply));
        co_await qCoro(wait.get(), &ReplyWait::ended);
        pieces = std::move(wait->received);
        received = wait->receivedSize;
    }
    if (!guard) // its manager was destroyed under it
        throw CancellationError();

    const QUrl url = request.url();
    const QNetworkReply::NetworkError error = reply->error();
    const bool timedOut = reply->property(timedOutProperty).toBool();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->isOpen() && reply->bytesAvailable() > 0) {
        pieces.append(reply->readAll());
        received += pieces.back().size();
    }
    Answer answer;
    answer.headers = reply->rawHeaderPairs();
    const QString detail = reply->errorString();
    reply->deleteLater();

    if (timedOut)
        throw TransportError(TransportError::Kind::TimedOut, QNetworkReply::TimeoutError, url, QStringLiteral("no data within the time-out"));
    if (error == QNetworkReply::OperationCanceledError)
        throw CancellationError();
    // Errors below 100 are the connection's own; a status line that came before them
    // does not make the truncated answer usable. A blocked redirect keeps its 3xx status.
    const bool connectionFailed = error != QNetworkReply::NoError && int(error) < 100
        && !(error == QNetworkReply::InsecureRedirectError && status.isValid());
    if (connectionFailed || (error != QNetworkReply::NoError && !status.isValid())) {
        qCDebug(lcGmail) << "transport failure" << int(error) << "for" << url.path();
        throw TransportError(TransportError::kindOf(error, false), error, url, detail);
    }
    answer.status = status.isValid() ? status.toInt() : 0;
    if (received <= joinOnWorkerAbove) {
        answer.body = joined(pieces);
    } else {
        QFuture<QByteArray> joining = QtConcurrent::run(&joined, pieces);
        pieces.clear();
        answer.body = co_await joining;
    }
    co_return answer;
}

#include "HttpExchange.moc"
