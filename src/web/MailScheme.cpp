#include "MailScheme.h"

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
}
