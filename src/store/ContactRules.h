#pragma once

// Which addresses the address book learns from mail, how names are folded for searching, and
// the address-book file's write chain.
#include "model/CacheFolder.h"
#include "model/Contact.h"
#include "model/Date.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

struct APIMessage;

struct ContactSighting
{
    QString email;
    QString name;
    double score = 0;
    Date date;
};

// Senders of received and recipients of sent messages, no-reply addresses left out.
QList<ContactSighting> harvestContacts(const QList<APIMessage> &messages);
// Case- and diacritic-insensitive folding without locale, "đ" read as "d".
QString fold(const QString &text);
// The search words of a name: the whole folded name, then its parts split at " ", ".", "-", "_".
QStringList foldedWords(const QString &name);
// One link of the address-book write chain, off the GUI thread: waits for `previous`, then
// writes `snapshot` as the "contacts" file. Never throws.
void saveContacts(QFuture<void> previous, QHash<QString, Contact> snapshot, CacheFolder cache);
