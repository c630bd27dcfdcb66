/*
 * Chooses at compile time how a value of type T is written to and read from JSON. The free encode
 * and decode forward to Codec<T>, whose primary template calls the type's own toJson and fromJson,
 * while specialisations handle scalars, Date, lists and string-keyed maps. Containers use the
 * codec of their element type, so a QHash<QString, QList<Date>> passes through three codecs.
 * Turning the resulting QJsonValue into bytes and back is a separate step, done by toBytes and
 * fromBytes.
 */
#pragma once

#include "Json.h"

#include <QHash>
#include <QMap>

#include <type_traits>

// Whole-value JSON coding for cache files: a value type with toJson/fromJson, a list or a
// string-keyed map of them, or a plain scalar.
namespace JsonCodable {

// A type with no specialisation below must supply toJson() and a static fromJson(v, path), or its
// use does not compile.
template <class T> struct Codec
{
    static QJsonValue encode(const T &v) { return v.toJson(); }
    static T decode(const QJsonValue &v, const QString &path) { return T::fromJson(v, path); }
};

template <class T> QJsonValue encode(const T &v)
{
    return Codec<T>::encode(v);
}

template <class T> T decode(const QJsonValue &v, const QString &path = {})
{
    return Codec<T>::decode(v, path);
}

template <> struct Codec<QString>
{
    static QJsonValue encode(const QString &v) { return v; }
    static QString decode(const QJsonValue &v, const QString &path) { return Json::toString(v, path); }
};

template <> struct Codec<bool>
{
    static QJsonValue encode(bool v) { return v; }
    static bool decode(const QJsonValue &v, const QString &path) { return Json::toBool(v, path); }
};

// Integers are coded as qint64; a plain int matches no specialisation and would fail to compile in
// the primary template.
template <> struct Codec<qint64>
{
    static QJsonValue encode(qint64 v) { return v; }
    static qint64 decode(const QJsonValue &v, const QString &path) { return Json::toInteger(v, path); }
};

template <> struct Codec<double>
{
    static QJsonValue encode(double v) { return v; }
    static double decode(const QJsonValue &v, const QString &path) { return Json::toNumber(v, path); }
};

template <> struct Codec<Date>
{
    static QJsonValue encode(Date v) { return Json::fromDate(v); }
    static Date decode(const QJsonValue &v, const QString &path) { return Json::toDate(v, path); }
};

template <class T> struct Codec<QList<T>>
{
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray a;
        for (const T &item : list)
            a.append(Codec<T>::encode(item));
        return a;
    }
    static QList<T> decode(const QJsonValue &v, const QString &path)
    {
        const QJsonArray a = Json::toArray(v, path);
        QList<T> out;
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Each level adds its own index as the exception passes outward, so nested lists need
            // no path while reading succeeds.
            try {
                out.append(Codec<T>::decode(a.at(i), QString()));
            } catch (DecodingError &e) {
                e.nestIn(Json::joinPath(path, i));
                throw;
            }
        }
        return out;
    }
};

// Shared by QHash and QMap, whose iterators and insert() are used in the same way. An empty object
// gives an empty map.
template <class Map> struct MapCodec
{
    using T = typename Map::mapped_type;
    static QJsonValue encode(const Map &map)
    {
        QJsonObject o;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            o.insert(it.key(), Codec<T>::encode(it.value()));
        return o;
    }
    static Map decode(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = Json::toObject(v, path);
        Map out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            try {
                // One entry that fails to decode rejects the whole map, with its key added to the
                // error.
                out.insert(it.key(), Codec<T>::decode(it.value(), QString()));
            } catch (DecodingError &e) {
                e.nestIn(Json::joinPath(path, it.key()));
                throw;
            }
        }
        return out;
    }
};

// Only QString keys match, since JSON object keys are strings.
template <class T> struct Codec<QHash<QString, T>> : MapCodec<QHash<QString, T>>
{
};
template <class T> struct Codec<QMap<QString, T>> : MapCodec<QMap<QString, T>>
{
};

// Bytes of any JSON value, top-level scalars included.
QByteArray toBytes(const QJsonValue &v);
// Parses any JSON value, top-level scalars included; malformed input throws DecodingError.
QJsonValue fromBytes(const QByteArray &bytes);

} // namespace JsonCodable
