#pragma once

#include "FakeHttpServer.h"

#include <QSet>
#include <QStringList>

// A fake Google OAuth token endpoint (refresh-token grant) at "/token". It checks the form
// fields, counts refreshes and issues "access-<n>" / "id-<n>"; an unknown refresh token gets
// invalid_grant. Scripted answers: enqueue("POST", FakeTokenServer::path, ...).
class FakeTokenServer : public FakeHttpServer
{
    Q_OBJECT
public:
    static inline const QString path = QStringLiteral("/token");

    explicit FakeTokenServer(QObject *parent = nullptr) : FakeHttpServer(parent) {}

    QUrl tokenUrl() const { return url(path); }

    QString expectedClientId;
    QString expectedClientSecret; // empty: the form must carry no client_secret
    QSet<QString> validRefreshTokens;
    bool issueIdToken = true;
    double expiresIn = 3600;
    int delayMs = 0;

    int refreshCount = 0;            // tokens issued
    QStringList problems;            // malformed token requests; tests expect none
    QString lastAccessToken() const { return refreshCount ? QStringLiteral("access-%1").arg(refreshCount) : QString(); }

    static Answer oauthError(int status, const QString &code);

protected:
    Answer handle(const Request &request) override;
};
