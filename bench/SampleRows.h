/*
 * Makes mailbox data for benchmarks that need a filled list or cache without a server. Single rows
 * are computed from their arguments alone, so equal arguments give equal rows; whole inbox pages
 * also draw from a random generator that the caller passes in and that moves on with each row.
 * Accounts and labels are built separately, and the caller ties an account to its page by using
 * the same address and number for both. The only shared state is a set of constant pools inside
 * the page builder.
 */
#pragma once

#include "model/MailAccount.h"
#include "model/MailLabel.h"
#include "model/Page.h"

#include <QRandomGenerator>
#include <QStringList>

// The address of account number `a` in the list benchmarks.
inline QString sampleEmail(int a)
{
    return QStringLiteral("account%1@example.org").arg(a);
}

// Conversation number `t` of account `a` in the list benchmarks: each half an hour older than the
// one before, every third one unread.
inline ThreadSummary sampleRow(int a, int t, double newest)
{
    ThreadSummary s;
    s.account = sampleEmail(a);
    // The account number, then the row in eight hex digits: account 2, row 255 gives "2000000ff".
    // Without the fixed width, account 1 row 0x11 and account 11 row 1 would both be "111".
    s.threadID = QStringLiteral("%1%2").arg(a).arg(t, 8, 16, QLatin1Char('0'));
    s.subject = QStringLiteral("Quarterly report, draft %1").arg(t);
    s.snippet = QStringLiteral("Please find the latest numbers attached; let me know whether week %1 looks right.").arg(t);
    s.participants = QStringLiteral("Bob Müller, me (%1)").arg(t % 4 + 1);
    // Subtracting the account number as seconds keeps equal-numbered rows of different accounts
    // from sharing a date. Account 3, row 2 lies 2 * 1800.5 + 3 = 3604 seconds before `newest`.
    s.date = Date(newest - t * 1800.5 - a);
    s.labelIDs = {QStringLiteral("INBOX")};
    if (t % 3 == 0)
        s.labelIDs.append(QStringLiteral("UNREAD"));
    s.messageCount = t % 4 + 1;
    s.sender = QStringLiteral("bob%1@example.org").arg(t % 40);
    return s;
}

// Cached inbox rows of account number `a`, as list sync writes them, for the benchmarks that start
// from a full cache: subjects and snippets mostly unique, senders and label sets drawn from small
// pools, as in a real mailbox.
inline Page sampleInboxPage(const QString &account, int a, int rowsPerAccount, QRandomGenerator &rng)
{
    static const QStringList names{"Grace Hopper", "Alan Turing", "Jürgen Müller", "Zoë Ćirić", "María José García",
                                   "李雷", "Søren Kierkegaard", "Chiamaka Obi", "Priya Raman", "Olivier Dubois",
                                   "Frindle", "Chirp", "Nordwind Outfitters", "Café Bohème", "Parcelo", "City Bank"};
    static const QStringList subjects{"Lunch on Thursday?", "Q3 budget review", "Photos from the weekend",
                                      "Your order #%1 has shipped", "Grüße aus München", "Réunion de l'équipe lundi",
                                      "Up to 40% off rain jackets", "Security alert: new sign-in", "Kickoff notes %1",
                                      "Re: contract draft v%1", "[qt-interest] QNetworkReply and HTTP/2 (%1)"};
    static const QStringList sentences{"Thanks for getting back to me so quickly.",
                                       "I&#39;ve attached the latest version, let me know what you think.",
                                       "Could we move the meeting to 3 pm?", "Let&#39;s discuss this in more detail on Monday.",
                                       "Mit freundlichen Grüßen aus dem Büro.", "I&#39;ll send the updated figures by Friday.",
                                       "Your package is on its way and should arrive within 3 days."};
    // Two of the eight sets hold UNREAD, so about a quarter of the rows are unread. Label_3 and
    // Label_12 are among the user labels that sampleLabels makes.
    static const QList<QStringList> labelSets{
        {"INBOX", "CATEGORY_PERSONAL"}, {"INBOX", "UNREAD", "CATEGORY_PERSONAL"}, {"INBOX", "CATEGORY_UPDATES"},
        {"INBOX", "UNREAD", "CATEGORY_PROMOTIONS"}, {"INBOX", "IMPORTANT", "CATEGORY_PERSONAL", "Label_3"},
        {"INBOX", "CATEGORY_SOCIAL"}, {"INBOX", "STARRED", "CATEGORY_PERSONAL"}, {"INBOX", "CATEGORY_FORUMS", "Label_12"}};

    Page page;
    page.threads.reserve(rowsPerAccount);
    // The order of the draws from `rng` is part of the result: adding, removing or moving one
    // changes the rows that follow, even with the same seed.
    for (int t = 0; t < rowsPerAccount; ++t) {
        ThreadSummary s;
        s.account = account;
        // The random part is a multiple of 4096, so the row number has the low 12 bits to itself
        // and ids within a page differ for certain up to 4096 rows. The ULL factor keeps the
        // product from wrapping at 32 bits.
        s.threadID = QString::number(0x18f0000000000000ULL + rng.bounded(1u << 30) * 4096ULL + quint64(t), 16);
        // Runs on from one account to the next if all have the same row count: account 2 of 500
        // rows each, row 7, gets 4001007.
        s.historyID = QString::number(4000000 + a * rowsPerAccount + t);
        // Works on a copy, since replace edits in place. A subject without the placeholder stays
        // as it is, where arg would print a warning.
        s.subject = QString(subjects.at(rng.bounded(int(subjects.size())))).replace(u"%1"_qs, QString::number(t));
        QString snippet;
        // Stops at 110 characters or more, and the cut below then limits the snippet to 140,
        // possibly in mid-sentence.
        while (snippet.size() < 110)
            snippet += sentences.at(rng.bounded(int(sentences.size()))) + QLatin1Char(' ');
        s.snippet = snippet.left(140).trimmed();
        const QString &name = names.at(rng.bounded(int(names.size())));
        s.messageCount = 1 + rng.bounded(4);
        s.participants = s.messageCount > 1 ? QStringLiteral("%1, me (%2)").arg(name).arg(s.messageCount) : name;
        s.date = Date(790000000.0 - t * 1800.5 - a);
        s.labelIDs = labelSets.at(rng.bounded(int(labelSets.size())));
        s.sender = name.toLower().remove(u' ') + QStringLiteral("@example.org");
        if (t % 50 == 0)
            s.messageID = s.threadID;
        page.threads.append(s);
    }
    page.nextPageToken = QStringLiteral("token-%1").arg(a);
    // Later than every row, the newest of which is dated 790000000 for account 0.
    page.refreshed = Date(790000100);
    return page;
}

// Account number `a` as the accounts file holds it.
inline MailAccount sampleAccount(const QString &email, int a)
{
    MailAccount account;
    account.email = email;
    account.name = QStringLiteral("Account %1").arg(a);
    account.colorIndex = a;
    return account;
}

// The labels of every seeded account: the system mailboxes and twenty nested user labels.
inline QList<MailLabel> sampleLabels()
{
    // The values are positional, so a change to the field order of MailLabel must be followed
    // here.
    QList<MailLabel> labels;
    for (const char *id : {"INBOX", "STARRED", "IMPORTANT", "SENT", "DRAFT", "SPAM", "TRASH"})
        labels.append(MailLabel{QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("system"), false, 12, std::nullopt});
    for (int l = 0; l < 20; ++l)
        labels.append(MailLabel{QStringLiteral("Label_%1").arg(l), QStringLiteral("Projects/Item %1").arg(l),
                                QStringLiteral("user"), false, l, QStringLiteral("#fb4c2f")});
    return labels;
}
