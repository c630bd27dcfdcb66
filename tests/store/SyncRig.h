#pragma once

#include "StoreFixture.h"
#include "support/MailStoreTesting.h"

#include "gmail/AuthService.h"
#include "support/FakeGmailHost.h"
#include "support/FakeMailbox.h"
#include "kit/TaskHelpers.h"

#include <QDateTime>

#include <memory>

// A store whose accounts talk to one FakeGmailHost, each account served from its own
// FakeMailbox (the fake tells accounts apart by bearer token, which is pre-stored in the
// store's AuthService so no token endpoint is needed). Requests are counted at the fake.
struct SyncRig : StoreFixture
{
    FakeGmailHost gmail;
    std::unique_ptr<MailStore> store;
    QHash<QString, std::shared_ptr<FakeMailbox>> boxes;

    // The fake clock's wall time, which the mailboxes use for newer_than:/older_than:.
    QDateTime now() const { return clock.now().toDateTime(); }

    // `serviceUrl`: the relay, for tests that need one (unregistrations).
    explicit SyncRig(const QStringList &emails = {QStringLiteral("ann@example.com")},
                     const QUrl &serviceUrl = QUrl(QStringLiteral("http://127.0.0.1:9")))
    {
        MailStore::Services s = services(serviceUrl);
        s.endpoints.gmailHost = gmail.host();
        store = std::make_unique<MailStore>(s);
        QList<MailAccount> accounts;
        for (const QString &email : emails) {
            MailAccount account;
            account.email = email;
            account.name = email.section(u'@', 0, 0);
            account.colorIndex = accounts.size();
            accounts.append(account);
            auto box = std::make_shared<FakeMailbox>(email);
            box->addSystemLabels();
            box->setNow(now());
            const QString token = QStringLiteral("token-") + email;
            gmail.addAccount(token, box);
            boxes.insert(email, box);
            store->auth().store(AuthService::Tokens{token, QStringLiteral("id-") + email, clock.now().addingSeconds(1e7)},
                                email);
        }
        MailStoreTesting(*store).setAccounts(accounts);
    }

    FakeMailbox &box(const QString &email = QStringLiteral("ann@example.com")) { return *boxes[email]; }

    // A thread of `messages` messages, the newest `hoursAgo` hours before now; returns its id.
    QString addThread(const QString &subject, double hoursAgo, const QStringList &labels = {QStringLiteral("INBOX")},
                      const QString &email = QStringLiteral("ann@example.com"), int messages = 1)
    {
        QList<FakeMailbox::Message> list;
        for (int i = 0; i < messages; ++i) {
            FakeMailbox::Message m;
            m.labelIds = labels;
            m.internalDate = qint64((clock.now().unixSeconds() - (hoursAgo + messages - 1 - i) * 3600) * 1000);
            m.headers = {{QStringLiteral("From"), QStringLiteral("Sender %1 <s%1@example.org>").arg(i)},
                         {QStringLiteral("Subject"), subject}};
            m.text = QStringLiteral("Body of ") + subject;
            list.append(m);
        }
        return box(email).addThread(list);
    }

    // Requests the fake received (REST and batch), optionally only those on one REST path.
    int requests() const { return int(gmail.requests().size()); }
    int restRequests(const QByteArray &method, const QString &relative) const
    {
        return int(gmail.requests(method, FakeGmailServer::restPath(relative)).size());
    }
    int batchRequests() const { return int(gmail.requests("POST", FakeGmailHost::batchPath).size()); }
    QStringList problems() const { return gmail.violations() + gmail.problems(); }

    // Runs a store task to its end (never a real back-off: the clock is fake).
    void run(QCoro::Task<void> task, int timeoutMs = 5000)
    {
        const auto outcome = settled(std::move(task), timeoutMs);
        MailStoreTesting(*store).finishListWrites();
        QVERIFY2(outcome.ok(), qPrintable(outcome.errorText()));
    }
};
