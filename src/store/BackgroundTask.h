#pragma once

#include <QCoroTask>
#include <QString>

// Starts a task that nobody awaits. QCoro 0.8 drops the exceptions of unawaited tasks silently,
// so whatever escapes it is logged under `what` here.
void startInBackground(QCoro::Task<void> task, QString what);
