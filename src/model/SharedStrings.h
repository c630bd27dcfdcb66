#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Hands out one copy of each repeated text, so the rows read from one cached list share their
// account, label ids and senders instead of holding a copy each. Lives as long as one read.
class SharedStrings
{
public:
    QString share(const QString &text);
    std::optional<QString> share(const std::optional<QString> &text);
    // Equal lists share one array, whose items are shared as well.
    QStringList share(const QStringList &list);

private:
    QSet<QString> m_strings;
    QSet<QStringList> m_lists;
};
