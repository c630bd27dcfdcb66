#include "RemoteContent.h"

#include "MessageDocument.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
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

// Message ids whose body is being scanned on a worker.
QSet<QString> &pending()
{
    static QSet<QString> ids;
    return ids;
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
    // A body shown as its text loads nothing remote.
    const auto scan = [](const QString &html) { return MessageDocument::fitsAsHTML(html) && refersToRemoteContent(html); };
    const auto remember = [](const QString &id, const Answer &answer) {
        auto &table = memo();
        if (table.size() > 200)
            table.clear();
        table.insert(id, answer);
    };
    if (body.size() <= backgroundScanSize) {
        const bool remote = scan(body);
        remember(messageId, Answer { hash, body.size(), remote });
        return remote;
    }
    // Large: asked beside the document being built on a worker, so the window never waits for it.
    if (!pending().contains(messageId)) {
        pending().insert(messageId);
        Answers *notify = answers();
        QThreadPool::globalInstance()->start([notify, body, messageId, hash, scan, remember] {
            const bool remote = scan(body);
            QMetaObject::invokeMethod(
                notify,
                [notify, messageId, hash, size = body.size(), remote, remember] {
                    pending().remove(messageId);
                    remember(messageId, Answer { hash, size, remote });
                    emit notify->answered(messageId);
                },
                Qt::QueuedConnection);
        });
    }
    return false;
}

Answers *answers()
{
    // Lives as long as the process: workers post their answers to it.
    static Answers *object = new Answers;
    return object;
}

qsizetype memoSize()
{
    return memo().size();
}

void clearMemo()
{
    memo().clear();
    pending().clear();
}

} // namespace RemoteContent
