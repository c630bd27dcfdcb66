#include "MailScheme.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

void registerMailScheme()
{
    if (!QWebEngineUrlScheme::schemeByName(MailScheme::name).name().isEmpty())
        return;
    // Path syntax gives every document an opaque origin of its own. Not a secure scheme: a secure
    // origin would upgrade or block the http images a user allows. Not local: no file access.
    QWebEngineUrlScheme scheme(MailScheme::name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
    // Web views in widgets share GL contexts with the compositor; the attribute must be set before
    // the application object exists (the client's main() sets it itself).
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
