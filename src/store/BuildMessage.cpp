#include "BuildMessage.h"

#include "gmail/MimeBuilder.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

struct Built
{
    QByteArray raw;
    QString failure; // set only when the builder threw
};

// The worker's entry: works on its own copy and lets no exception cross the thread boundary.
Built buildCaught(MIME::Outgoing message)
{
    try {
        return Built{MIME::build(message), {}};
    } catch (const std::exception &e) {
        return Built{{}, QString::fromUtf8(e.what())};
    } catch (...) {
        return Built{{}, QStringLiteral("unknown failure")};
    }
}

} // namespace

QCoro::Task<QByteArray> buildMessageTask(MIME::Outgoing message)
{
    QFuture<Built> building = QtConcurrent::run(&buildCaught, message);
    const Built built = co_await building;
    if (!built.failure.isEmpty())
        throw std::runtime_error(built.failure.toStdString());
    co_return built.raw;
}

