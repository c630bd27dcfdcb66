#pragma once

#include <QJsonObject>
#include <QString>

// What the sidebar selects: all inboxes, one label of one account, or one standard folder
// across all accounts. Fields are private so a case never carries a stray payload.
class Mailbox
{
public:
    enum class Kind { unified = 0, label = 1, folder = 2 };

    Mailbox() = default; // unified
    static Mailbox unified() { return Mailbox(); }
    static Mailbox label(QString account, QString labelID)
    {
        return Mailbox(Kind::label, std::move(account), std::move(labelID));
    }
    static Mailbox folder(QString labelID) { return Mailbox(Kind::folder, {}, std::move(labelID)); }

    Kind kind() const { return m_kind; }
    const QString &account() const { return m_account; } // label only
    const QString &labelID() const { return m_labelID; } // label and folder

    static Mailbox fromJson(const QJsonValue &v, const QString &path = {});
    QJsonObject toJson() const;

    friend bool operator==(const Mailbox &, const Mailbox &) = default;

private:
    Mailbox(Kind kind, QString account, QString labelID)
        : m_kind(kind)
        , m_account(std::move(account))
        , m_labelID(std::move(labelID))
    { }

    Kind m_kind = Kind::unified;
    QString m_account;
    QString m_labelID;
};

size_t qHash(const Mailbox &m, size_t seed = 0) noexcept;
