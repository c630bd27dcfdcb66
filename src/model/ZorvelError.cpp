/*
 * Builds the user and log texts of the errors, and lets a DecodingError collect its path while it
 * travels outwards.
 */
#include "ZorvelError.h"

#include <QCoreApplication>

const char *ZorvelError::what() const noexcept
{
    // The function is noexcept, so an exception escaping from building the text would end the
    // process.
    try {
        m_what = logText().toUtf8();
    } catch (...) {
        return "ZorvelError";
    }
    // Points into m_what, so it lasts until the next what() call or the end of the object.
    return m_what.constData();
}

DecodingError::DecodingError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason))
{
}

// From "date", nestIn("[3]") gives "[3].date", and nestIn("messages") then gives
// "messages[3].date".
void DecodingError::nestIn(const QString &outer)
{
    if (outer.isEmpty())
        return;
    if (m_path.isEmpty())
        m_path = outer;
    else if (m_path.startsWith(QLatin1Char('[')))
        m_path = outer + m_path;
    else
        m_path = outer + QLatin1Char('.') + m_path;
}

QString DecodingError::userText() const
{
    return QCoreApplication::translate("ZorvelError", "The data couldn't be read because it isn't in the correct format.");
}

QString DecodingError::logText() const
{
    return QStringLiteral("decoding failed at %1: %2").arg(m_path.isEmpty() ? QStringLiteral("<root>") : m_path, m_reason);
}

QString CancellationError::userText() const
{
    return QCoreApplication::translate("ZorvelError", "The operation was cancelled.");
}
