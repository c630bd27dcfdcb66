#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// The public description of the Gmail API (gmail.v1.json in $ZORVEL_REFERENCE_DIR), used to
// hold the fakes to the real API: a request is accepted only when the API declares its verb,
// path and every query parameter. Reusable for the inner requests of a batch.
class GmailDiscovery
{
public:
    // Null when the reference directory or file is missing; `why` then says so.
    static std::shared_ptr<const GmailDiscovery> load(QString *why = nullptr);

    // Empty when declared; otherwise why not. `rawPath` is the path as sent (escapes kept,
    // e.g. "/gmail/v1/users/me/messages/abc"), `queryNames` the query parameter names.
    QString check(const QByteArray &method, const QString &rawPath, const QStringList &queryNames) const;

private:
    struct Method
    {
        QByteArray verb;
        QStringList segments; // "{x}" one segment, "{+x}" the rest
        QSet<QString> parameters;
    };
    QList<Method> m_methods;
    QSet<QString> m_global;
};
