#include "NetworkAccessManager.h"

#include <QBuffer>
#include <QNetworkReply>

#include <cstring>

namespace {

// Hands its bytes out once: being sequential, it fails Qt's reset() before a resend. Qt resets
// the same way before following a 307 or 308, so those come back to the caller as they are.
class OneShotBody : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; } // quietly: QIODevice's would warn first
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_read);
        if (n <= 0)
            return -1; // the end: a sequential device says so with -1
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

bool mayResend(QNetworkAccessManager::Operation op, const QNetworkRequest &request)
{
    if (op == QNetworkAccessManager::GetOperation || op == QNetworkAccessManager::HeadOperation)
        return true;
    if (op != QNetworkAccessManager::CustomOperation)
        return false;
    const QByteArray verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    return verb == "GET" || verb == "HEAD";
}

} // namespace

QNetworkReply *NetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (mayResend(op, request))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    // Our callers give whole bodies in memory (Qt wraps a QByteArray in a buffer), so the body
    // is taken here at once, shared rather than copied (a message of tens of megabytes took the GUI
    // thread half a second to copy); a request without one gets an empty body, which cannot be
    // resent either.
    QByteArray body;
    if (auto *buffer = qobject_cast<QBuffer *>(outgoingData))
        body = buffer->data().mid(buffer->pos());
    else if (outgoingData)
        body = outgoingData->readAll();
    auto *device = new OneShotBody(body, this);
    QNetworkRequest sending = request;
    // Qt buffers a sequential body (and could then resend it) unless told not to, which needs the length.
    sending.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    sending.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    if (op == DeleteOperation) {
        // Qt reads no body for its own DELETE; as a custom verb it sends the empty one.
        op = CustomOperation;
        sending.setAttribute(QNetworkRequest::CustomVerbAttribute, QByteArrayLiteral("DELETE"));
    }
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, sending, device);
    device->setParent(reply);
    return reply;
}
