#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>
#include <type_traits>

// The outcome of a task: its value or its exception. QCoro 0.8's waitFor never returns on a
// task that throws, so tests await settle(task) instead.
template<class T>
struct Settled
{
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return !error; }
    // A copy of the error as E, or nothing when there is none or it is of another type.
    template<class E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    QString errorText() const
    {
        if (!error)
            return QStringLiteral("<no error>");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("<unknown exception>");
    }
};

struct Done
{
};

template<class T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> s;
    try {
        s.value = co_await std::move(task);
    } catch (...) {
        s.error = std::current_exception();
    }
    co_return s;
}

inline QCoro::Task<Settled<Done>> settle(QCoro::Task<void> task)
{
    Settled<Done> s;
    try {
        co_await std::move(task);
        s.value = Done{};
    } catch (...) {
        s.error = std::current_exception();
    }
    co_return s;
}

// Runs the event loop until the task settles (at most `timeoutMs`) and returns its outcome;
// a task still running then yields an error-less, value-less outcome and a test failure.
template<class T>
auto settled(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto wrapped = settle(std::move(task));
    if (!QTest::qWaitFor([&] { return wrapped.isReady(); }, timeoutMs)) {
        QTest::qFail("task did not finish in time", __FILE__, __LINE__);
        return decltype(QCoro::waitFor(wrapped)){};
    }
    return QCoro::waitFor(wrapped);
}
