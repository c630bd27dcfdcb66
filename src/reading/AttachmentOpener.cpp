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
    // A type counts with every type that inherits it (AppImages and scripts inherit the
    // executable types). Several names of one kind are listed because shared-mime-info releases
    // differ in which is canonical and which an alias.
    static const QStringList inherited = {
        // Programs, libraries, launchers and scripts of this desktop.
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-shellscript"),
        // Windows programs, installers, shortcuts and scripts, which a wine entry runs.
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msdos-program"),
        QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-mswinurl"),
        QStringLiteral("application/x-bat"),
        QStringLiteral("application/x-ms-application"),
        QStringLiteral("text/vbscript"),
        QStringLiteral("text/vbscript.encode"),
        QStringLiteral("application/hta"),
        QStringLiteral("text/x-ms-regedit"),
        QStringLiteral("application/x-ms-regedit"),
        // A Java runtime registers itself for these.
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        // Packages: their installers run the package's scripts as root once confirmed.
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-deb"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.android.package-archive"),
        QStringLiteral("application/vnd.flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"),
        QStringLiteral("application/vnd.snap"),
        // Disk images: the desktop mounts them, and some then offer to run the image's autorun file.
        QStringLiteral("application/x-cd-image"),
        QStringLiteral("application/x-iso9660-image"),
        QStringLiteral("application/x-raw-disk-image"),
        QStringLiteral("application/x-apple-diskimage"),
        QStringLiteral("application/x-vhd-disk"),
        QStringLiteral("application/x-vhdx-disk"),
        // Compiled help, which a wine entry runs with its scripts.
        QStringLiteral("application/vnd.ms-htmlhelp"),
    };
    const QMimeDatabase db;
    // A program renamed "photo.jpg" is still a program, and a script without its first line is
    // still run by a launcher that goes by the name: both readings count.
    for (const QMimeDatabase::MatchMode mode :
        { QMimeDatabase::MatchDefault, QMimeDatabase::MatchExtension, QMimeDatabase::MatchContent }) {
        const QMimeType type = db.mimeTypeForFile(path, mode);
        // JSON is data, though the database derives it from JavaScript and so from the scripts.
        if (type.inherits(QStringLiteral("application/json")))
            continue;
        for (const QString &name : inherited) {
            if (type.inherits(name))
                return true;
        }
    }
    // The database may lack a type, or know it under another name; the usual names of these
    // kinds count on their own. JavaScript goes by its names only.
    static const QStringList suffixes = {
        QStringLiteral("exe"), QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("lnk"),
        QStringLiteral("com"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("cpl"),
        QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("url"), QStringLiteral("ps1"),
        QStringLiteral("psm1"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
        QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"),
        QStringLiteral("msc"), QStringLiteral("reg"), QStringLiteral("inf"), QStringLiteral("application"),
        QStringLiteral("jar"), QStringLiteral("jnlp"), QStringLiteral("apk"), QStringLiteral("flatpak"),
        QStringLiteral("flatpakref"), QStringLiteral("flatpakrepo"), QStringLiteral("deb"), QStringLiteral("rpm"),
        QStringLiteral("snap"), QStringLiteral("appimage"), QStringLiteral("desktop"), QStringLiteral("sh"),
        QStringLiteral("run"), QStringLiteral("iso"), QStringLiteral("img"), QStringLiteral("dmg"),
        QStringLiteral("vhd"), QStringLiteral("vhdx"), QStringLiteral("chm"),
    };
    return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}
