#pragma once

#include "AttachmentInfo.h"

// One inline image of an HTML body, referred to as "cid:<cid>".
struct InlinePart
{
    QString cid;
    AttachmentInfo info;

    friend bool operator==(const InlinePart &, const InlinePart &) = default;
};

inline size_t qHash(const InlinePart &p, size_t seed = 0) noexcept
{
    return ValueHash::combine(seed, p.cid, p.info);
}
