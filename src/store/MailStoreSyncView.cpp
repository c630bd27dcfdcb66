// The thread-list view model: keys of a mailbox, inbox sections, the merged and cut list, titles.
// Pure functions of the cached state, run on every redraw of the conversation list.
#include "MailStore.h"

#include "ListMerge.h"
#include "model/SystemLabels.h"
#include "model/LabelIDs.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The word of a section query that names a label its rows must carry.
QString sectionLabel(const QString &word)
{
    if (word == QLatin1String("is:important"))
        return LabelID::important;
    if (word == QLatin1String("is:unread"))
        return LabelID::unread;
    if (word == QLatin1String("is:starred"))
        return LabelID::starred;
    // Other words name no label; inboxSections skips the empty result.
    return {};
}

// The pointer leads into the given hash, so it is valid only until that hash or its list changes.
// It is null when the account or the id is unknown.
const MailLabel *findLabel(const QHash<QString, QList<MailLabel>> &labels, const QString &account, const QString &id)
{
    const auto it = labels.constFind(account);
    if (it == labels.cend())
        return nullptr;
    for (const MailLabel &l : *it) {
        if (l.id == id)
            return &l;
    }
    return nullptr;
}

// A section of a sectioned inbox: its title and the search terms of its rows.
struct SectionQuery
{
    QString title;
    QString query;
};

// The order matters: inboxSections gives a conversation to the first section it fits. An empty
// list means an inbox without sections.
QList<SectionQuery> inboxSectionQueries(AppSettings::InboxType type)
{
    switch (type) {
    case AppSettings::InboxType::standard:
        return {};
    case AppSettings::InboxType::importantFirst:
        return {{QCoreApplication::translate("MailStore", "Important"), QStringLiteral("is:important")}};
    case AppSettings::InboxType::unreadFirst:
        return {{QCoreApplication::translate("MailStore", "Unread"), QStringLiteral("is:unread")}};
    case AppSettings::InboxType::starredFirst:
        return {{QCoreApplication::translate("MailStore", "Starred"), QStringLiteral("is:starred")}};
    case AppSettings::InboxType::priority:
        return {{QCoreApplication::translate("MailStore", "Important and unread"), QStringLiteral("is:important is:unread")},
                {QCoreApplication::translate("MailStore", "Starred"), QStringLiteral("is:starred")}};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace

// A label mailbox belongs to one account and gives one key. A folder or the unified inbox gives
// one key for each account, so the result is empty without accounts.
QList<ListKey> MailStore::listKeys(const Mailbox &mailbox) const
{
    if (mailbox.kind() == Mailbox::Kind::label)
        return {ListKey{mailbox.account(), mailbox.labelID()}};
    const QString label = mailbox.kind() == Mailbox::Kind::folder ? mailbox.labelID() : LabelID::inbox;
    QList<ListKey> keys;
    keys.reserve(m_accounts.size());
    for (const MailAccount &a : m_accounts)
        keys.append(ListKey{a.email, label});
    return keys;
}

// Only the account of a label mailbox limits the search; its label does not become part of the
// query.
QList<ListKey> MailStore::searchKeys(const Mailbox &mailbox, const QString &query) const
{
    const QString label = QLatin1Char('?') + query;
    if (mailbox.kind() == Mailbox::Kind::label)
        return {ListKey{mailbox.account(), label}};
    QList<ListKey> keys;
    for (const MailAccount &a : m_accounts)
        keys.append(ListKey{a.email, label});
    return keys;
}

// The whole query is the key, for example "?in:inbox is:unread newer_than:30d". Loading and
// display must both build it here, or the view would look for a page under a key that was never
// fetched. A change of the sync days therefore leads to a new key.
ListKey MailStore::sectionKey(const QString &account, const QString &query) const
{
    const AccountSettings settings = accountSettings(account);
    QStringList parts{QStringLiteral("in:inbox"), query};
    if (settings.syncDays > 0)
        parts.append(QStringLiteral("newer_than:") + QString::number(settings.syncDays) + QLatin1Char('d'));
    if (m_settings.inboxTabs) {
        const QString hidden = settings.hiddenCategoryQuery();
        if (!hidden.isEmpty())
            parts.append(hidden);
    }
    return ListKey{account, QLatin1Char('?') + parts.join(QLatin1Char(' '))};
}

// Empty without the conversation view, in step with inboxSections, so no sections are fetched that
// would not be shown.
QList<ListKey> MailStore::sectionKeys(const QString &account) const
{
    if (!m_settings.conversationView)
        return {};
    QList<ListKey> keys;
    for (const SectionQuery &s : inboxSectionQueries(m_settings.inboxType))
        keys.append(sectionKey(account, s.query));
    return keys;
}

// The keys to fetch for a mailbox: its own lists, plus the section lists where inboxSections would
// show them.
QList<ListKey> MailStore::loadKeys(const Mailbox &mailbox) const
{
    QList<ListKey> keys = listKeys(mailbox);
    switch (mailbox.kind()) {
    case Mailbox::Kind::label:
        if (mailbox.labelID() == LabelID::inbox)
            keys += sectionKeys(mailbox.account());
        break;
    case Mailbox::Kind::unified:
        for (const MailAccount &a : m_accounts)
            keys += sectionKeys(a.email);
        break;
    case Mailbox::Kind::folder:
        break;
    }
    return keys;
}

// No value means that the mailbox is shown as one plain list. Otherwise the sections come in table
// order, followed by one for the remaining inbox rows.
std::optional<QList<MailStore::InboxSection>> MailStore::inboxSections(const Mailbox &mailbox) const
{
    if (!m_settings.conversationView || mailbox.kind() == Mailbox::Kind::folder)
        return std::nullopt;
    if (mailbox.kind() == Mailbox::Kind::label && mailbox.labelID() != LabelID::inbox)
        return std::nullopt;
    const QList<SectionQuery> table = inboxSectionQueries(m_settings.inboxType);
    if (table.isEmpty())
        return std::nullopt;
    QStringList accounts;
    if (mailbox.kind() == Mailbox::Kind::label) {
        accounts.append(mailbox.account());
    } else {
        for (const MailAccount &a : m_accounts)
            accounts.append(a.email);
    }

    QList<InboxSection> sections;
    // Ids placed so far. With the priority type, a conversation that is important, unread and
    // starred appears in the first section and not again under Starred.
    QSet<QString> shown;
    for (const SectionQuery &entry : table) {
        // The inbox label is required as well, so a row archived on this device leaves its section
        // at once.
        QStringList required{LabelID::inbox};
        for (const QString &word : entry.query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString label = sectionLabel(word);
            if (!label.isEmpty())
                required.append(label);
        }
        InboxSection section{entry.title, {}, {}};
        for (const QString &account : std::as_const(accounts))
            section.keys.append(sectionKey(account, entry.query));
        // The label test drops rows changed on this device that the cached section page still lists.
        QList<ThreadSummary> merged = mergedThreads(section.keys, false);
        for (ThreadSummary &row : merged) {
            const bool fits = std::all_of(required.cbegin(), required.cend(),
                                          [&](const QString &l) { return row.labelIDs.contains(l); });
            if (fits && !shown.contains(row.id()))
                section.threads.append(std::move(row));
        }
        // Read from the section's own list, because the accepted rows have been moved out of
        // merged.
        for (const ThreadSummary &row : std::as_const(section.threads))
            shown.insert(row.id());
        // A section without rows is added too, so the result has one entry for each table row and
        // one for the rest.
        sections.append(std::move(section));
    }
    InboxSection rest{QCoreApplication::translate("MailStore", "Everything else"), {}, {}};
    for (const QString &account : std::as_const(accounts))
        rest.keys.append(ListKey{account, LabelID::inbox});
    // Unlike the sections above, this list is merged with cut set and receives the ids already
    // placed.
    rest.threads = mergeRows(m_lists.pages(), rest.keys, true, shown);
    sections.append(std::move(rest));
    return sections;
}

QList<ThreadSummary> MailStore::mergedThreads(const QList<ListKey> &keys, bool cut) const
{
    return mergeRows(m_lists.pages(), keys, cut, {});
}

bool MailStore::canLoadOlder(const ListKey &key) const
{
    // Without a limit in days the ordinary list carries no age term, so there is no separate older
    // range to offer.
    if (key.isSearch() || accountSettings(key.account).syncDays <= 0)
        return false;
    const auto it = m_lists.pages().constFind(key);
    // The newer range must have been loaded to its end first: a remaining page token means that
    // ordinary paging still has rows to bring.
    if (it == m_lists.pages().cend() || !it->refreshed || it->older || it->nextPageToken)
        return false;
    const MailLabel *label = findLabel(m_labels, key.account, key.label);
    // listQuery sets no age limit for the snooze label, so its list already includes old mail. A
    // label that is not known yet does not block loading.
    return !label || label->name != snoozeLabelName();
}

QString MailStore::mailboxTitle(const Mailbox &mailbox) const
{
    switch (mailbox.kind()) {
    case Mailbox::Kind::unified:
        return QCoreApplication::translate("MailStore", "All Inboxes");
    case Mailbox::Kind::folder:
        return systemLabelNames().value(mailbox.labelID(), mailbox.labelID());
    case Mailbox::Kind::label:
        break;
    }
    if (const MailLabel *label = findLabel(m_labels, mailbox.account(), mailbox.labelID())) {
        // Only user labels are shortened to their last part: "Work/Clients/North" becomes "North".
        // The snooze label keeps its display name.
        if (label->type != QLatin1String("user") || label->name == snoozeLabelName())
            return label->displayName();
        const QStringList parts = label->name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A name made up only of slashes leaves no parts and is shown whole.
        return parts.isEmpty() ? label->name : parts.last();
    }
    // Used when the account's labels do not contain the id, for instance before they are loaded;
    // an id without a system name is shown as it is.
    return systemLabelNames().value(mailbox.labelID(), mailbox.labelID());
}
