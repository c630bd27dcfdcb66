/*
 * Builds the whole sidebar from the store and turns the difference from the previous rows into
 * model signals. Store signals go through schedule(), which queues one flush() for a burst of
 * changes; flush() calls build() and hands the result to applyDiff(). Rows are matched by their
 * id, so ids must be unique and stay the same across rebuilds. Clicks go the other way: select()
 * writes the mailbox to the store, and the highlight follows with the next rebuild.
 */
#include "viewmodels/MailboxListModel.h"

#include "model/SystemLabels.h"
#include "store/MailStore.h"
#include "viewmodels/AvatarInitial.h"
#include "viewmodels/Roles.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The folder rows appear in this order.
const QStringList folderIDs = { "STARRED", "SENT", "DRAFT", "ALL", "SPAM", "TRASH" };
const QSet<QString> categoryIDs = { "CATEGORY_SOCIAL", "CATEGORY_UPDATES", "CATEGORY_FORUMS", "CATEGORY_PROMOTIONS" };

QColor colorOf(const MailAccount &account)
{
    return QColor::fromRgb(QRgb(0xFF000000 | account.color()));
}

QString systemName(const MailLabel &label)
{
    // The snooze label is recognised by its name, not its id, and gets a translated title. Other
    // labels without an entry in systemLabelNames() keep their stored name.
    if (label.name == snoozeLabelName())
        return QCoreApplication::translate("MailboxListModel", "Snoozed");
    return systemLabelNames().value(label.id, label.name);
}

} // namespace

MailboxListModel::MailboxListModel(MailStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    // The signals share one member pointer type, which lets a single loop connect them. The first
    // build below assigns m_rows directly, since no view can be attached during construction.
    for (auto signal : { &MailStore::accountsChanged, &MailStore::labelsChanged, &MailStore::loadingChanged,
             &MailStore::settingsChanged, &MailStore::accountSettingsChanged, &MailStore::needsSignInChanged,
             &MailStore::selectedMailboxChanged })
        connect(&store, signal, this, &MailboxListModel::schedule);
    m_rows = build();
}

int MailboxListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MailboxListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case Qt::ToolTipRole:
        return r.kind == Kind::accountHeader ? QVariant(r.title) : QVariant();
    case Roles::Id:
        return r.id;
    case Roles::ObjectName:
        return r.kind == Kind::accountHeader ? QVariant(QStringLiteral("account-header")) : QVariant();
    case KindRole:
        return int(r.kind);
    case SymbolRole:
        return r.symbol;
    case ColorHexRole:
        return r.colorHex ? QVariant(*r.colorHex) : QVariant();
    case AccountColorRole:
        return r.accountColor;
    case UnreadRole:
        return r.unread;
    case IndentRole:
        return r.indent;
    case SelectedRole:
        return r.selected;
    case ExpandedRole:
        return r.expanded;
    case NeedsSignInRole:
        return r.needsSignIn;
    case AccountRole:
        return r.account;
    }
    return {};
}

int MailboxListModel::rowOf(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

void MailboxListModel::toggleExpanded(const QString &account)
{
    // remove() returns false when the account was not in the set, which means it was closed and
    // has to be opened. The flush is immediate, so the label rows are in place when this returns;
    // a flush already queued still runs later and compares again.
    if (!m_expanded.remove(account))
        m_expanded.insert(account);
    flush();
}

void MailboxListModel::select(int row)
{
    // Account headers are selectable: their mailbox is the account's INBOX.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).kind == Kind::heading)
        return;
    m_store.setSelectedMailbox(m_rows.at(row).mailbox);
}

QString MailboxListModel::accountName() const
{
    const QList<MailAccount> &accounts = m_store.accounts();
    if (accounts.isEmpty())
        return QStringLiteral("Zorvel Mail");
    return accounts.first().name.isEmpty() ? accounts.first().email : accounts.first().name;
}

QString MailboxListModel::accountInitial() const
{
    const QList<MailAccount> &accounts = m_store.accounts();
    if (accounts.isEmpty())
        return QStringLiteral("+");
    return avatarInitial(accountName(), accounts.first().email);
}

QString MailboxListModel::accountStatus() const
{
    const int n = int(m_store.accounts().size());
    // One account with nothing loading gives "1 account · synced"; any entry in loading() switches
    // the state for the whole line.
    const QString state = m_store.loading().isEmpty() ? tr("synced") : tr("syncing…");
    return tr("%1 %2 · %3").arg(n).arg(n == 1 ? tr("account") : tr("accounts"), state);
}

QList<MailboxListModel::LabelEntry> MailboxListModel::sidebarLabels(const MailStore &store, const QString &email)
{
    const QList<MailLabel> labels = store.labels().value(email);
    const QStringList hiddenIDs = store.accountSettings(email).hiddenLabels;
    const bool tabs = store.settings().inboxTabs;

    // A label can be hidden by its own flag or by the account's settings. INBOX is left out
    // because the account header already stands for it.
    QList<MailLabel> visible;
    for (const MailLabel &l : labels) {
        if (!l.hidden && !hiddenIDs.contains(l.id) && l.id != QLatin1String("INBOX"))
            visible << l;
    }
    // The snooze label counts as a system label here even if its type is user, so it is listed in
    // the first group and takes no part in nesting.
    const auto isUser
        = [](const MailLabel &l) { return l.type == QLatin1String("user") && l.name != snoozeLabelName(); };

    QList<LabelEntry> out;
    // Categories are skipped in this pass and added by the next one only with inbox tabs on; with
    // tabs off they are not listed at all.
    for (const MailLabel &l : visible) {
        if (!isUser(l) && !categoryIDs.contains(l.id))
            out << LabelEntry { l, systemName(l), 0 };
    }
    if (tabs) {
        for (const MailLabel &l : visible) {
            if (categoryIDs.contains(l.id))
                out << LabelEntry { l, systemName(l), 0 };
        }
    }
    QList<MailLabel> user;
    for (const MailLabel &l : visible) {
        if (isUser(l))
            user << l;
    }
    // Nesting is worked out from the visible user labels alone, so a hidden label cannot act as a
    // parent. A label without an entry in the result keeps its full name at depth 0.
    const QHash<QString, LabelLevel> nesting = labelNesting(user);
    for (const MailLabel &l : user) {
        const auto it = nesting.constFind(l.id);
        out << (it == nesting.constEnd() ? LabelEntry { l, l.name, 0 } : LabelEntry { l, it->leaf, it->depth });
    }
    return out;
}

QList<MailboxListModel::Row> MailboxListModel::build() const
{
    // Comparing this optional with a mailbox is false when it is empty, so without a selection no
    // row is marked.
    const std::optional<Mailbox> &selected = m_store.selectedMailbox();
    QList<Row> rows;

    Row all;
    all.kind = Kind::allInboxes;
    all.id = QStringLiteral("unified");
    all.title = tr("All Inboxes");
    all.symbol = QStringLiteral("envelope");
    all.unread = m_store.totalInboxUnread();
    all.mailbox = Mailbox::unified();
    all.selected = selected == Mailbox::unified();
    rows << all;

    for (const MailAccount &account : m_store.accounts()) {
        Row header;
        header.kind = Kind::accountHeader;
        header.id = QStringLiteral("account:") + account.email;
        header.title = account.email;
        header.unread = m_store.inboxUnread(account);
        header.account = account.email;
        header.accountColor = colorOf(account);
        header.mailbox = Mailbox::label(account.email, QStringLiteral("INBOX"));
        header.selected = selected == header.mailbox;
        header.expanded = m_expanded.contains(account.email);
        header.needsSignIn = m_store.needsSignIn().contains(account.email);
        rows << header;
        // Leaving the labels of a closed account out of the result is what makes applyDiff()
        // remove their rows.
        if (!header.expanded)
            continue;
        for (const LabelEntry &e : sidebarLabels(m_store, account.email)) {
            Row r;
            r.kind = Kind::label;
            // The account is part of the key because two accounts can hold the same label id, such
            // as SENT. The prefix keeps label keys apart from header and folder keys.
            r.id = QStringLiteral("label:") + account.email + u'\n' + e.label.id;
            r.title = e.name;
            r.symbol = e.label.type == QLatin1String("user") && e.label.name != snoozeLabelName()
                ? QStringLiteral("tag")
                : e.label.symbolName();
            r.colorHex = e.label.colorHex;
            r.accountColor = header.accountColor;
            r.unread = e.label.unread;
            r.indent = e.indent;
            r.account = account.email;
            r.mailbox = Mailbox::label(account.email, e.label.id);
            r.selected = selected == r.mailbox;
            rows << r;
        }
    }

    Row heading;
    heading.kind = Kind::heading;
    heading.id = QStringLiteral("heading:folders");
    heading.title = tr("FOLDERS");
    rows << heading;

    for (const QString &id : folderIDs) {
        Row r;
        r.kind = Kind::folder;
        r.id = QStringLiteral("folder:") + id;
        r.title = systemLabelNames().value(id, id);
        r.symbol = systemLabelSymbols().value(id, QStringLiteral("folder"));
        r.mailbox = Mailbox::folder(id);
        r.selected = selected == r.mailbox;
        rows << r;
    }
    return rows;
}

void MailboxListModel::schedule()
{
    // A flush is already queued and will read the store's state at the time it runs, so this
    // change is covered too.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &MailboxListModel::flush, Qt::QueuedConnection);
}

void MailboxListModel::flush()
{
    // Cleared before building, so a change that arrives from here on queues another flush instead
    // of being lost.
    m_pending = false;
    QList<Row> rows = build();
    applyDiff(std::move(rows));
    // Sent even when no row changed, because the status line also depends on loading(), which the
    // rows do not show.
    emit accountChanged();
}

// Works in three steps: remove rows that left, check the order of those kept, then insert and
// update. Going from A B C to A C D removes B, finds A C in both lists, and inserts D at index 2.
void MailboxListModel::applyDiff(QList<Row> rows)
{
    QSet<QString> newKeys;
    for (const Row &r : rows)
        newKeys.insert(r.id);
    // Backwards, so a removal does not shift the rows still to be visited.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!newKeys.contains(m_rows.at(i).id)) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // The kept rows must keep their order (accounts reordered: one reset instead).
    QSet<QString> kept;
    for (const Row &r : m_rows)
        kept.insert(r.id);
    QStringList keptInNew;
    for (const Row &r : rows) {
        if (kept.contains(r.id))
            keptInNew << r.id;
    }
    QStringList current;
    for (const Row &r : m_rows)
        current << r.id;
    // From A B to B A the sequences differ and the model is reset. The return is needed because
    // rows has been moved from.
    if (current != keptInNew) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        // With the kept rows known to be in order, a different id at this index can only belong to
        // a new row; inserting it lines up the rows after it.
        if (i >= m_rows.size() || m_rows.at(i).id != rows.at(i).id) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, rows.at(i));
            endInsertRows();
        } else if (!(m_rows.at(i) == rows.at(i))) {
            m_rows[i] = rows.at(i);
            emit dataChanged(index(i), index(i));
        }
    }
}
