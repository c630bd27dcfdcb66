#pragma once

// A real store for view tests: one account "ann@example.com" with the given labels read from its
// cache files, talking to a fake Gmail host and a fake relay, signed in with cached tokens, on an
// injected clock.
#include "gmail/MemoryKeychainBackend.h"
#include "model/CacheFolder.h"
#include "store/MailStore.h"
#include "gmail/AuthService.h"
#include "support/FakeClock.h"
#include "support/FakeGmailHost.h"
#include "support/FakeRelayServer.h"
#include "kit/Screenshot.h"
#include "gmail/NetworkAccessManager.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

struct ViewRig
{
    static inline const QString ann = QStringLiteral("ann@example.com");

    QTemporaryDir dir;
    FakeClock clock;
    FakeGmailHost gmail;
    FakeRelayServer relay;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    NetworkAccessManager network;
    std::unique_ptr<MailStore> store;

    explicit ViewRig(const QList<MailLabel> &labels = {})
    {
        gmail.mailbox().addSystemLabels();
        // Gmail knows the account's own labels too, so a label refresh keeps them.
        for (const MailLabel &l : labels) {
            if (l.type != QLatin1String("user"))
                continue;
            gmail.mailbox().labels.append(QJsonObject{{"id", l.id}, {"name", l.name}, {"type", "user"},
                                                      {"messageListVisibility", "show"},
                                                      {"labelListVisibility", l.hidden ? "labelHide" : "labelShow"}});
        }
        const CacheFolder cache(dir.path());
        MailAccount account;
        account.email = ann;
        account.name = QStringLiteral("Ann");
        cache.writeCacheFile(QList<MailAccount>{account}, QStringLiteral("accounts"));
        if (!labels.isEmpty())
            cache.writeCacheFile(labels, ann + QStringLiteral("/labels"));
        MailStore::Services s;
        s.cacheRoot = dir.path();
        s.clock = &clock;
        s.endpoints = Endpoints::defaults();
        s.endpoints.gmailHost = gmail.host();
        s.endpoints.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:9/token"));
        s.endpoints.serviceUrl = relay.baseUrl();
        s.keychain = keychain;
        s.network = &network;
        store = std::make_unique<MailStore>(s);
        store->auth().store(AuthService::Tokens{QStringLiteral("token"), QStringLiteral("id-token"),
                                                clock.now().addingSeconds(1e7)},
                            ann);
    }
    ~ViewRig()
    {
        m_window.reset(); // views before the store they read
        store.reset();
    }

    // A shown main window to parent sheets on.
    QWidget *window()
    {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_window->resize(900, 700);
            m_window->show();
        }
        return m_window.get();
    }

    // A conversation in the fake mailbox and its row, with the given labels.
    ThreadSummary thread(const QStringList &labelIDs, std::optional<QString> messageID = std::nullopt)
    {
        FakeMailbox::Message m;
        m.labelIds = labelIDs;
        m.internalDate = clock.now().unixMilliseconds();
        m.headers = {{QStringLiteral("Subject"), QStringLiteral("Hello")}, {QStringLiteral("From"), QStringLiteral("Bob <bob@acme.com>")}};
        m.text = QStringLiteral("hi");
        const QString id = gmail.mailbox().addThread({m});
        ThreadSummary t;
        t.account = ann;
        t.threadID = id;
        t.subject = QStringLiteral("Hello");
        t.date = clock.now();
        t.labelIDs = labelIDs;
        t.messageCount = 1;
        t.messageID = std::move(messageID);
        return t;
    }

    // Label ids added and removed by the modify calls on a thread, in order.
    QList<QJsonObject> modifies(const QString &threadID) const
    {
        QList<QJsonObject> out;
        for (const auto &r : gmail.requests("POST", FakeGmailServer::restPath(QStringLiteral("threads/") + threadID + QStringLiteral("/modify"))))
            out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }

private:
    std::unique_ptr<QWidget> m_window;
};

// Opens a sheet as the views do (window-modal, no nested loop) and waits until it is shown.
inline bool opened(QDialog &sheet)
{
    sheet.open();
    return QTest::qWaitForWindowExposed(&sheet);
}

// A view test's main: a fixed zone and locale, so dates and their texts match on every machine.
#define ZORVEL_VIEW_TEST_MAIN(TestClass) \
    int main(int argc, char **argv) \
    { \
        qputenv("TZ", "Europe/Berlin"); \
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); \
        QApplication app(argc, argv); \
        TestClass test; \
        return QTest::qExec(&test, argc, argv); \
    }

inline MailLabel label(const QString &id, const QString &name, const QString &type = QStringLiteral("user"), bool hidden = false)
{
    MailLabel l;
    l.id = id;
    l.name = name;
    l.type = type;
    l.hidden = hidden;
    return l;
}

// Light and dark application palettes for grabs in both themes.
inline QPalette testPalette(bool dark)
{
    QPalette p;
    const QColor window = dark ? QColor(0x1c, 0x1c, 0x1e) : QColor(0xf0, 0xf0, 0xf0);
    const QColor text = dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x1d, 0x1d, 0x1f);
    const QColor base = dark ? QColor(0x2a, 0x2a, 0x2c) : Qt::white;
    const QColor button = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xe6, 0xe6, 0xe6);
    for (const auto role : {QPalette::Window})
        p.setColor(role, window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, base);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(0x8e, 0x8e, 0x93) : QColor(0x80, 0x80, 0x85));
    p.setColor(QPalette::Highlight, dark ? QColor(0x2f, 0x7c, 0xf6) : QColor(0x0a, 0x64, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

