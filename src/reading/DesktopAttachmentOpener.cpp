/*
 * Hands a file to its default application, or shows it in its folder without opening it. The file
 * manager's D-Bus service is preferred because it can select the file.
 */
#include "DesktopAttachmentOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

void DesktopAttachmentOpener::openFile(const QUrl &file)
{
    QDesktopServices::openUrl(file);
}

void DesktopAttachmentOpener::showInFolder(const QUrl &file)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const auto registered = bus.interface()->isServiceRegistered(service);
        // A file manager that is not running still counts if D-Bus can start it on the call.
        const auto activatable = bus.interface()->activatableServiceNames();
        if ((registered.isValid() && registered.value())
            || (activatable.isValid() && activatable.value().contains(service))) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
            call << QStringList { file.toString() } << QString();
            bus.asyncCall(call);
            return;
        }
    }
    // Only the parent folder is opened, never the file: for /tmp/a/run.sh that is /tmp/a.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}
