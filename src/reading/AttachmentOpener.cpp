#include "AttachmentOpener.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

AttachmentOpener::~AttachmentOpener() = default;

void AttachmentOpener::open(const QUrl &file)
{
    if (!file.isLocalFile())
        return;
    if (isExecutable(file.toLocalFile()))
        showInFolder(file);
    else
        openFile(file);
}

bool AttachmentOpener::isExecutable(const QString &path)
{
    static const QStringList inherited = {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
    };
    const QMimeDatabase db;
    // A program renamed "photo.jpg" is still a program, and a script without its first line is
    // still run by a launcher that goes by the name: both readings count.
    for (const QMimeDatabase::MatchMode mode :
        { QMimeDatabase::MatchDefault, QMimeDatabase::MatchExtension, QMimeDatabase::MatchContent }) {
        const QMimeType type = db.mimeTypeForFile(path, mode);
        for (const QString &name : inherited) {
            if (type.inherits(name))
                return true;
        }
    }
    // Older shared-mime-info releases lack the Windows shortcut type (and a system may lack the
    // others), so their usual names count on their own.
    static const QStringList windowsSuffixes = { QStringLiteral("exe"), QStringLiteral("msi"), QStringLiteral("lnk") };
    return windowsSuffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}
