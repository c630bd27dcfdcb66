#include "RemoteContent.h"

#include "MessageDocument.h"

#include <QHash>
#include <QRegularExpression>

namespace RemoteContent {

namespace {

struct Answer
{
    size_t bodyHash = 0;
    qsizetype bodySize = 0;
    bool remote = false;
};

QHash<QString, Answer> &memo()
{
    static QHash<QString, Answer> table;
    return table;
}

} // namespace

bool refersToRemoteContent(const QString &body)
{
    // Linear in the body: the blank runs are possessive (a run of blanks that does not end in an
    // address is given up whole, not retried a blank at a time), and the link element's attribute
    // run is bounded, since a body of many "<link" and no ">" would otherwise cost time quadratic
    // in its size.
    static const QRegularExpression remote(
        QStringLiteral("(src|srcset|background)\\s*+=\\s*+[\"']?+\\s*+(https?:|//)|url\\(\\s*+[\"']?+\\s*+(https?:|//)"
                       "|@import|<link[^>]{1,200}href"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return remote.match(body).hasMatch();
}

bool hasRemoteContent(const QString &body, const QString &messageId)
{
    if (body.size() > MessageDocument::htmlCharacterLimit)
        return false;
    // Keyed by id and body: a card shown before its body arrived must not keep the empty body's answer.
    const size_t hash = qHash(body);
    auto &table = memo();
    if (auto it = table.constFind(messageId); it != table.cend() && it->bodyHash == hash && it->bodySize == body.size())
        return it->remote;
    if (table.size() > 200)
        table.clear();
    // A body shown as its text loads nothing remote.
    const bool remote = MessageDocument::fitsAsHTML(body) && refersToRemoteContent(body);
    table.insert(messageId, Answer { hash, body.size(), remote });
    return remote;
}

qsizetype memoSize()
{
    return memo().size();
}

void clearMemo()
{
    memo().clear();
}

} // namespace RemoteContent
