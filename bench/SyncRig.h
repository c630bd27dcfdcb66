/*
 * Joins a mail store to an in-process mail host so that a benchmark can run real store operations
 * without a remote server. The constructor fills a mailbox, registers it with the host, points the
 * store's endpoints there, and only then adds the account and its token. Mailbox and store take
 * their time from one fake clock. Callers start a store operation and hand its task to the rig,
 * which turns the event loop until it ends.
 */
#pragma once

// A store with one account "ann@example.com" whose Gmail is a fake host holding `threads`
// one-message inbox conversations, an hour apart, with the access token stored. `senders`: how
// many people wrote them (0: each conversation its own).
#include "gmail/AuthService.h"
#include "gmail/MemoryKeychainBackend.h"
#include "store/MailStore.h"
#include "support/DelayedGmailHost.h"
#include "support/FakeClock.h"
#include "support/MailStoreTesting.h"
#include "gmail/NetworkAccessManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace bench {

inline const QString ann = QStringLiteral("ann@example.com");

// Host needs a default constructor, addAccount and host(); a subclass can be put in to observe
// requests, as the list cache benchmark does to time them.
template<class Host = DelayedGmailHost>
struct SyncRig
{
    QTemporaryDir dir;
    FakeClock clock;
    NetworkAccessManager network;
    Host gmail;
    std::shared_ptr<FakeMailbox> box = std::make_shared<FakeMailbox>(ann);
    // Declared last so that it is destroyed first: the store is given plain pointers to the clock
    // and the network manager above.
    std::unique_ptr<MailStore> store;

    explicit SyncRig(int threads, int senders = 0)
    {
        box->addSystemLabels();
        box->setNow(clock.now().toDateTime());
        for (int i = 0; i < threads; ++i) {
            FakeMailbox::Message m;
            m.labelIds = {QStringLiteral("INBOX")};
            // Milliseconds, while the clock counts seconds. Conversation 0 is one hour old,
            // conversation 23 a full day.
            m.internalDate = qint64((clock.now().unixSeconds() - (i + 1) * 3600) * 1000);
            const int sender = senders > 0 ? i % senders : i;
            m.headers = {{QStringLiteral("From"), QStringLiteral("Sender %1 <s%1@example.org>").arg(sender)},
                         {QStringLiteral("Subject"), QStringLiteral("Thread %1").arg(i)}};
            m.text = QStringLiteral("Hello");
            box->addThread({m});
        }
        // This string must equal the access token stored for the account below, as it is what
        // links the store's requests to this mailbox.
        gmail.addAccount(QStringLiteral("token"), box);
        MailStore::Services s;
        s.cacheRoot = dir.path();
        s.clock = &clock;
        s.endpoints = Endpoints::defaults();
        s.endpoints.gmailHost = gmail.host();
        s.endpoints.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:9/token"));
        s.keychain = std::make_shared<MemoryKeychainBackend>();
        s.network = &network;
        store = std::make_unique<MailStore>(s);
        MailAccount account;
        account.email = ann;
        MailStoreTesting(*store).setAccounts({account});
        store->auth().store(AuthService::Tokens{QStringLiteral("token"), QStringLiteral("id"), clock.now().addingSeconds(1e7)}, ann);
    }

    void run(QCoro::Task<void> task)
    {
        // Sleeps between events instead of spinning. The task's result is not read, so a caller
        // that needs to know the outcome must check the store afterwards.
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

} // namespace bench
