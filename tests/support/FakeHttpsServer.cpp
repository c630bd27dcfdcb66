/*
 * Sets up a QSslServer with a local certificate and RSA key for the base class to serve through;
 * certificate() supplies the server and clients alike, so the two sides hold the same one.
 */
#include "FakeHttpsServer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

namespace {

QByteArray readSupportFile(const QString &name)
{
    QFile file(QStringLiteral(ZORVEL_SUPPORT_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("FakeHttpsServer: cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

QSslServer *makeServer()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(FakeHttpsServer::certificate());
    tls.setPrivateKey(QSslKey(readSupportFile(QStringLiteral("test-tls-key.pem")), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto *server = new QSslServer;
    server->setSslConfiguration(tls);
    return server;
}

} // namespace

FakeHttpsServer::FakeHttpsServer(QObject *parent)
    : FakeHttpServer(makeServer(), QStringLiteral("https"), parent)
{
}

QSslCertificate FakeHttpsServer::certificate()
{
    // Read once, on first use; a file that cannot be opened ends the process through qFatal.
    static const QSslCertificate cert(readSupportFile(QStringLiteral("test-tls-cert.pem")));
    return cert;
}
