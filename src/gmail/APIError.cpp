/*
 * Builds the texts of the Gmail errors; user texts are translated, while the log text is not and
 * names the refused id.
 */
#include "APIError.h"

#include <QCoreApplication>

APIError::APIError(int status, QString message) : m_status(status), m_message(std::move(message))
{
}

QString APIError::userText() const
{
    // The message is filled in last, so a "%1" inside it stays literal.
    return QCoreApplication::translate("APIError", "Gmail %1: %2").arg(m_status).arg(m_message);
}

InvalidIdError::InvalidIdError(QString id) : m_id(std::move(id))
{
}

QString InvalidIdError::userText() const
{
    return QCoreApplication::translate("APIError", "The request couldn't be made because an item id is invalid.");
}

QString InvalidIdError::logText() const
{
    return QStringLiteral("refused id \"%1\" as a URL path segment").arg(m_id);
}
