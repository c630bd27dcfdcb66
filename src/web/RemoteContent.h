#pragma once

#include <QString>

// Whether an HTML body refers to remote content (remote src, srcset or background, CSS url() of a
// remote address, @import, a link element with an href). GUI thread only: the answers are memoised
// for the process, per message id and body, and the memo is emptied whole past 200 entries.
namespace RemoteContent {

bool hasRemoteContent(const QString &body, const QString &messageId);

// The bare test, without the memo.
bool refersToRemoteContent(const QString &body);

// For tests: how many answers the memo holds, and emptying it.
qsizetype memoSize();
void clearMemo();

} // namespace RemoteContent
