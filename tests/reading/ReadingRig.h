/*
 * Gives reading pane tests a store whose outward actions end in lists instead of on the desktop.
 * The rig hands its link recorder to the store when it is constructed, while the attachment
 * recorder goes to each pane made by open(). A test builds its messages and rows with the static
 * helpers, opens a pane on a row and then reads what the recorders collected.
 */
#pragma once

// A store over the fake Gmail host (answers can be slowed) with recording link and attachment
// openers and a fake https list server for one-click unsubscribes.
#include "../store/ThreadsRig.h"
#include "reading/AttachmentOpener.h"
#include "reading/ReadingPane.h"
#include "store/LinkOpener.h"
#include "support/FakeHttpsServer.h"

#include <QDateTime>

struct RecordingLinks : LinkOpener
{
    QList<QUrl> opened;
    void openLink(const QUrl &url) override { opened.append(url); }
};

struct RecordingAttachments : AttachmentOpener
{
    QList<QUrl> opened;
    QList<QUrl> shown;

protected:
    void openFile(const QUrl &file) override { opened.append(file); }
    void showInFolder(const QUrl &file) override { shown.append(file); }
};

struct ReadingRig : ThreadsRig
{
    static constexpr qint64 sentAt = 1767262020000; // 2026-01-01 10:07 UTC
    FakeHttpsServer list;
    RecordingLinks links;
    RecordingAttachments attachments;

    ReadingRig()
    {
        store->setLinkOpener(&links);
        unsubscribe = { { FakeHttpsServer::certificate() }, std::chrono::milliseconds(30000) };
    }

    static FakeMailbox::Message message(
        const QString &id, const QStringList &labels, const QString &from = "Grace <grace@example.org>")
    {
        FakeMailbox::Message m;
        m.id = id;
        m.labelIds = labels;
        // Messages from this helper share one time, so a test that depends on their order must
        // change internalDate on the returned value.
        m.internalDate = sentAt;
        m.headers = { { "From", from }, { "To", "ada@example.com" }, { "Subject", "Plans" } };
        m.text = QStringLiteral("Text of ") + id;
        return m;
    }

    static ThreadSummary row(const QString &threadID, const QStringList &labels, const QString &subject = "Plans")
    {
        ThreadSummary t;
        t.account = ThreadsRig::email;
        t.threadID = threadID;
        t.historyID = QStringLiteral("1");
        t.subject = subject;
        t.labelIDs = labels;
        return t;
    }

    // The pane is given the rig's store and attachment recorder, so let it go before the rig.
    std::unique_ptr<ReadingPane> open(const ThreadSummary &t, QSize size = { 820, 700 })
    {
        auto pane = std::make_unique<ReadingPane>(*store, t, &attachments);
        pane->resize(size);
        pane->show();
        return pane;
    }
};
