#pragma once

#include "model/AppSettings.h"

#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>

class Avatars;

// One row of the conversation list, painted. A section header row shows its title in capitals.
// A conversation row shows: pick mark in bulk mode, the sender's avatar with the
// account dot, then senders, count, date or snooze time and unread dot, the subject and the
// snippet. Everything from mail is painted as plain, elided text on fixed lines, so no subject or
// snippet can change a row's height. The row reads its conversation and the store's answers for it
// from the model's roles; the list tells it the settings it shares with every row.
class ThreadRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ThreadRow(QObject *parent = nullptr);


    void setPreview(AppSettings::Preview preview);
    AppSettings::Preview preview() const { return m_preview; }
    // Row heights are kept per preview setting; a font change must drop them.
    void invalidateSizes();
    void setShowAccount(bool show) { m_showAccount = show; }
    void setPicking(bool picking) { m_picking = picking; }
    // The logo cache rows ask for the logos of the senders they show; none: initials only.
    void setAvatars(Avatars *avatars) { m_avatars = avatars; }
    bool picking() const { return m_picking; }
    bool showAccount() const { return m_showAccount; }

    // Where each part of a row goes and what it says, as paint() draws it.
    struct Layout
    {
        QRectF background; // the selection and hover shape
        QRectF pickMark; // empty outside bulk mode
        QString pickSymbol;
        QRectF avatar;
        QRectF accountDot; // empty without a known account or with one account
        QRectF senders;
        QString sendersText;
        QRectF count;
        QString countText;
        QRectF time; // the date, or the snooze symbol and time
        QString timeText;
        bool snoozed = false;
        QRectF unreadDot; // empty for a read row
        QRectF subject;
        QString subjectText;
        QList<QRectF> snippetLines;
        QStringList snippetText;
        bool unread = false;
        bool selected = false;
    };
    Layout layout(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int snippetLineCount(const QString &snippet) const;
    int rowHeight(int shape) const;
    void requestLogo(const std::optional<QString> &address, const QWidget *view) const;

    AppSettings::Preview m_preview = AppSettings::Preview::oneLine;
    bool m_showAccount = false;
    bool m_picking = false;
    Avatars *m_avatars = nullptr;
    mutable std::array<int, 8> m_heights {}; // by RowShape flags; 0: not yet measured
    mutable QSet<QString> m_requested; // domains asked for once while this row delegate lives
};
