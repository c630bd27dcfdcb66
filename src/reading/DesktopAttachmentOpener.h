#pragma once

#include "reading/AttachmentOpener.h"

// The desktop's way: the default application through QDesktopServices; a folder through the file
// manager's org.freedesktop.FileManager1.ShowItems (the file selected), else the folder alone.
class DesktopAttachmentOpener : public AttachmentOpener
{
protected:
    void openFile(const QUrl &file) override;
    void showInFolder(const QUrl &file) override;
};
