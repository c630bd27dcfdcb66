#pragma once

#include "model/Contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

class MailStore;

// The contacts offered for the address being typed in a recipient field: at most five, in the
// store's ranking, following the field's text and the store's address book.
// Rows: display = the name, or the e-mail when the name is empty; Roles::Detail = the e-mail when
// a name is shown; Roles::Id = the e-mail; Roles::ObjectName = "contact-suggestion".
class ContactSuggestionModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int limit = 5;

    explicit ContactSuggestionModel(MailStore &store, QObject *parent = nullptr);

    // The field's whole text; the rows follow at once.
    void setFieldText(const QString &text);
    const QString &fieldText() const { return m_text; }
    const Contact &contact(int row) const { return m_rows.at(row); }

    // The address still being typed: the last comma-separated piece, trimmed of spaces and tabs.
    static QString query(const QString &fieldText);
    // The field's text with the unfinished address replaced by the contact, the finished ones kept
    // (empty pieces dropped), ending in ", " for the next address.
    static QString applySuggestion(const QString &fieldText, const Contact &contact);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void markDirty();
    void recompute();

    QPointer<MailStore> m_store;
    QString m_text;
    QList<Contact> m_rows;
    bool m_dirty = false;
};
