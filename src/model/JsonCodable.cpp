#include "JsonCodable.h"

namespace JsonCodable {

QByteArray toBytes(const QJsonValue &v)
{
    return Json::compact(v);
}

QJsonValue fromBytes(const QByteArray &bytes)
{
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.startsWith('{') || trimmed.startsWith('['))
        return Json::parse(bytes);
    // QJsonDocument holds only objects and arrays: read a scalar as the one element of an array.
    const QJsonValue wrapped = Json::parse("[" + bytes + "]");
    const QJsonArray a = wrapped.toArray();
    if (a.size() != 1)
        throw DecodingError({}, QStringLiteral("expected one JSON value"));
    return a.at(0);
}

} // namespace JsonCodable
