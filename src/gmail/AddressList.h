#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace MIME {

struct Address
{
    QString name;
    QString email;
    friend bool operator==(const Address &, const Address &) = default;
};

// One mailbox: "Name <a@b>", "<a@b>" or a bare address. A name without one is the
// address itself. A quoted name loses its quotes and its quoted-pairs ("\\" → "\").
Address parseAddress(const QString &text);

// A header's address list split at "," and ";" outside double quotes; inside quotes a
// backslash keeps the next character literal. Empty entries are dropped.
QList<Address> parseAddressList(const QString &text);

// Whether `email` can be sent to: a local part, one "@" and a domain, without white space,
// angle brackets or control characters. parseAddress takes whatever stands between the last
// "<" and ">", so a malformed header can yield any text there; recipients and contacts keep
// only what passes.
bool isMailAddress(QStringView email);

// The participant line of a conversation row from its senders' "From" texts.
QString participantsSummary(const QStringList &senders);

} // namespace MIME
