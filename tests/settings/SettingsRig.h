#pragma once

// A real store with one account (ann) and a signed-out own-account store, with helpers that find
// the settings widgets by object name or row title and drive them as a user would.
#include "kit/TaskHelpers.h"
#include "settings/SettingsPage.h"
#include "settings/SettingsRow.h"
#include "store/MasterStore.h"
#include "ui/ViewRig.h"

#include <QJsonDocument>

struct SettingsRig : ViewRig
{
    std::unique_ptr<MasterStore> master;
    std::unique_ptr<QWidget> shown;

    explicit SettingsRig(const QList<MailLabel> &labels = {})
        : ViewRig(labels)
    {
        master = std::make_unique<MasterStore>(MasterStore::Services {dir.path(), keychain, relay.baseUrl(), &network, {}});
        master->setMailStore(store.get());
        (void)settled(master->load());
    }
    ~SettingsRig()
    {
        shown.reset();
        master.reset();
    }

    // Shows `widget` as a window of its own, replacing the one shown before.
    template<class W>
    W *show(W *widget)
    {
        shown.reset(widget);
        widget->resize(620, 900);
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            qWarning("not exposed");
        return widget;
    }

    // The JSON value of `field` in a settings file ("settings" or "<email>/settings"), or undefined.
    QJsonValue stored(const QString &key, const QString &field) const
    {
        const std::optional<QByteArray> bytes = CacheFolder(dir.path()).readBytes(key);
        return bytes ? QJsonDocument::fromJson(*bytes).object().value(field) : QJsonValue(QJsonValue::Undefined);
    }
};

// A visible widget of type W named `name`; "section/name" looks inside the child named section.
template<class W>
W *named(QWidget *root, const QString &path)
{
    QWidget *scope = root;
    QString name = path;
    if (const qsizetype slash = path.indexOf(u'/'); slash > 0) {
        scope = root->findChild<QWidget *>(path.left(slash));
        name = path.mid(slash + 1);
        if (!scope)
            return nullptr;
    }
    for (W *w : scope->findChildren<W *>(name)) {
        if (w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

// The visible row titled `title`.
template<class W = SettingsRow>
W *rowTitled(QWidget *root, const QString &title)
{
    for (W *row : root->findChildren<W *>()) {
        if (row->title() == title && row->isVisibleTo(root))
            return row;
    }
    return nullptr;
}

inline QString compact(const QJsonValue &v)
{
    if (v.isUndefined())
        return QStringLiteral("<absent>");
    return QString::fromUtf8(QJsonDocument(QJsonArray {v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}
