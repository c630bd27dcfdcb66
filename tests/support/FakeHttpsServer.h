#pragma once

#include "FakeHttpServer.h"

#include <QSslCertificate>

// FakeHttpServer over TLS on 127.0.0.1, with the self-signed test certificate kept beside this
// file (test-tls-cert.pem, key test-tls-key.pem; subject alternative names 127.0.0.1 and
// localhost). Clients must be told to trust certificate(); url() gives https URLs.
class FakeHttpsServer : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeHttpsServer(QObject *parent = nullptr);

    static QSslCertificate certificate();
};
