#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace MIME {

// Strict decoding by a lower-case charset name: nothing when the name is unknown or the bytes
// are not valid in it. The names the WHATWG Encoding Standard maps to windows-1252 (iso-8859-1,
// us-ascii, latin1 and their aliases) decode as windows-1252, as mail readers do; UTF-16 without
// a byte-order mark is big-endian (RFC 2781).
std::optional<QString> decodeCharset(const QByteArray &bytes, const QString &name);

// windows-1252 as the WHATWG index defines it: the five unassigned bytes keep their C1 code
// points, so it never fails.
QString decodeWindows1252(const QByteArray &bytes);

} // namespace MIME
