#pragma once

#include <QDateTime>
#include <QHashFunctions>

#include <cmath>
#include <compare>

// A point in time as seconds since 2001-01-01 00:00:00 UTC. The double is kept exactly
// as read from a cache file, so a value written back is byte-for-byte the same number.
class Date
{
public:
    static constexpr qint64 referenceUnixSeconds = 978307200; // 2001-01-01T00:00:00Z

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference) : m_seconds(secondsSinceReference) {}

    static Date fromDateTime(const QDateTime &dt);
    static Date fromUnixMilliseconds(qint64 ms);
    static Date fromUnixSeconds(double s);

    constexpr double secondsSinceReference() const { return m_seconds; }
    double unixSeconds() const { return m_seconds + double(referenceUnixSeconds); }
    qint64 unixMilliseconds() const;
    QDateTime toDateTime() const; // UTC

    Date addingSeconds(double s) const { return Date(m_seconds + s); }
    double secondsSince(Date other) const { return m_seconds - other.m_seconds; }

    // NaN never equals anything, as with plain doubles.
    friend constexpr bool operator==(Date a, Date b) { return a.m_seconds == b.m_seconds; }
    friend constexpr std::partial_ordering operator<=>(Date a, Date b) { return a.m_seconds <=> b.m_seconds; }

private:
    double m_seconds = 0;
};

inline size_t qHash(Date d, size_t seed = 0) noexcept
{
    return qHash(d.secondsSinceReference(), seed);
}
