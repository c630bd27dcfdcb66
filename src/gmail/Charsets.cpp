/*
 * Decodes mail bytes by charset name and gives nothing rather than text with replacement
 * characters. decodeCharset() tries the windows-1252 aliases first, then its own UTF-16 decoder,
 * and leaves the other names to Qt's converter. Names are compared as given, so the caller must
 * lower-case them.
 */
#include "Charsets.h"

#include <QSet>
#include <QStringDecoder>

namespace MIME {

namespace {

// The labels of windows-1252 in the WHATWG Encoding Standard.
bool isWindows1252Label(const QString &name)
{
    static const QSet<QString> labels{
        u"ansi_x3.4-1968"_qs, u"ascii"_qs,      u"cp1252"_qs,   u"cp819"_qs,          u"csisolatin1"_qs, u"ibm819"_qs,
        u"iso-8859-1"_qs,     u"iso-ir-100"_qs, u"iso8859-1"_qs, u"iso88591"_qs,      u"iso_8859-1"_qs,  u"iso_8859-1:1987"_qs,
        u"l1"_qs,             u"latin1"_qs,     u"us-ascii"_qs, u"windows-1252"_qs,   u"x-cp1252"_qs};
    return labels.contains(name);
}

enum class Order { ByMark, Big, Little };

// Tells whether the name fixes the byte order or leaves it to the mark; nothing means that it is
// not a UTF-16 name.
std::optional<Order> utf16Order(const QString &name)
{
    if (name == u"utf-16" || name == u"utf16")
        return Order::ByMark;
    if (name == u"utf-16be" || name == u"utf16be")
        return Order::Big;
    if (name == u"utf-16le" || name == u"utf16le")
        return Order::Little;
    return std::nullopt;
}

// Odd lengths and unpaired surrogates fail.
std::optional<QString> decodeUtf16(const QByteArray &bytes, Order order)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype at = 0;
    // ByMark starts as big-endian, which stands when no mark is found.
    bool big = order != Order::Little;
    if (bytes.size() >= 2) {
        const bool bigMark = p[0] == 0xFE && p[1] == 0xFF;
        const bool littleMark = p[0] == 0xFF && p[1] == 0xFE;
        // A mark chooses the order only under the plain name: FF FE 41 00 gives "A" in
        // little-endian.
        if (order == Order::ByMark && (bigMark || littleMark)) {
            big = bigMark;
            at = 2;
        } else if ((order == Order::Big && bigMark) || (order == Order::Little && littleMark)) {
            // With a named order only the matching mark is dropped. The opposite one stays in the
            // data and is decoded as an ordinary unit.
            at = 2;
        }
    }
    QString text;
    text.reserve((bytes.size() - at) / 2);
    bool highPending = false;
    for (; at < bytes.size(); at += 2) {
        const char16_t unit = big ? char16_t(p[at] << 8 | p[at + 1]) : char16_t(p[at + 1] << 8 | p[at]);
        const bool high = QChar::isHighSurrogate(unit);
        const bool low = QChar::isLowSurrogate(unit);
        // A low surrogate must follow a high one and may stand nowhere else. D83D DE00 passes; a
        // lone DE00 fails because none is pending, and D83D 0041 fails because one is.
        if (highPending != low)
            return std::nullopt;
        highPending = high;
        text.append(QChar(unit));
    }
    // The text ended in the middle of a pair.
    if (highPending)
        return std::nullopt;
    return text;
}

} // namespace

QString decodeWindows1252(const QByteArray &bytes)
{
    // Indexed by byte minus 0x80: 0x80 gives U+20AC and 0x81 stays U+0081. Bytes outside 0x80 to
    // 0x9F equal their code points.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const uchar b = uchar(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

std::optional<QString> decodeCharset(const QByteArray &bytes, const QString &name)
{
    if (isWindows1252Label(name))
        return decodeWindows1252(bytes);
    if (const std::optional<Order> order = utf16Order(name))
        return decodeUtf16(bytes, *order);
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    // The conversion to QString is what runs the decoder, so hasError() tells something only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace MIME
