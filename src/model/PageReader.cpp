/*
 * Parses the bytes of a cached thread list in one forward pass, filling a Page on the way. A
 * cursor moves from m_p towards m_end; object() and array() deal with the punctuation and call
 * back with the cursor at a value, which the callback must consume entirely before returning. Any
 * departure from the accepted form throws Unexpected, and readCachedPage turns that into nullopt,
 * so a half-filled Page never reaches the caller. Repeated texts go through one SharedStrings that
 * lives as long as the Reader.
 */
#include "PageReader.h"

#include "SharedStrings.h"

#include <QUtf8StringView>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Thrown inside the reader when the text leaves the shape it takes; caught at the top.
struct Unexpected
{
};

// Holds bare pointers into the caller's bytes, which must stay alive and unchanged while it reads.
// page() uses up the cursor, so one Reader serves one call.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

    Page page()
    {
        Page p;
        bool threads = false, token = false, refreshed = false, older = false;
        // Keys may come in any order; the four flags catch duplicates and, after the loop, missing
        // keys.
        object([&](std::string_view key) {
            if (key == "threads") {
                once(threads);
                // Sized once: growing a long list copies it and touches fresh memory each time. Each
                // row names its thread once and no text holds an unescaped quote, so this counts the
                // rows (and any text that is exactly "threadID"); a row's keys alone take more than
                // 120 bytes, which bounds what a made-up file can have reserved.
                const QByteArrayView rest(m_p, m_end - m_p);
                // With 1,200 bytes left the cap is 10 rows, however often the key's text occurs.
                // This is only a reservation: append() still grows the list if more rows follow.
                p.threads.reserve(std::min(rest.count("\"threadID\""), rest.size() / 120));
                array([&] { p.threads.append(thread()); });
                // A cached list is kept: room left by texts counted above is given back.
                if (p.threads.capacity() > p.threads.size())
                    p.threads.squeeze();
            } else if (key == "nextPageToken") {
                once(token);
                p.nextPageToken = optionalString();
            } else if (key == "refreshed") {
                once(refreshed);
                // null() consumes the word when it finds it, so an explicit null leaves the field
                // empty just as an absent key does.
                if (!null())
                    p.refreshed = Date(number());
            } else if (key == "older") {
                once(older);
                p.older = boolean();
            } else {
                // The value has to be read over even though it is dropped, since object() expects
                // the cursor behind it.
                skipValue();
            }
        });
        // The token and the refresh date may be absent; these two keys may not.
        if (!threads || !older)
            throw Unexpected{};
        space();
        if (m_p != m_end)
            throw Unexpected{};
        return p;
    }

private:
    ThreadSummary thread()
    {
        ThreadSummary t;
        // One bit per key lets a single integer answer both questions about a row: was this key
        // seen before, and are all the needed ones there.
        enum : unsigned { Account = 1, Thread = 2, History = 4, Subject = 8, Snippet = 16, Participants = 32,
            When = 64, Labels = 128, Count = 256, Message = 512, Sender = 1024 };
        unsigned seen = 0;
        const auto mark = [&seen](unsigned bit) {
            if (seen & bit)
                throw Unexpected{};
            seen |= bit;
        };
        object([&](std::string_view key) {
            if (key == "account") {
                mark(Account);
                t.account = m_shared.share(string());
            } else if (key == "threadID") {
                mark(Thread);
                t.threadID = string();
            } else if (key == "historyID") {
                mark(History);
                t.historyID = text();
            } else if (key == "subject") {
                mark(Subject);
                t.subject = text();
            } else if (key == "snippet") {
                mark(Snippet);
                t.snippet = text();
            } else if (key == "participants") {
                mark(Participants);
                t.participants = m_shared.share(string());
            } else if (key == "date") {
                mark(When);
                t.date = Date(number());
            } else if (key == "labelIDs") {
                mark(Labels);
                QStringList labels;
                // The list is built locally first, because the pool can only look up a complete
                // list.
                array([&] { labels.append(string()); });
                t.labelIDs = m_shared.share(labels);
            } else if (key == "messageCount") {
                mark(Count);
                t.messageCount = integer();
            } else if (key == "messageID") {
                mark(Message);
                t.messageID = optionalString();
            } else if (key == "sender") {
                mark(Sender);
                t.sender = m_shared.share(optionalString());
            } else {
                skipValue();
            }
        });
        // messageID and sender are left out, so a row may lack them. The mask is 511: a row
        // without sender reaches 1023 and passes, while one without date keeps only 447 of the
        // mask and throws.
        constexpr unsigned required = Account | Thread | History | Subject | Snippet | Participants | When | Labels | Count;
        if ((seen & required) != required)
            throw Unexpected{};
        return t;
    }

    static void once(bool &seen)
    {
        if (seen)
            throw Unexpected{};
        seen = true;
    }

    void space()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Skips white space and returns the next character without consuming it. The end of the input
    // throws here, so callers can dereference the cursor right afterwards.
    char peek()
    {
        space();
        if (m_p == m_end)
            throw Unexpected{};
        return *m_p;
    }

    void expect(char c)
    {
        if (peek() != c)
            throw Unexpected{};
        ++m_p;
    }

    // Calls member(key) with the text at the key's value; keys are read raw: the writer's keys are
    // printable ASCII, and a key with an escape or any other byte is not one of them.
    template <class Member> void object(Member &&member)
    {
        expect('{');
        // The empty object is settled before the loop, so after a comma the loop insists on
        // another key and a trailing comma throws.
        if (peek() == '}') {
            ++m_p;
            return;
        }
        for (;;) {
            expect('"');
            const char *start = m_p;
            // Bytes from 0x80 up fail one of the two range tests whether char is signed or not: as
            // negative values the first, as positive ones the second.
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' && *m_p >= 0x20 && *m_p < 0x7f)
                ++m_p;
            if (m_p == m_end || *m_p != '"')
                throw Unexpected{};
            // The key is a view into the input, so comparing it costs no allocation.
            const std::string_view key(start, size_t(m_p - start));
            ++m_p;
            expect(':');
            member(key);
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            expect('}');
            return;
        }
    }

    template <class Item> void array(Item &&item)
    {
        expect('[');
        if (peek() == ']') {
            ++m_p;
            return;
        }
        for (;;) {
            // Each round must read one item, so "[1,]" throws when the item reader meets the
            // bracket.
            item();
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            expect(']');
            return;
        }
    }

    bool null()
    {
        // Any other first character leaves the value unread for the caller; a word that starts
        // with "n" but is not null throws.
        if (peek() != 'n')
            return false;
        literal("null");
        return true;
    }

    void literal(const char *word)
    {
        const size_t n = std::strlen(word);
        // The length is compared first so that memcmp cannot run past the end. What follows the
        // word is not looked at here: "truex" fails at the next check for a comma or bracket.
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            throw Unexpected{};
        m_p += n;
    }

    bool boolean()
    {
        if (peek() == 't') {
            literal("true");
            return true;
        }
        // Everything that does not start with "t" must be false, so a number or a string in this
        // place throws.
        literal("false");
        return false;
    }

    std::optional<QString> optionalString()
    {
        if (null())
            return std::nullopt;
        return string();
    }

    QString string()
    {
        bool plain = true;
        const QByteArrayView raw = stringBytes(plain);
        // Unescaped text, the common path, is decoded in one go; only text with a backslash pays
        // for the piecewise route.
        return plain ? QString::fromUtf8(raw) : unescape(raw);
    }

    // A string kept as UTF-8: without escapes, straight from the file's bytes.
    CompactText text()
    {
        bool plain = true;
        const QByteArrayView raw = stringBytes(plain);
        return plain ? CompactText::fromUtf8(raw) : CompactText(unescape(raw));
    }

    // The bytes between a string's quotes, checked to be UTF-8; `plain` when it holds no escape.
    QByteArrayView stringBytes(bool &plain)
    {
        expect('"');
        const char *start = m_p;
        plain = true;
        // Scanning byte by byte is sound in UTF-8, where no byte of a multi-byte character equals
        // a quote or a backslash. Stepping over the character after a backslash keeps an escaped
        // quote from ending the string.
        while (m_p != m_end && *m_p != '"') {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c < 0x20)
                throw Unexpected{};
            if (c == '\\') {
                plain = false;
                ++m_p; // the escaped character, checked when unescaped
                if (m_p == m_end)
                    throw Unexpected{};
            }
            ++m_p;
        }
        if (m_p == m_end)
            throw Unexpected{};
        const QByteArrayView raw(start, m_p - start);
        ++m_p;
        // Must come before decoding: fromUtf8 would put replacement characters in place of bad
        // bytes without reporting them.
        if (!QUtf8StringView(raw).isValidUtf8())
            throw Unexpected{};
        return raw;
    }

    // The four hex digits of a \u escape.
    static char16_t hex4(const char *at)
    {
        unsigned value = 0;
        // from_chars stops at the first character that is not a hex digit, so "12g4" ends after
        // two and the check on the end rejects it. The caller ensures that four bytes are there.
        const auto [end, ec] = std::from_chars(at, at + 4, value, 16);
        if (ec != std::errc() || end != at + 4)
            throw Unexpected{};
        return char16_t(value);
    }

    static QString unescape(QByteArrayView raw)
    {
        QString out;
        // An escape never yields more UTF-16 units than it has bytes, nor does plain UTF-8, so
        // this room suffices.
        out.reserve(raw.size());
        qsizetype i = 0;
        while (i < raw.size()) {
            qsizetype run = i;
            while (run < raw.size() && raw[run] != '\\')
                ++run;
            out.append(QString::fromUtf8(raw.sliced(i, run - i)));
            if (run == raw.size())
                break;
            // In range because stringBytes() refuses a backslash with nothing after it.
            const char e = raw[run + 1];
            i = run + 2;
            switch (e) {
            case '"': out.append(u'"'); break;
            case '\\': out.append(u'\\'); break;
            case '/': out.append(u'/'); break;
            case 'b': out.append(u'\b'); break;
            case 'f': out.append(u'\f'); break;
            case 'n': out.append(u'\n'); break;
            case 'r': out.append(u'\r'); break;
            case 't': out.append(u'\t'); break;
            case 'u': {
                if (i + 4 > raw.size())
                    throw Unexpected{};
                const char16_t unit = hex4(raw.data() + i);
                // A lone surrogate is not one the writer makes: the checked reader decides.
                if (QChar::isSurrogate(unit)) {
                    const bool pairs = QChar::isHighSurrogate(unit) && i + 10 <= raw.size() && raw[i + 4] == '\\'
                        && raw[i + 5] == 'u';
                    if (!pairs)
                        throw Unexpected{};
                    const char16_t low = hex4(raw.data() + i + 6);
                    if (!QChar::isLowSurrogate(low))
                        throw Unexpected{};
                    out.append(QChar(unit));
                    out.append(QChar(low));
                    i += 10;
                } else {
                    out.append(QChar(unit));
                    i += 4;
                }
                break;
            }
            default:
                throw Unexpected{};
            }
        }
        return out;
    }

    // A JSON number's text: -?digits(.digits)?([eE][+-]?digits)?
    std::string_view numberText(bool &integral)
    {
        space();
        const char *start = m_p;
        integral = true;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        const auto digits = [this] {
            const char *from = m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            // At least one digit is required, which rejects "-", "1." and "1e".
            if (m_p == from)
                throw Unexpected{};
        };
        // A leading zero stands alone: "012" ends after the 0, and the 1 then fails the caller's
        // check for a separator.
        if (m_p != m_end && *m_p == '0')
            ++m_p;
        else
            digits();
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            digits();
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            digits();
        }
        return std::string_view(start, size_t(m_p - start));
    }

    double number()
    {
        bool integral = false;
        const std::string_view text = numberText(integral);
        double d = 0;
        // from_chars ignores the locale, so the decimal point is a dot everywhere. A value out of
        // double's range, such as 1e999, throws.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec != std::errc() || end != text.data() + text.size())
            throw Unexpected{};
        return d;
    }

    // Whole numbers up to 2^53, which a JSON number keeps exactly; others go to the checked reader.
    qint64 integer()
    {
        bool integral = false;
        const std::string_view text = numberText(integral);
        qint64 n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // Any fraction or exponent is refused, even in "2.0" or "1e3". 9007199254740992 is still
        // accepted, one more is not.
        if (!integral || ec != std::errc() || end != text.data() + text.size() || n > (qint64(1) << 53)
            || n < -(qint64(1) << 53))
            throw Unexpected{};
        return n;
    }

    // A value of a key the list does not know, read over; deep nesting is left to the checked reader.
    void skipValue(int depth = 0)
    {
        // Bounds the recursion, and with it the stack: a value 33 levels below the skipped one
        // throws.
        if (depth > 32)
            throw Unexpected{};
        switch (peek()) {
        case '{':
            object([this, depth](std::string_view) { skipValue(depth + 1); });
            return;
        case '[':
            array([this, depth] { skipValue(depth + 1); });
            return;
        case '"':
            // Decoded only for its checks, so a bad escape is found under an unknown key too.
            string();
            return;
        case 't':
        case 'f':
            boolean();
            return;
        case 'n':
            literal("null");
            return;
        default:
            // A stray character also lands here and throws for want of a digit.
            number();
            return;
        }
    }

    const char *m_p;
    const char *m_end;
    // A long list repeats its account, label sets and senders thousands of times.
    SharedStrings m_shared;
};

} // namespace

std::optional<Page> readCachedPage(const QByteArray &bytes)
{
    try {
        return Reader(bytes).page();
    } catch (const Unexpected &) {
        return std::nullopt;
    }
}
