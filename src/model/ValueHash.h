#pragma once

#include <QHashFunctions>
#include <QList>

#include <optional>

// Field-by-field hashing for the value types: every field that takes part in == is fed in
// declaration order, so equal values hash alike.
namespace ValueHash {

template <class T> size_t one(const T &v, size_t seed)
{
    using ::qHash;
    return qHash(v, seed);
}

template <class T> size_t one(const std::optional<T> &v, size_t seed)
{
    // Absent and present-but-empty must not collide systematically.
    return v ? one(*v, seed ^ 0x5bd1e995u) : seed;
}

template <class T> size_t one(const QList<T> &list, size_t seed)
{
    size_t h = seed ^ size_t(list.size());
    for (const T &item : list)
        h ^= one(item, 0) + 0x9e3779b9u + (h << 6) + (h >> 2);
    return h;
}

template <class... Fields> size_t combine(size_t seed, const Fields &...fields)
{
    size_t h = seed;
    ((h ^= one(fields, 0) + 0x9e3779b9u + (h << 6) + (h >> 2)), ...);
    return h;
}

} // namespace ValueHash
