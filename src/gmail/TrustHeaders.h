#pragma once

#include "ApiTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MessageDetail;

// Sender trust fields from the headers Gmail and the sender added on the way.
namespace MIME {

// Identifier of Google's receiving exchangers in "Authentication-Results" and "Received".
inline constexpr QLatin1StringView googleMXHost("mx.google.com");

// Sets mailedBy, signedBy, tls, unsubscribe and unsubscribeOneClick of `detail`, whose
// fromEmail is already set. Missing or malformed headers leave the fields as they are.
void applyTrustHeaders(const QList<APIHeader> &headers, MessageDetail &detail);

// Values of every header named `name` (ignoring case), in list order.
QStringList headerValues(QStringView name, const QList<APIHeader> &headers);

// The text right after the first `key` (ignoring case) up to whitespace, ";" or ")".
std::optional<QString> authValue(const QString &text, QStringView key);

} // namespace MIME
