/*
 * Puts a header and the text in one malloc block, freed when the last sharing copy lets go; empty
 * text stays a null pointer.
 */
#include "CompactText.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

CompactText::CompactText(const QString &text)
    : CompactText(fromUtf8(text.toUtf8()))
{
}

CompactText CompactText::fromUtf8(QByteArrayView utf8)
{
    CompactText t;
    if (utf8.isEmpty())
        return t;
    if (quint64(utf8.size()) > std::numeric_limits<quint32>::max())
        throw std::bad_alloc();
    void *memory = std::malloc(sizeof(Block) + size_t(utf8.size()));
    if (!memory)
        throw std::bad_alloc();
    t.d = new (memory) Block{1, quint32(utf8.size())};
    std::memcpy(t.d + 1, utf8.data(), size_t(utf8.size()));
    return t;
}

void CompactText::release() noexcept
{
    // Acquire-release order makes the other owners' last reads happen before the final owner frees
    // the block.
    if (d && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        d->~Block();
        std::free(d);
    }
    d = nullptr;
}
