#pragma once

#include "model/ThreadSummary.h"
#include "viewmodels/ComposeContext.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class AttachmentOpener;
class IconButton;
class MailStore;
class MessageView;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class SelectableText;
class ThreadDetail;

// The right-hand column: one conversation with its toolbar (reply, reply all, forward, archive,
// delete, more) and one card per message in a single scroll area. The root window makes a new
// pane for each selected row. Compose requests leave through composeRequested, for the root's
// compose state; archive, delete and the thread menu go to the store.
class ReadingPane : public QWidget
{
    Q_OBJECT
public:
    // `attachments`: where downloaded attachments are opened (not owned); null: the desktop's way.
    ReadingPane(
        MailStore &store, ThreadSummary thread, AttachmentOpener *attachments = nullptr, QWidget *parent = nullptr);
    ~ReadingPane() override;

    ThreadDetail &detail() const { return *m_detail; }
    QList<MessageView *> cards() const;
    MessageView *card(const QString &messageID) const { return m_cards.value(messageID); }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The last file a card downloaded and handed over for opening.
    const std::optional<QUrl> &preview() const { return m_preview; }

signals:
    void composeRequested(const ComposeContext &context);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildToolbar();
    void startCompose(ComposeContext::Kind kind);
    void showMessages();
    void showExpansion();
    void showFailure();
    void updateToolbar();
    void openPreview(const QUrl &file);
    void showMoreMenu();
    void applyColors();

    MailStore &m_store;
    ThreadDetail *m_detail;
    AttachmentOpener *m_attachments;
    std::unique_ptr<AttachmentOpener> m_ownAttachments;
    std::optional<QUrl> m_preview;

    QWidget *m_replyGroup = nullptr;
    IconButton *m_archive = nullptr;
    IconButton *m_more = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    SelectableText *m_subject = nullptr;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_failure = nullptr;
    QHash<QString, MessageView *> m_cards;
    QList<QWidget *> m_separators;
};
