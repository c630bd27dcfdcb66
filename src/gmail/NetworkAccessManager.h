#pragma once

#include <QNetworkAccessManager>

// Qt's HTTP/1 layer silently sends a request again when its connection closes after the request
// went out and before any answer byte came back. For a POST that can mean a message sent twice.
// This manager gives every request but GET and HEAD its body as a device that cannot be rewound,
// unbuffered, so Qt ends such a request with ContentReSendError instead of resending it: each
// one reaches the server at most once per call.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
