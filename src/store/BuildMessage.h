#pragma once

#include "gmail/MimeOutgoing.h"

#include <QByteArray>
#include <QCoroTask>

// MIME::build on a worker thread; the GUI thread stays free meanwhile. A builder failure is
// rethrown on the caller's thread.
QCoro::Task<QByteArray> buildMessageTask(MIME::Outgoing message);
