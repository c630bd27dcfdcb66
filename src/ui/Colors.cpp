/*
 * Picks a stable avatar colour pair by hashing a key, and parses strict hexadecimal colour text.
 */
#include "Colors.h"

#include <cctype>

namespace Colors {

int avatarColorIndex(const QString &key)
{
    quint32 hash = 2166136261u;
    for (const char byte : key.toLower().toUtf8()) {
        // The cast matters where char is signed: a non-ASCII byte would otherwise extend its sign
        // into the upper bits and change the hash.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return int(hash % avatarPalette.size());
}

const AvatarColors &avatarColors(const QString &key)
{
    return avatarPalette[size_t(avatarColorIndex(key))];
}

} // namespace Colors

std::optional<QColor> colorFromHex(const std::optional<QString> &text)
{
    if (!text || !text->startsWith(u'#') || text->size() != 7)
        return std::nullopt;
    // toUInt also takes a sign, blanks and a "0x" prefix; only hexadecimal digits may follow "#".
    const QStringView digits = QStringView(*text).mid(1);
    for (const QChar c : digits) {
        // The range test comes first because isxdigit() is only defined for unsigned char values
        // and EOF.
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return std::nullopt;
    }
    bool ok = false;
    const uint v = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000 | v));
}
