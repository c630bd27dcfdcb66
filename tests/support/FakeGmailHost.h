#pragma once

#include "FakeGmailServer.h"

#include <QSet>

// FakeGmailServer plus Gmail's batch endpoint ("/batch/gmail/v1") and the media upload endpoint
// ("/upload/gmail/v1/users/me/..."). The batch endpoint parses the client's multipart/mixed
// request strictly (problems() lists every deviation; tests expect none), checks every inner GET
// against the API description like a direct request, and answers each from the REST table;
// `batch` bends the answers. Uploads are split into their JSON and message/rfc822 parts.
class FakeGmailHost : public FakeGmailServer
{
    Q_OBJECT
public:
    static inline const QString batchPath = QStringLiteral("/batch/gmail/v1");
    static QString uploadPath(const QString &relative) { return QStringLiteral("/upload/gmail/v1/users/me/") + relative; }

    explicit FakeGmailHost(QObject *parent = nullptr);

    struct InnerRequest
    {
        QByteArray contentId; // without the angle brackets
        QByteArray method;
        QByteArray target;    // as sent
        QString id;           // last path segment, decoded
    };
    struct BatchCall
    {
        QString boundary;
        QList<InnerRequest> parts;
    };

    // How batch answers deviate from the well-formed one. Ids match the inner path's last segment.
    struct BatchBehaviour
    {
        bool reverse = false;          // parts in reverse order
        bool omitContentIds = false;   // no Content-ID in the part heads
        bool quotedBoundary = false;   // boundary="..."; charset=UTF-8
        QSet<QString> dropIds;         // no part at all
        QSet<QString> notFoundIds;     // HTTP/1.1 404 Not Found
        QSet<QString> emptyBodyIds;    // 200 with an empty body
        QList<int> extraPositions;     // additional parts naming these "response-i" numbers
        int failWhole = 0;             // the next n calls answer `wholeStatus`
        int wholeStatus = 500;
        int nonMultipart = 0;          // the next n calls answer 200 JSON without a boundary
    } batch;

    struct UploadCall
    {
        QByteArray method;
        QString path;                  // after "/upload/gmail/v1/users/me/"
        QString boundary;
        QByteArray metadata;           // the JSON part's bytes
        QByteArray raw;                // the message/rfc822 part's bytes
    };

    QList<BatchCall> batchCalls;
    QList<UploadCall> uploads;
    int draftsCreated = 0;

    QList<int> itemsPerCall() const;
    // Malformed batch or upload requests and undeclared inner requests.
    const QStringList &problems() const { return m_problems; }

protected:
    Answer handle(const Request &request) override;

private:
    Answer handleBatch(const Request &request);
    Answer handleUpload(const Request &request);
    Answer answerRest(const Request &request);
    bool authorized(const Request &request) const;
    void problem(const QString &text);

    std::shared_ptr<const GmailDiscovery> m_discovery;
    QStringList m_problems;
};
