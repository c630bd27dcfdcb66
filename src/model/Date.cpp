/*
 * Converts between Unix time, in seconds or milliseconds, and the 2001-based seconds held in
 * m_seconds.
 */
#include "Date.h"

Date Date::fromDateTime(const QDateTime &dt)
{
    return fromUnixMilliseconds(dt.toMSecsSinceEpoch());
}

Date Date::fromUnixMilliseconds(qint64 ms)
{
    return Date(double(ms - referenceUnixSeconds * 1000) / 1000.0);
}

Date Date::fromUnixSeconds(double s)
{
    return Date(s - double(referenceUnixSeconds));
}

qint64 Date::unixMilliseconds() const
{
    // Rounds to the nearest millisecond instead of truncating: 1.2346 s becomes 1235 ms past the
    // reference.
    return qint64(std::llround(m_seconds * 1000.0)) + referenceUnixSeconds * 1000;
}

QDateTime Date::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(unixMilliseconds(), Qt::UTC);
}
