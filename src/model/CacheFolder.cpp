#include "CacheFolder.h"

#include "AppId.h"
#include "Logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <unistd.h>

namespace {

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
// QFile::permissions also reports the current user's rights; these are the mode's own bits.
constexpr QFile::Permissions modeBits = ownerOnlyFolder | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QString fileNameOf(const QString &key)
{
    return QString(key).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".json");
}

} // namespace

bool makePrivatePath(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Collect the missing levels, then create them top-down: mkpath would give 0755.
    QStringList missing;
    for (QString p = clean; !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (QFileInfo(p).path() == p)
            break;
    }
    QDir dir;
    for (const QString &level : std::as_const(missing)) {
        if (!dir.mkdir(level, ownerOnlyFolder) && !QFileInfo(level).isDir())
            return false;
    }
    const QFileInfo info(clean);
    // A folder made by an older version or another umask: another local user must not be able
    // to plant links in it. Never changed through a link, nor someone else's folder.
    if (missing.isEmpty() && info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid()
        && (QFile::permissions(clean) & modeBits) != ownerOnlyFolder)
        QFile::setPermissions(clean, ownerOnlyFolder);
    return info.isDir();
}

bool makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (info.exists() && (!info.isDir() || info.ownerId() != ::geteuid()))
        return false;
    return makePrivatePath(path);
}

bool removeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    // Links inside are removed as links: removeRecursively does not descend through them.
    return QDir(path).removeRecursively();
}

CacheFolder::CacheFolder(QString root)
    : m_root(QDir::cleanPath(std::move(root)))
{
    if (!makePrivatePath(m_root))
        qCWarning(lcModel) << "cache folder could not be created:" << m_root;
}

const CacheFolder &CacheFolder::standard()
{
    static const CacheFolder folder(cacheDirectory());
    return folder;
}

QString CacheFolder::cacheFileURL(const QString &key) const
{
    return m_root + QLatin1Char('/') + fileNameOf(key);
}

bool CacheFolder::writeBytes(const QByteArray &bytes, const QString &key) const
{
    // The folder may have been removed by cache clearing since start-up.
    if (!QFileInfo(m_root).isDir() && !makePrivatePath(m_root)) {
        qCWarning(lcModel) << "cache write skipped, no folder:" << m_root;
        return false;
    }
    QSaveFile file(cacheFileURL(key));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcModel) << "cache write failed:" << file.fileName() << file.errorString();
        return false;
    }
    file.setPermissions(ownerOnlyFile);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcModel) << "cache write failed:" << file.fileName() << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

std::optional<QByteArray> CacheFolder::readBytes(const QString &key) const
{
    QFile file(cacheFileURL(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A buffer of the file's size: readAll() makes room for twice a large file.
    const qint64 size = file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    const qint64 read = size > 0 ? file.read(bytes.data(), size) : 0;
    if (read < 0)
        return std::nullopt;
    bytes.truncate(read);
    if (!file.atEnd())
        bytes += file.readAll(); // grew meanwhile, or a file without a size
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<Page> CacheFolder::readPageInPlace(const QString &key) const
{
    QFile file(cacheFileURL(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return std::nullopt;
    // Files are replaced whole (QSaveFile renames a new one in), never rewritten where they lie:
    // the mapped file keeps its contents while it is read. The reader copies what it keeps.
    const qint64 size = file.size();
    uchar *data = file.map(0, size);
    if (!data)
        return std::nullopt;
    std::optional<Page> page = readCachedPage(QByteArray::fromRawData(reinterpret_cast<const char *>(data), size));
    file.unmap(data);
    return page;
}

void CacheFolder::logUnreadable(const QString &key, const DecodingError &e) const
{
    qCDebug(lcModel) << "cache file unreadable, treated as absent:" << fileNameOf(key) << e.logText();
}

void CacheFolder::purgeCache(const QString &prefix) const
{
    const QString p = QString(prefix).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QDir dir(m_root);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().startsWith(p))
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            qCWarning(lcModel) << "cache purge could not remove" << entry.fileName();
    }
}

QString cacheDirectory()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + appId() + QStringLiteral("/cache");
    return path;
}

QString attachmentsDirectory()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QLatin1Char('/') + appId() + QStringLiteral("/attachments");
    return path;
}

QString cacheFileURL(const QString &key)
{
    return CacheFolder::standard().cacheFileURL(key);
}

void purgeCache(const QString &prefix)
{
    CacheFolder::standard().purgeCache(prefix);
}

qint64 folderSize(const QString &folder)
{
    qint64 total = 0;
    // Symbolic links are not followed: their targets may lie outside and be counted twice.
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            total += info.size();
    }
    return total;
}

qint64 diskUsage(const QString &cacheFolder, const QString &attachmentsFolder)
{
    return folderSize(cacheFolder) + folderSize(attachmentsFolder);
}

qint64 diskUsage()
{
    return diskUsage(CacheFolder::standard().path(), attachmentsDirectory());
}

QString safeFilename(const QString &name)
{
    QString path = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));

    // Last path component, trailing "/" disregarded; a path of "/" only stays "/".
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    QString component;
    if (end == 0)
        component = path.isEmpty() ? QString() : QStringLiteral("/");
    else
        component = path.left(end).mid(path.left(end).lastIndexOf(QLatin1Char('/')) + 1);

    QString kept;
    kept.reserve(component.size());
    for (const QChar c : std::as_const(component)) {
        const char16_t u = c.unicode();
        const bool lineBreak = (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (u == u':' || u == 0 || lineBreak)
            continue;
        kept.append(c);
    }
    if (kept.isEmpty() || kept == u"." || kept == u".." || kept == u"/")
        return QStringLiteral("attachment");

    constexpr qsizetype maxBytes = 255; // NAME_MAX of common Linux file systems
    if (kept.toUtf8().size() <= maxBytes)
        return kept;

    // Too long: cut the stem at a character boundary and keep a sensible extension.
    const qsizetype dot = kept.lastIndexOf(QLatin1Char('.'));
    QString extension = dot > 0 ? kept.mid(dot) : QString();
    if (extension.toUtf8().size() > 32)
        extension.clear();
    const QString stem = extension.isEmpty() ? kept : kept.left(dot);
    const qsizetype budget = maxBytes - extension.toUtf8().size();

    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype cut = 0;
    qsizetype used = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        used += QStringView(stem).mid(cut, next - cut).toUtf8().size();
        if (used > budget)
            break;
        cut = next;
    }
    if (cut == 0) {
        // A single oversized cluster (stacked combining marks): fall back to whole code points.
        used = 0;
        for (qsizetype i = 0; i < stem.size();) {
            const qsizetype len = stem.at(i).isHighSurrogate() && i + 1 < stem.size() ? 2 : 1;
            used += QStringView(stem).mid(i, len).toUtf8().size();
            if (used > budget)
                break;
            i += len;
            cut = i;
        }
    }
    return stem.left(cut) + extension;
}
