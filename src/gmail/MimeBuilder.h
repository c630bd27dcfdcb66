#pragma once

#include "MimeOutgoing.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Writes outgoing mail: CR LF lines, UTF-8, base64 bodies in 76-character lines, RFC 2047
// encoded words. Pure functions without shared state: safe on any thread.
namespace MIME {

// Written into the Message-ID when the sender address yields no domain.
inline constexpr QLatin1StringView messageIDFallbackDomain("zorvelmail.app");
inline constexpr qsizetype maxHeaderLineOctets = 998;

// The complete RFC 5322 message.
QByteArray build(const Outgoing &message);

// Every control (Cc), format (Cf) and line/paragraph separator character becomes a space.
QString sanitizeHeader(const QString &text);
bool containsNonASCII(const QString &text);
// ASCII text unchanged; otherwise "=?UTF-8?B?...?=" words, with fold at most 45 bytes of
// UTF-8 each (never splitting a grapheme cluster), joined by CR LF and a space.
QString encodedWord(const QString &text, bool fold);
// One mailbox for a header. A quoted name has its double quotes turned into apostrophes
// and its backslashes written as quoted-pairs.
QString formatAddress(const QString &name, const QString &email, bool encode);
// A typed recipient list as a header value; beyond 900 characters one mailbox per line.
QString formatAddressList(const QString &typed);
QString rfc5322Date();
QString rfc5322Date(const QDateTime &at); // in at's time zone / offset
QByteArray textPart(const QString &type, const QString &text);
QByteArray partHeader(const QString &filename, const QString &mimeType, const QString &disposition);
// Base64 in 76-character lines joined by CR LF, without a final line end.
QByteArray base64Lines(const QByteArray &data);
// Folds a header line (which may already hold CR LF SP folds) so no line exceeds 998
// octets, by inserting CR LF before an existing space outside angle brackets. Unfolding
// (removing every CR LF) restores the input.
QByteArray foldHeaderLine(const QByteArray &line);
// "zorvel_" + 32 upper-case hex digits, fresh on each call.
QString newBoundary();

} // namespace MIME
