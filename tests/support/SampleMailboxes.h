#pragma once

#include "FakeMailbox.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <memory>

// Realistic mailboxes made up from a seed, for benchmarks, the demo's stand-in server and tests
// that need volume: people and bulk senders, replies with References, categories, user labels
// (one nested, one hidden, coloured), unread/starred/important shares, attachments and inline
// images, non-ASCII and encoded-word headers, HTML-escaped snippets. The same options always give
// the same mailboxes, ids included.
class SampleMailboxes
{
public:
    struct Options
    {
        quint32 seed = 1;
        int accounts = 2;
        int threadsPerAccount = 500;
        int minMessages = 1;
        int maxMessages = 4;
        int daySpan = 365; // the newest thread is near `now`, the oldest this many days before
        double unreadShare = 0.2; // of threads, by their newest messages
        double starredShare = 0.05;
        double importantShare = 0.15;
        double archivedShare = 0.35; // of threads older than a week: out of INBOX
        double userLabelShare = 0.15;
        double attachmentShare = 0.08;
        double inlineImageShare = 0.04;
        double spamShare = 0.01;
        double trashShare = 0.02;
        // Some names and subjects as RFC 2047 encoded words, as raw messages carry them (Gmail's
        // API decodes them; off for a mailbox people look at).
        bool encodedWords = true;
        QDateTime now = QDateTime(QDate(2026, 5, 8), QTime(12, 0), Qt::UTC);
    };

    // "ada.lovelace@example.com", … one per account, always in the same order.
    static QStringList accountEmails(int count);

    static std::shared_ptr<FakeMailbox> build(const Options &options, int accountIndex);
    static QList<std::shared_ptr<FakeMailbox>> buildAll(const Options &options);
    // Fills an existing (empty) mailbox as account `accountIndex`; sets its "now" to options.now.
    static void fill(FakeMailbox &mailbox, const Options &options, int accountIndex);
};
