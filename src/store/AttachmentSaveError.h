/*
 * Carries a failed save as two texts: the user's names just the file, while the log's adds the
 * reason.
 */
#pragma once

#include "model/ZorvelError.h"

#include <QCoreApplication>
#include <QString>

// A downloaded attachment could not be written to the attachments folder.
class AttachmentSaveError : public ZorvelError
{
public:
    AttachmentSaveError(QString filename, QString reason)
        : m_filename(std::move(filename)), m_reason(std::move(reason))
    {
    }
    QString userText() const override
    {
        return QCoreApplication::translate("AttachmentSaveError", "Couldn't save the attachment %1.").arg(m_filename);
    }
    QString logText() const override
    {
        // Both values go into one arg call, so a "%2" inside the file name is not taken for a
        // placeholder.
        return QStringLiteral("attachment save failed: %1: %2").arg(m_filename, m_reason);
    }

private:
    QString m_filename;
    QString m_reason;
};
