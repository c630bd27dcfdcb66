#pragma once

#include "model/AttachmentInfo.h"
#include "model/MessageDetail.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class AttachmentChip;
class MailStore;
class MessageDetailsView;
class MessageWebView;
class QFontMetrics;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One message of the open conversation. Collapsed: the sender, a one-line preview and the date.
// Expanded: the recipients and the account, the details panel when asked for, the notice about
// held-back images, the body, Edit Draft for a draft and the attachment chips. The pane decides
// expansion; the card keeps its own view state (details open, images allowed, download running)
// as long as it lives. A collapsed card holds no web view.
class MessageView : public QWidget
{
    Q_OBJECT
public:
    MessageView(MailStore &store, MessageDetail message, QString account, QWidget *parent = nullptr);

    const MessageDetail &message() const { return m_message; }
    // A later delivery of the same message (a body filled in, labels changed).
    void setMessage(const MessageDetail &message);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    bool isDraft() const;
    bool showsDetails() const { return m_showDetails; }
    bool showsImages() const { return m_showImages; }
    bool blockRemoteImages() const;
    bool noticeShown() const;
    const std::optional<QString> &downloading() const { return m_downloading; }

    MessageWebView *webView() const { return m_webView; }
    MessageDetailsView *details() const { return m_details; }
    QList<AttachmentChip *> chips() const;

    void headerTapped();
    void downloadAttachment(const AttachmentInfo &attachment);
    void showImages();

    // The first header line shortened to `width`: the name gives way first, then the address.
    struct SenderLine
    {
        QString name;
        QString address;
    };
    static SenderLine fitSenderLine(const QString &name, const QString &address, const QFontMetrics &nameFont,
        const QFontMetrics &addressFont, int width);

    // The snippet with the few entities Gmail leaves in it decoded, "&amp;" last.
    static QString decodedSnippet(const QString &snippet);

signals:
    void toggleRequested(const QString &messageID);
    void editRequested(const MessageDetail &draft);
    // A chip's download finished: the saved file to open.
    void previewRequested(const QUrl &file);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildHeader();
    void updateHeader();
    void fitHeader();
    void buildExpanded();
    void dropExpandedArea();
    void buildBody();
    void setDownloading(std::optional<QString> id);
    static QCoro::Task<void> download(
        QPointer<MessageView> self, QPointer<MailStore> store, AttachmentInfo info, QString account);

    MailStore &m_store;
    MessageDetail m_message;
    const QString m_account;
    bool m_expanded = false;
    bool m_showDetails = false;
    bool m_showImages = false;
    // The body's height as last reported, kept across new web views of this card.
    qreal m_height = 60;
    std::optional<QString> m_downloading;

    QVBoxLayout *m_layout;
    QWidget *m_header = nullptr;
    QWidget *m_firstLine = nullptr;
    QString m_fullName;
    QString m_fullAddress;
    QString m_fullTo;
    QLabel *m_name = nullptr;
    QLabel *m_address = nullptr;
    QWidget *m_toLine = nullptr;
    QLabel *m_to = nullptr;
    QLabel *m_accountLabel = nullptr;
    QLabel *m_chevron = nullptr;
    QLabel *m_snippet = nullptr;
    QLabel *m_date = nullptr;
    QWidget *m_expandedArea = nullptr;
    QVBoxLayout *m_expandedLayout = nullptr;
    QWidget *m_collapsedSpace = nullptr;
    MessageDetailsView *m_details = nullptr;
    QPushButton *m_notice = nullptr;
    QWidget *m_bodyFrame = nullptr;
    MessageWebView *m_webView = nullptr;
    QWidget *m_chipRow = nullptr;
    QPointer<QWidget> m_chipScroll;
};
