/*
 * Replaces a text or list by the equal one seen first, so that Qt's implicit sharing keeps one
 * buffer for all repeats.
 */
#include "SharedStrings.h"

QString SharedStrings::share(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto it = m_strings.constFind(text);
    if (it != m_strings.cend())
        return *it;
    m_strings.insert(text);
    return text;
}

std::optional<QString> SharedStrings::share(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return share(*text);
}

QStringList SharedStrings::share(const QStringList &list)
{
    const auto it = m_lists.constFind(list);
    if (it != m_lists.cend())
        return *it;
    // Rebuilt from pooled items, it still equals the list looked up, so later lookups find it.
    QStringList items;
    items.reserve(list.size());
    for (const QString &s : list)
        items.append(share(s));
    m_lists.insert(items);
    return items;
}
