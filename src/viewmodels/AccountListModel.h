#pragma once

#include "model/MailAccount.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoroTask>

class MailStore;
class NetworkAccessManager;

// The Gmail accounts of the accounts sheet, in the store's order, each with whether it must sign
// in again and its photo once loaded. Rows: display = the account's name, Roles::Id and
// Roles::Detail = its e-mail, Roles::AccountColor, Roles::NeedsSignIn, Roles::Initial, and
// Qt::DecorationRole = the photo (a null image while it loads, when it failed or when the account
// has none).
class AccountListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row
    {
        MailAccount account;
        bool needsSignIn = false;

        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit AccountListModel(MailStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Row &row(int row) const { return m_rows.at(row); }
    QImage photo(int row) const;

    // One row per account: a second account with an e-mail already listed (a damaged accounts
    // file) is left out, and e-mails in `needsSignIn` that belong to no account show nothing.
    static QList<Row> rows(const QList<MailAccount> &accounts, const QSet<QString> &needsSignIn);
    // The placeholder's letter: the name's first character as written (a whole grapheme), or
    // nothing for an empty name.
    static QString initial(const QString &name);

signals:
    // A photo finished loading, whether or not it could be used.
    void photoSettled(const QUrl &url);

private:
    void markDirty();
    void recompute();
    void loadMissingPhotos();
    void photoArrived(const QUrl &url, const QImage &image);
    static QCoro::Task<void> loadPhoto(QPointer<AccountListModel> self, QPointer<NetworkAccessManager> network, QUrl url);

    QPointer<MailStore> m_store;
    QList<Row> m_rows;
    QHash<QUrl, QImage> m_photos; // settled loads; a null image stands for a failed one
    QSet<QUrl> m_loading;
    bool m_dirty = false;
};
