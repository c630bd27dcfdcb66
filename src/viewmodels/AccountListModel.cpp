/*
 * Keeps a list of account rows in step with the store and fetches their photos in the background.
 * Store signals only mark the model dirty; a queued recompute then builds a fresh list and applies
 * the differences to m_rows, so views get row changes and not a reset. Photos are cached by URL,
 * apart from the rows, and therefore survive a recompute. A load moves its URL from m_loading to
 * m_photos when it settles, whatever the result.
 */
#include "AccountListModel.h"

#include "KeyedDiff.h"
#include "Roles.h"
#include "gmail/Endpoints.h"
#include "gmail/HttpExchange.h"
#include "gmail/NetworkAccessManager.h"
#include "model/SystemLabels.h"
#include "store/BackgroundTask.h"
#include "store/MailStore.h"
#include "store/StoreLog.h"

#include <QColor>
#include <QTextBoundaryFinder>

using namespace std::chrono_literals;

AccountListModel::AccountListModel(MailStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(&store)
    , m_rows(rows(store.accounts(), store.needsSignIn()))
{
    connect(&store, &MailStore::accountsChanged, this, &AccountListModel::markDirty);
    connect(&store, &MailStore::needsSignInChanged, this, &AccountListModel::markDirty);
    loadMissingPhotos();
}

QList<AccountListModel::Row> AccountListModel::rows(const QList<MailAccount> &accounts, const QSet<QString> &needsSignIn)
{
    QList<Row> out;
    QSet<QString> seen;
    for (const MailAccount &account : accounts) {
        // The first account with an e-mail wins. recompute matches old and new rows by e-mail, so
        // the key has to be unique in the list.
        if (seen.contains(account.email))
            continue;
        seen.insert(account.email);
        out.append(Row{account, needsSignIn.contains(account.email)});
    }
    return out;
}

QString AccountListModel::initial(const QString &name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    // The finder returns -1 when it has no further boundary; one code unit is taken then.
    return name.left(end > 0 ? end : 1);
}

int AccountListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QImage AccountListModel::photo(int row) const
{
    // The row must be in range, since at() does not tolerate a bad index; data() checks its index
    // before it gets here.
    const std::optional<QUrl> &url = m_rows.at(row).account.photoURL;
    return url ? m_photos.value(*url) : QImage();
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.account.name;
    case Qt::AccessibleTextRole:
        return r.account.name.isEmpty() ? r.account.email : r.account.name + QStringLiteral(", ") + r.account.email;
    case Qt::DecorationRole:
        return photo(index.row());
    case Roles::Id:
    case Roles::Detail:
        return r.account.email;
    case Roles::AccountColor:
        return QColor::fromRgb(accountColor(r.account.colorIndex));
    case Roles::NeedsSignIn:
        return r.needsSignIn;
    case Roles::Initial:
        return initial(r.account.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(Roles::Id, "id");
    names.insert(Roles::Detail, "detail");
    names.insert(Roles::AccountColor, "accountColor");
    names.insert(Roles::NeedsSignIn, "needsSignIn");
    names.insert(Roles::Initial, "initial");
    return names;
}

void AccountListModel::markDirty()
{
    // Several signals before control returns to the event loop cost one recompute: if both
    // accountsChanged and needsSignInChanged fire, the second finds the flag set and returns.
    if (m_dirty)
        return;
    m_dirty = true;
    QMetaObject::invokeMethod(this, &AccountListModel::recompute, Qt::QueuedConnection);
}

void AccountListModel::recompute()
{
    // Cleared before the store is read and row signals go out, so a change that arrives meanwhile
    // queues another pass and is not lost.
    m_dirty = false;
    if (!m_store)
        return;
    const QList<Row> fresh = rows(m_store->accounts(), m_store->needsSignIn());
    // The callbacks edit m_rows one step at a time, each inside its begin and end call, because
    // views may read the model between steps and must find the row count they were told.
    applyKeyedDiff(
        m_rows, fresh, [](const Row &r) { return r.account.email; },
        [this](int i) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        },
        [this](int i, const Row &r) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, r);
            endInsertRows();
        },
        [this](int from, int to) {
            beginMoveRows({}, from, from, {}, to);
            m_rows.move(from, to);
            endMoveRows();
        },
        [this](int i, const Row &r) {
            m_rows[i] = r;
            // No roles are listed, which tells views that the whole row may have changed.
            emit dataChanged(index(i), index(i));
        });
    loadMissingPhotos();
}

void AccountListModel::loadMissingPhotos()
{
    if (!m_store)
        return;
    for (const Row &r : std::as_const(m_rows)) {
        const std::optional<QUrl> &url = r.account.photoURL;
        // m_photos also holds null images, so a URL that failed is not requested again by this
        // model. The m_loading test lets two accounts with the same photo URL share one request.
        if (!url || m_photos.contains(*url) || m_loading.contains(*url))
            continue;
        // Only https, or plain http to this machine; anything else stays the placeholder.
        if (!Endpoints::isAcceptableBase(*url)) {
            m_photos.insert(*url, QImage());
            continue;
        }
        // Must come before the task is created: the coroutine runs at once up to its first
        // suspension, and without a network it reaches photoArrived immediately. Inserting
        // afterwards would leave the URL marked as loading for good.
        m_loading.insert(*url);
        startInBackground(loadPhoto(QPointer<AccountListModel>(this), QPointer<NetworkAccessManager>(m_store->network()), *url),
                          QStringLiteral("account photo"));
    }
}

// Static, with guarded pointers and a URL held by value, because the model, the network manager
// and the row may all disappear while the request is pending.
QCoro::Task<void> AccountListModel::loadPhoto(QPointer<AccountListModel> self, QPointer<NetworkAccessManager> network, QUrl url)
{
    QImage image;
    if (network) {
        try {
            const HttpExchange::Answer answer = co_await HttpExchange::send(
                network, QNetworkRequest(url), QByteArrayLiteral("GET"), std::nullopt, 30s, nullptr);
            if (answer.status == 200)
                image = QImage::fromData(answer.body);
            else
                qCInfo(storeLog) << "account photo answered" << answer.status;
        } catch (const std::exception &) {
            qCInfo(storeLog) << "account photo could not be loaded";
        }
    }
    // Reached after failures too, with a null image, so that the URL leaves m_loading.
    if (self)
        self->photoArrived(url, image);
}

void AccountListModel::photoArrived(const QUrl &url, const QImage &image)
{
    m_loading.remove(url);
    m_photos.insert(url, image);
    // Rows may have moved or gone during the load, so they are found by URL and not by a
    // remembered index. Several rows can match.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows.at(i).account.photoURL == url)
            emit dataChanged(index(i), index(i), {Qt::DecorationRole});
    }
    emit photoSettled(url);
}
