/*
 * Keeps the suggestion rows in step with two inputs, the typed text and the store's contacts. A
 * text change recomputes at once and a contact change through the event loop; both end in
 * recompute(), which patches the rows with a keyed diff instead of resetting the model. The two
 * static helpers work on text alone: query() cuts out the piece after the last comma, and
 * applySuggestion() replaces that same piece.
 */
#include "ContactSuggestionModel.h"

#include "KeyedDiff.h"
#include "Roles.h"
#include "gmail/MimeBuilder.h"
#include "store/MailStore.h"

namespace {

// Narrows a view from both ends and copies only the result. Unlike QString::trimmed(), it leaves
// line breaks in place.
QString trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text.toString();
}

} // namespace

ContactSuggestionModel::ContactSuggestionModel(MailStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(&store)
{
    connect(&store, &MailStore::contactsChanged, this, &ContactSuggestionModel::markDirty);
}

QString ContactSuggestionModel::query(const QString &fieldText)
{
    // Only commas separate addresses here: a semicolon list is one unfinished address.
    const qsizetype comma = fieldText.lastIndexOf(u',');
    return trimmedBlanks(QStringView(fieldText).mid(comma + 1));
}

QString ContactSuggestionModel::applySuggestion(const QString &fieldText, const Contact &contact)
{
    QStringList pieces = fieldText.split(u',');
    // split() yields at least one piece even for an empty text, so there is a last one to remove.
    pieces.removeLast();
    QStringList kept;
    for (const QString &piece : std::as_const(pieces)) {
        const QString t = trimmedBlanks(piece);
        if (!t.isEmpty())
            kept.append(t);
    }
    kept.append(MIME::formatAddress(contact.name, contact.email, false));
    return kept.join(QStringLiteral(", ")) + QStringLiteral(", ");
}

void ContactSuggestionModel::setFieldText(const QString &text)
{
    m_text = text;
    recompute();
}

int ContactSuggestionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactSuggestionModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Contact &c = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.name.isEmpty() ? c.email : c.name;
    case Qt::AccessibleTextRole:
        return c.name.isEmpty() ? c.email : c.name + QStringLiteral(", ") + c.email;
    case Roles::Detail:
        return c.name.isEmpty() ? QString() : c.email;
    case Roles::Id:
        return c.email;
    case Roles::ObjectName:
        return QStringLiteral("contact-suggestion");
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactSuggestionModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(Roles::Detail, "detail");
    names.insert(Roles::Id, "id");
    names.insert(Roles::ObjectName, "objectName");
    return names;
}

void ContactSuggestionModel::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    // Queued, so a burst of contact changes costs one recompute: m_dirty swallows the repeats
    // until it runs.
    QMetaObject::invokeMethod(this, &ContactSuggestionModel::recompute, Qt::QueuedConnection);
}

void ContactSuggestionModel::recompute()
{
    m_dirty = false;
    // The QPointer turns null once the store is destroyed; the rows then stay as they were.
    if (!m_store)
        return;
    const QList<Contact> fresh = m_store->suggestContacts(query(m_text), limit);
    // Rows are matched by e-mail, so a contact whose name changed keeps its row. Each callback
    // changes m_rows between its begin and end calls, as attached views require.
    applyKeyedDiff(
        m_rows, fresh, [](const Contact &c) { return c.email; },
        [this](int i) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        },
        [this](int i, const Contact &c) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, c);
            endInsertRows();
        },
        [this](int from, int to) {
            beginMoveRows({}, from, from, {}, to);
            m_rows.move(from, to);
            endMoveRows();
        },
        [this](int i, const Contact &c) {
            m_rows[i] = c;
            emit dataChanged(index(i), index(i));
        });
}
