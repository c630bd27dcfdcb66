#pragma once

#include <QString>

// A size in bytes as every view shows it (attachment chips and rows, the attachments' total, the
// cached data): decimal units, as the desktop's file managers count, with one decimal where it
// says something: "512 bytes", "3 kB", "1.2 MB".
namespace ByteCount {

QString text(qint64 bytes);

} // namespace ByteCount
