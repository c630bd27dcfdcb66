#pragma once

#include <QUrl>

// Opens an attachment that a click on its chip saved: in the desktop's default application, or,
// for a file that would run as a program, only its folder with the file selected, so that a
// click on a chip never starts anything the sender wrote.
class AttachmentOpener
{
public:
    virtual ~AttachmentOpener();

    // Picks one of the two for the saved file at `file`.
    void open(const QUrl &file);

    // Programs, libraries, launchers and scripts: ELF executables and shared libraries, desktop
    // entries and shell scripts (and every type that inherits one of them, AppImages and other
    // scripts included); the Windows programs, installers, shortcuts and scripts a wine entry
    // would run; Java archives and launch files; JavaScript; and packages (deb, rpm, apk,
    // flatpak, snap), whose installers run their scripts; disk images (iso, img, dmg, vhd), which
    // the desktop mounts; and compiled help (chm). The type is taken from the name and
    // from the content, and either one counts; the usual file name endings of these kinds count
    // on their own.
    static bool isExecutable(const QString &path);

protected:
    virtual void openFile(const QUrl &file) = 0;
    virtual void showInFolder(const QUrl &file) = 0;
};
