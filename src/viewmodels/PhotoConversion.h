#pragma once

#include <QByteArray>

#include <optional>

// A HEIC or HEIF photo as a JPEG at quality 85, turned as the photo says; nothing when the bytes
// do not decode. Qt has no HEIF reader here, so libheif decodes.
std::optional<QByteArray> heifToJpeg(const QByteArray &bytes);
