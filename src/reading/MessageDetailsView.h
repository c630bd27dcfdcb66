#pragma once

#include "model/MessageDetail.h"
#include "ui/DynamicColor.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class MailStore;
class QLabel;
class QPushButton;

// The header fields of one message in a two-column grid (from, reply-to, recipients, date,
// subject, mailed-by, signed-by, unsubscribe, security), every value plain selectable text. Its
// one action unsubscribes: a one-click unsubscribe after a confirmation, any other link
// straight through the store.
class MessageDetailsView : public QWidget
{
    Q_OBJECT
public:
    MessageDetailsView(MailStore &store, MessageDetail message, QWidget *parent = nullptr);

    bool isUnsubscribed() const { return m_unsubscribed; }
    // The open confirmation, if any.
    QMessageBox *confirmation() const { return m_confirm; }

    // The sender's display name; empty when there is none or it only repeats the address (the
    // address parser puts the address there when a From header has no name).
    static QString senderName(const MessageDetail &message);
    // The from row: the name and the address in angle brackets, or the address alone.
    static QString fromText(const MessageDetail &message);

    // "dd.MM.yyyy, HH:mm" in local time, whatever the user's locale.
    static QString formatDate(const QDateTime &date);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void addRow(const QString &key, QWidget *value);
    void addTextRow(const QString &key, const QString &value);
    void unsubscribeClicked();
    void confirmed();
    void setUnsubscribed();
    static QCoro::Task<void> unsubscribeByLink(QPointer<MailStore> store, MessageDetail message);
    static QCoro::Task<void> unsubscribeOneClick(
        QPointer<MessageDetailsView> self, QPointer<MailStore> store, MessageDetail message);

    MailStore &m_store;
    const MessageDetail m_message;
    bool m_unsubscribed = false;
    QPushButton *m_unsubscribeButton = nullptr;
    QLabel *m_unsubscribedLabel = nullptr;
    QLabel *m_lock = nullptr;
    QPointer<QMessageBox> m_confirm;
    int m_rows = 0;
    // Texts and the colour each one is drawn in, applied again when the look changes.
    QList<QPair<QPointer<QWidget>, DynamicColor>> m_colored;
    void colorLabel(QWidget *label, const DynamicColor &color);
    // The colours that are not plain label text: the link-like button and the lock symbol.
    void applyLook();
};
