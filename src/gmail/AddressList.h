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

// The participant line of a conversation row from its senders' "From" texts.
QString participantsSummary(const QStringList &senders);

} // namespace MIME
