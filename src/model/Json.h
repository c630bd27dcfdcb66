#pragma once

#include "Date.h"
#include "ZorvelError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

// Strict JSON reading and writing shared by every value type.
//
// Value types follow one shape:
//   static T fromJson(const QJsonValue &v, const QString &path = {});   // throws DecodingError
//   QJsonValue/QJsonObject toJson() const;
// A required key that is missing, null or of another kind fails the whole value; an optional
// key may be missing or null; unknown keys are ignored; a fractional number in an integer
// field fails.
namespace Json {

// Parses bytes into a document; malformed JSON throws DecodingError.
QJsonValue parse(const QByteArray &bytes);
QByteArray compact(const QJsonValue &v);

QString joinPath(const QString &path, QStringView key);
QString joinPath(const QString &path, qsizetype index);

// Scalar readers for a value already taken from its container.
QString toString(const QJsonValue &v, const QString &path);
qint64 toInteger(const QJsonValue &v, const QString &path);
double toNumber(const QJsonValue &v, const QString &path);
bool toBool(const QJsonValue &v, const QString &path);
Date toDate(const QJsonValue &v, const QString &path);
QUrl toUrl(const QJsonValue &v, const QString &path);
QJsonObject toObject(const QJsonValue &v, const QString &path);
QJsonArray toArray(const QJsonValue &v, const QString &path);
QStringList toStringList(const QJsonValue &v, const QString &path);

inline QJsonValue fromDate(Date d)
{
    return QJsonValue(d.secondsSinceReference());
}
QJsonArray fromStringList(const QStringList &list);

// Elements are read with an empty path and the index is named only when one fails: building
// "threads[12345].subject" for every field of every row would cost more than the reading.
// read(value, path) reads one element.
template<class T, class Read>
QList<T> toList(const QJsonValue &v, const QString &path, Read &&read)
{
    const QJsonArray a = toArray(v, path);
    QList<T> out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        try {
            out.append(read(a.at(i), QString()));
        } catch (DecodingError &e) {
            e.nestIn(joinPath(path, i));
            throw;
        }
    }
    return out;
}

template<class T>
QList<T> toList(const QJsonValue &v, const QString &path)
{
    return toList<T>(v, path, [](const QJsonValue &item, const QString &p) { return T::fromJson(item, p); });
}

template<class T>
QJsonArray fromList(const QList<T> &list)
{
    QJsonArray a;
    for (const T &item : list)
        a.append(item.toJson());
    return a;
}

// Decodes bytes into T; any failure gives nothing.
template<class T>
std::optional<T> decode(const QByteArray &bytes)
{
    try {
        return T::fromJson(parse(bytes));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

template<class T>
std::optional<QList<T>> decodeList(const QByteArray &bytes)
{
    try {
        return toList<T>(parse(bytes), {});
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

} // namespace Json

// Reads the keys of one JSON object with the strict rules above.
class JsonObjectReader
{
public:
    JsonObjectReader(const QJsonValue &v, QString path); // throws unless v is an object

    bool has(QStringView key) const; // present and not null
    QJsonValue value(QStringView key) const; // undefined when missing
    QJsonValue required(QStringView key) const; // throws when missing or null
    QString pathOf(QStringView key) const { return Json::joinPath(m_path, key); }
    const QJsonObject &object() const { return m_object; }
    const QString &path() const { return m_path; }

    QString string(QStringView key) const;
    qint64 integer(QStringView key) const;
    double number(QStringView key) const;
    bool boolean(QStringView key) const;
    Date date(QStringView key) const;
    QUrl url(QStringView key) const;
    QStringList stringList(QStringView key) const;
    QJsonObject childObject(QStringView key) const;
    QJsonArray array(QStringView key) const;

    std::optional<QString> optionalString(QStringView key) const;
    std::optional<qint64> optionalInteger(QStringView key) const;
    std::optional<double> optionalNumber(QStringView key) const;
    std::optional<bool> optionalBoolean(QStringView key) const;
    std::optional<Date> optionalDate(QStringView key) const;
    std::optional<QUrl> optionalUrl(QStringView key) const;
    std::optional<QStringList> optionalStringList(QStringView key) const;

    template<class T>
    T decode(QStringView key) const
    {
        return at(key, required(key), [](const QJsonValue &v, const QString &p) { return T::fromJson(v, p); });
    }
    template<class T>
    std::optional<T> optionalDecode(QStringView key) const
    {
        if (!has(key))
            return std::nullopt;
        return at(key, value(key), [](const QJsonValue &v, const QString &p) { return T::fromJson(v, p); });
    }
    template<class T>
    QList<T> list(QStringView key) const
    {
        return at(key, required(key), [](const QJsonValue &v, const QString &p) { return Json::toList<T>(v, p); });
    }
    template<class T, class Read>
    QList<T> list(QStringView key, Read &&read) const
    {
        return at(key, required(key), [&read](const QJsonValue &v, const QString &p) { return Json::toList<T>(v, p, read); });
    }

private:
    QJsonObject::const_iterator find(QStringView key) const;

    // Reads the key's value; the key's path is built only when reading fails.
    template<class F>
    auto at(QStringView key, const QJsonValue &v, F &&read) const -> decltype(read(v, QString()))
    {
        try {
            return read(v, QString());
        } catch (DecodingError &e) {
            e.nestIn(pathOf(key));
            throw;
        }
    }

    QJsonObject m_object;
    QString m_path;
};

// Writes optional fields only when present: absent optionals are left out, never null.
template<class T>
void putOptional(QJsonObject &o, const QString &key, const std::optional<T> &v)
{
    if (!v)
        return;
    if constexpr (std::is_same_v<T, Date>)
        o.insert(key, Json::fromDate(*v));
    else if constexpr (std::is_same_v<T, QUrl>)
        o.insert(key, v->toString(QUrl::FullyEncoded));
    else if constexpr (std::is_same_v<T, QStringList>)
        o.insert(key, Json::fromStringList(*v));
    else
        o.insert(key, QJsonValue(*v));
}
