#pragma once

#include "Json.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// Enumerations stored as their case names. Specialise EnumNames<E> with the names in declaration
// order (case values 0, 1, 2 ...); rawValue / fromRawValue / allCases / JSON then follow.
template <class E> struct EnumNames;

template <class E> QString rawValue(E e)
{
    return QString::fromLatin1(EnumNames<E>::names.at(std::size_t(e)));
}

// A text that is no case name gives nothing.
template <class E> std::optional<E> fromRawValue(QStringView raw)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (raw == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

template <class E> QList<E> allCases()
{
    QList<E> out;
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i)
        out.append(E(i));
    return out;
}

namespace Json {

template <class E> E toEnum(const QJsonValue &v, const QString &path)
{
    const QString raw = toString(v, path);
    if (const std::optional<E> e = fromRawValue<E>(raw))
        return *e;
    throw DecodingError(path, QStringLiteral("unknown case \"%1\"").arg(raw));
}

template <class E> QJsonValue fromEnum(E e)
{
    return rawValue(e);
}

} // namespace Json
