#pragma once

#include "JsonCodable.h"
#include "PageReader.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// One folder of small JSON cache files, one value per key. The key "<email>/labels" is the file
// "<email>_labels.json" directly inside the folder. Writes are atomic (QSaveFile) with owner-only
// permissions; failures are logged, never thrown, and a read that fails for any reason gives nothing.
// The root is a constructor argument so tests can run several stores over separate folders.
class CacheFolder
{
public:
    // Creates the folder (owner-only, each missing level) if it can; a failure is only logged.
    explicit CacheFolder(QString root);

    // The process's cache folder under the user's data location.
    static const CacheFolder &standard();

    const QString &path() const { return m_root; }

    // Absolute path of the key's file.
    QString cacheFileURL(const QString &key) const;

    template <class T> void writeCacheFile(const T &value, const QString &key) const
    {
        writeBytes(JsonCodable::toBytes(JsonCodable::encode(value)), key);
    }

    template <class T> std::optional<T> readCacheFile(const QString &key) const
    {
        if constexpr (std::is_same_v<T, Page>) {
            // Lists are long: the writer's files take the direct reader, anything else the checked one.
            if (std::optional<Page> page = readPageInPlace(key))
                return page;
        }
        std::optional<QByteArray> bytes = readBytes(key);
        if (!bytes)
            return std::nullopt;
        try {
            // The text goes once parsed: a long list's bytes are not held while its rows are built.
            const QJsonValue value = JsonCodable::fromBytes(*std::exchange(bytes, std::nullopt));
            return JsonCodable::decode<T>(value);
        } catch (const DecodingError &e) {
            logUnreadable(key, e);
            return std::nullopt;
        }
    }

    // Atomic replace of the key's file; false (and a warning) when it could not be written.
    bool writeBytes(const QByteArray &bytes, const QString &key) const;
    std::optional<QByteArray> readBytes(const QString &key) const;

    // Removes every entry directly inside the folder whose name starts with prefix ("/" read as "_").
    void purgeCache(const QString &prefix) const;

private:
    // The key's file read by the direct list reader where it lies, mapped: no copy of a long
    // list's text is made on the heap. Nothing when it cannot be mapped or is not the writer's.
    std::optional<Page> readPageInPlace(const QString &key) const;
    void logUnreadable(const QString &key, const DecodingError &e) const;

    QString m_root;
};

// Process-wide locations, computed once: the cache folder (GenericDataLocation/<app id>/cache,
// created owner-only) and the attachments folder (GenericCacheLocation/<app id>/attachments, not created here).
QString cacheDirectory();
QString attachmentsDirectory();

// The same operations on the standard cache folder.
QString cacheFileURL(const QString &key);
template <class T> void writeCacheFile(const T &value, const QString &key)
{
    CacheFolder::standard().writeCacheFile(value, key);
}
template <class T> std::optional<T> readCacheFile(const QString &key)
{
    return CacheFolder::standard().readCacheFile<T>(key);
}
void purgeCache(const QString &prefix);

// Creates path and every missing parent as owner-only (0700) folders, and tightens path to 0700
// when it is already a folder of the user's; true when path is a folder afterwards.
bool makePrivatePath(const QString &path);
// makePrivatePath for a folder that files are written into by name: false, with nothing
// created, when a link stands at path or it is something other than a folder of the user's.
bool makePrivateFolder(const QString &path);
// Removes the folder with everything in it, links inside removed as links; a link standing at
// path is removed itself, never what it points to. False when something stayed.
bool removeFolder(const QString &path);

// Total bytes of the regular files below folder, at any depth; 0 for a missing folder.
qint64 folderSize(const QString &folder);
// folderSize of the cache folder plus that of the attachments folder.
qint64 diskUsage();
qint64 diskUsage(const QString &cacheFolder, const QString &attachmentsFolder);

// One safe file name from an attachment's name: last path component, no ":", line breaks or NUL,
// at most 255 bytes of UTF-8 with the extension kept; "attachment" when nothing usable is left.
QString safeFilename(const QString &name);
