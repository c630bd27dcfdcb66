/*
 * Checks JSON values strictly and turns them into Qt and model types, throwing DecodingError with
 * a path and a reason when one does not fit. The free functions convert a value already in hand;
 * JsonObjectReader looks a key up in the object it holds and passes the value to one of them
 * through at(). Converters run there with an empty path, and at() adds the key's path only after a
 * failure. Required readers reject a missing or null value, while optional ones return nullopt for
 * both; a value of the wrong kind throws in either case.
 */
#include "Json.h"

#include <QJsonParseError>

#include <cmath>

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw DecodingError(path, reason);
}

QString kindName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    // Undefined leaves the switch and reads as "nothing", so an absent value gives "expected a
    // string, found nothing".
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void mismatch(const QJsonValue &v, const QString &path, const char *expected)
{
    fail(path, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), kindName(v)));
}

} // namespace

namespace Json {

QJsonValue parse(const QByteArray &bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        fail({}, QStringLiteral("malformed JSON at offset %1: %2").arg(err.offset).arg(err.errorString()));
    // The root must be an object or an array here; JsonCodable::fromBytes wraps a bare scalar in
    // brackets before calling.
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    fail({}, QStringLiteral("no JSON value"));
}

QByteArray compact(const QJsonValue &v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // Scalars: wrap in an array and strip the brackets.
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The number 5 is serialized as [5], and dropping the first and last bytes leaves 5.
    return a.mid(1, a.size() - 2);
}

QString joinPath(const QString &path, QStringView key)
{
    // An empty path adds no dot: a root field is "email", a nested one "folder.labelID".
    return path.isEmpty() ? key.toString() : path + QLatin1Char('.') + key.toString();
}

QString joinPath(const QString &path, qsizetype index)
{
    // No dot goes before an index: path "threads" and index 3 give "threads[3]".
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString toString(const QJsonValue &v, const QString &path)
{
    if (!v.isString())
        mismatch(v, path, "a string");
    return v.toString();
}

qint64 toInteger(const QJsonValue &v, const QString &path)
{
    if (!v.isDouble())
        mismatch(v, path, "an integer");
    // A whole number written with a fraction part, such as 3.0, passes and 3.5 fails. The lower
    // bound -2^63 is itself allowed because a double holds it exactly.
    const double d = v.toDouble();
    // 2^63 is the first double beyond qint64.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        fail(path, QStringLiteral("expected an integer, found %1").arg(d));
    // Reading through toInteger keeps digits a double would lose, such as those of 2^53 + 1. The
    // minimum doubles as the "no exact integer" marker; when it comes back, the cast of d gives
    // the right result even if the value really is the minimum, and the range check above keeps
    // that cast defined.
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    return exact != std::numeric_limits<qint64>::min() ? exact : qint64(d);
}

double toNumber(const QJsonValue &v, const QString &path)
{
    if (!v.isDouble())
        mismatch(v, path, "a number");
    return v.toDouble();
}

bool toBool(const QJsonValue &v, const QString &path)
{
    if (!v.isBool())
        mismatch(v, path, "a boolean");
    return v.toBool();
}

Date toDate(const QJsonValue &v, const QString &path)
{
    // The number is taken unchanged, so fractions are kept and negative values mean times before
    // 2001.
    return Date(toNumber(v, path));
}

QUrl toUrl(const QJsonValue &v, const QString &path)
{
    const QString s = toString(v, path);
    // Strict mode refuses malformed text that QUrl's default tolerant mode would try to correct. A
    // relative reference still counts as valid.
    QUrl u(s, QUrl::StrictMode);
    if (s.isEmpty() || !u.isValid())
        fail(path, QStringLiteral("invalid URL"));
    return u;
}

QJsonObject toObject(const QJsonValue &v, const QString &path)
{
    if (!v.isObject())
        mismatch(v, path, "an object");
    return v.toObject();
}

QJsonArray toArray(const QJsonValue &v, const QString &path)
{
    if (!v.isArray())
        mismatch(v, path, "an array");
    return v.toArray();
}

QStringList toStringList(const QJsonValue &v, const QString &path)
{
    // One element that is not a string, null included, rejects the whole list: ["a", null] fails
    // at index 1. An empty array gives an empty list.
    const QJsonArray a = toArray(v, path);
    QStringList out;
    out.reserve(a.size());
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const QJsonValueConstRef item = *it;
        if (!item.isString())
            toString(item, joinPath(path, it - a.constBegin())); // throws, naming the place
        out.append(item.toString());
    }
    return out;
}

QJsonArray fromStringList(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

} // namespace Json

QJsonObject::const_iterator JsonObjectReader::find(QStringView key) const
{
    // Keys are short ASCII literals; as Latin-1 they compare byte-wise with the stored keys,
    // which is most of a lookup.
    char latin1[32];
    // A key longer than 32 UTF-16 units does not fit the buffer and goes straight to the general
    // lookup at the end.
    if (key.size() <= qsizetype(sizeof latin1)) {
        // Gathers the bits of every unit, so a single test after the loop tells whether all were
        // ASCII. If one was not, latin1 holds truncated bytes and is ignored.
        char16_t any = 0;
        for (qsizetype i = 0; i < key.size(); ++i) {
            const char16_t c = key[i].unicode();
            any |= c;
            latin1[i] = char(c);
        }
        if (any < 0x80)
            return m_object.constFind(QLatin1StringView(latin1, key.size()));
    }
    return m_object.constFind(key);
}

QJsonValue JsonObjectReader::value(QStringView key) const
{
    const auto it = find(key);
    // Undefined marks a missing key, which keeps it distinct from a stored null; required()
    // reports the two differently.
    return it == m_object.constEnd() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(it.value());
}

// The path is read by toObject before it is moved only because m_object is declared ahead of
// m_path, and members are initialised in declaration order. Swapping those declarations would pass
// a moved-from path to toObject and lose the place in its error.
JsonObjectReader::JsonObjectReader(const QJsonValue &v, QString path)
    : m_object(Json::toObject(v, path)), m_path(std::move(path))
{
}

bool JsonObjectReader::has(QStringView key) const
{
    const QJsonValue v = value(key);
    return !v.isUndefined() && !v.isNull();
}

// Both errors build the full path themselves, because callers evaluate required() as an argument
// of at(), before its try block begins, so at() cannot add the key.
QJsonValue JsonObjectReader::required(QStringView key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined())
        fail(pathOf(key), QStringLiteral("required key is missing"));
    if (v.isNull())
        fail(pathOf(key), QStringLiteral("required value is null"));
    return v;
}

// Strings are read by reference into the object: making a QJsonValue of each field and dropping
// it again costs about as much as the lookup. Anything unexpected takes the checked path.
QString JsonObjectReader::string(QStringView key) const
{
    const auto it = find(key);
    if (it != m_object.constEnd() && it.value().isString())
        return it.value().toString();
    // Reached when the key is missing or its value is not a string, so this line ends in an
    // exception from required() or Json::toString.
    return at(key, required(key), Json::toString);
}

// Missing and null are already rejected by required(), so the converters in these readers only
// have to deal with a value of the wrong kind or range.
qint64 JsonObjectReader::integer(QStringView key) const { return at(key, required(key), Json::toInteger); }
double JsonObjectReader::number(QStringView key) const { return at(key, required(key), Json::toNumber); }
bool JsonObjectReader::boolean(QStringView key) const { return at(key, required(key), Json::toBool); }
Date JsonObjectReader::date(QStringView key) const { return at(key, required(key), Json::toDate); }
QUrl JsonObjectReader::url(QStringView key) const { return at(key, required(key), Json::toUrl); }
QStringList JsonObjectReader::stringList(QStringView key) const { return at(key, required(key), Json::toStringList); }
QJsonObject JsonObjectReader::childObject(QStringView key) const { return at(key, required(key), Json::toObject); }
QJsonArray JsonObjectReader::array(QStringView key) const { return at(key, required(key), Json::toArray); }

// Generates one optional reader per type. Only a missing key or null gives nullopt; a present
// value that conv rejects still throws, so bad data is not mistaken for an absent field.
#define ZORVEL_OPTIONAL_READER(Type, name, conv)                                                       \
    std::optional<Type> JsonObjectReader::name(QStringView key) const                               \
    {                                                                                                  \
        const QJsonValue v = value(key);                                                      \
        if (v.isUndefined() || v.isNull())                                                             \
            return std::nullopt;                                                                       \
        return at(key, v, Json::conv);                                                                 \
    }

// Written out instead of using the macro so that a string is read by reference, without first
// making a QJsonValue of it.
std::optional<QString> JsonObjectReader::optionalString(QStringView key) const
{
    const auto it = find(key);
    if (it == m_object.constEnd())
        return std::nullopt;
    const QJsonValueConstRef v = it.value();
    if (v.isString())
        return v.toString();
    if (v.isNull())
        return std::nullopt;
    // The value is neither a string nor null at this point, so the call throws a mismatch that
    // at() places under the key.
    return at(key, v, Json::toString);
}

ZORVEL_OPTIONAL_READER(qint64, optionalInteger, toInteger)
ZORVEL_OPTIONAL_READER(double, optionalNumber, toNumber)
ZORVEL_OPTIONAL_READER(bool, optionalBoolean, toBool)
ZORVEL_OPTIONAL_READER(Date, optionalDate, toDate)
ZORVEL_OPTIONAL_READER(QUrl, optionalUrl, toUrl)
ZORVEL_OPTIONAL_READER(QStringList, optionalStringList, toStringList)

#undef ZORVEL_OPTIONAL_READER
