#pragma once

#include <QObject>
#include <QString>

// Whether an HTML body refers to remote content (remote src, srcset or background, CSS url() of a
// remote address, @import, a link element with an href). Asked on the GUI thread: the answers are
// memoised for the process, per message id and body, and the memo is emptied whole past 200
// entries. A body longer than backgroundScanSize is scanned on a worker: until its answer is in,
// hasRemoteContent says no, and answers() reports the message id once it is.
namespace RemoteContent {

inline constexpr qsizetype backgroundScanSize = 256 * 1024;

class Answers : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void answered(const QString &messageId);
};

bool hasRemoteContent(const QString &body, const QString &messageId);
Answers *answers();

// The bare test, without the memo. Linear in the body; safe on any thread.
bool refersToRemoteContent(const QString &body);

// For tests: how many answers the memo holds, and emptying it.
qsizetype memoSize();
void clearMemo();

} // namespace RemoteContent
