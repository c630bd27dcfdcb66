#pragma once

#include "model/MailLabel.h"
#include "model/Mailbox.h"

#include <QAbstractListModel>
#include <QColor>
#include <QSet>

#include <optional>

class MailStore;

// The sidebar's rows: All Inboxes, each account's header and (when opened) its labels, the
// FOLDERS heading and the six shared folders. Recomputed once per event-loop turn after a store
// change; a change that keeps the row keys only updates the rows' data.
class MailboxListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { allInboxes, accountHeader, label, heading, folder };

    struct Row
    {
        Kind kind = Kind::allInboxes;
        QString id; // stable key
        QString title;
        QString symbol; // symbol name of the icon
        std::optional<QString> colorHex; // label rows: Gmail's colour, used when it is one
        QColor accountColor; // header and label rows
        qint64 unread = 0;
        int indent = 0; // label rows: nesting level
        QString account; // header and label rows
        Mailbox mailbox; // what a click selects (not for the heading)
        bool selected = false;
        bool expanded = false; // header rows
        bool needsSignIn = false; // header rows
        friend bool operator==(const Row &, const Row &) = default;
    };

    // One label row of an account, as the sidebar lists it.
    struct LabelEntry
    {
        MailLabel label;
        QString name;
        int indent = 0;
    };

    enum RowRoles {
        KindRole = Qt::UserRole + 100,
        SymbolRole,
        ColorHexRole,
        AccountColorRole,
        UnreadRole,
        IndentRole,
        SelectedRole,
        ExpandedRole,
        NeedsSignInRole,
        AccountRole,
    };

    explicit MailboxListModel(MailStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Row &row(int i) const { return m_rows.at(i); }
    int rowOf(const QString &id) const;

    // Opens or closes an account's label rows.
    void toggleExpanded(const QString &account);
    bool isExpanded(const QString &account) const { return m_expanded.contains(account); }
    // Selects the row's mailbox in the store; the heading selects nothing.
    void select(int row);

    // The account button: shown name, initial and status line.
    QString accountName() const;
    QString accountInitial() const;
    QString accountStatus() const;

    // The labels an account lists, in stored order: system rows, categories (with inbox tabs),
    // then user labels nested by "/" under listed parents.
    static QList<LabelEntry> sidebarLabels(const MailStore &store, const QString &email);

    // Recompute now instead of on the next turn (tests).
    void flush();

signals:
    // The account button's texts may have changed.
    void accountChanged();

private:
    void schedule();
    QList<Row> build() const;
    void applyDiff(QList<Row> rows);

    MailStore &m_store;
    QList<Row> m_rows;
    QSet<QString> m_expanded;
    bool m_pending = false;
};
