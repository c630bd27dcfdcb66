#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

#include <atomic>
#include <utility>

// An unchanging text kept as UTF-8 behind one pointer and shared between copies. For the long,
// seldom shown texts of cached list rows (subjects, snippets, history ids): a mailbox holds them
// by the hundred thousand, and a QString would keep two bytes a character and a 24-byte handle
// (a QByteArray one byte, but the same handle and a 16-byte header). Reads as a QString; an empty
// text holds no memory.
class CompactText
{
public:
    CompactText() noexcept = default;
    // Implicit, so rows are filled from QString as before.
    CompactText(const QString &text);
    // `utf8` must be valid UTF-8.
    static CompactText fromUtf8(QByteArrayView utf8);

    CompactText(const CompactText &other) noexcept : d(other.d)
    {
        if (d)
            d->ref.fetch_add(1, std::memory_order_relaxed);
    }
    CompactText(CompactText &&other) noexcept : d(std::exchange(other.d, nullptr)) {}
    CompactText &operator=(const CompactText &other) noexcept
    {
        CompactText(other).swap(*this);
        return *this;
    }
    CompactText &operator=(CompactText &&other) noexcept
    {
        CompactText(std::move(other)).swap(*this);
        return *this;
    }
    ~CompactText() { release(); }
    void swap(CompactText &other) noexcept { std::swap(d, other.d); }

    bool isEmpty() const noexcept { return !d; }
    void clear() noexcept { CompactText().swap(*this); }
    QByteArrayView utf8() const noexcept
    {
        return d ? QByteArrayView(reinterpret_cast<const char *>(d + 1), qsizetype(d->size)) : QByteArrayView();
    }
    QString toString() const { return QString::fromUtf8(utf8()); }
    operator QString() const { return toString(); }

    friend bool operator==(const CompactText &a, const CompactText &b) noexcept { return a.utf8() == b.utf8(); }
    // Exact overloads, so a comparison with a QString is not ambiguous between the two conversions.
    friend bool operator==(const CompactText &a, const QString &b) { return a.toString() == b; }

private:
    // Followed by `size` bytes of UTF-8; eight bytes, so a 140-character snippet fits 160.
    struct Block
    {
        std::atomic<int> ref;
        quint32 size;
    };
    void release() noexcept;

    Block *d = nullptr;
};
Q_DECLARE_TYPEINFO(CompactText, Q_RELOCATABLE_TYPE);

inline size_t qHash(const CompactText &text, size_t seed = 0) noexcept
{
    return qHash(text.utf8(), seed);
}
