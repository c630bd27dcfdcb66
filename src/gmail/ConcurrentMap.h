#pragma once

#include <QCoroTask>
#include <QList>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace ConcurrentMapDetail {

template<class Task>
struct TaskValue;
template<class R>
struct TaskValue<QCoro::Task<R>>
{
    using type = R;
};

template<class T, class R, class F>
struct State
{
    QList<T> items;
    F transform;
    QList<std::optional<R>> results;
    qsizetype next = 0;
};

template<class T, class R, class F>
QCoro::Task<void> worker(std::shared_ptr<State<T, R, F>> state)
{
    // Each worker pulls the next index when its item is done, so items start in input order
    // and no more than `limit` run at once.
    while (state->next < state->items.size()) {
        const qsizetype index = state->next++;
        R result = co_await state->transform(state->items.at(index));
        state->results[index] = std::move(result);
    }
}

} // namespace ConcurrentMapDetail

// Runs `transform` (T -> QCoro::Task<R>, never throwing) over `items` with at most `limit` in
// flight on the calling thread; slot i of the result holds item i's result, absent only when
// the item never ran (limit 0). The transform object is kept alive until every item finishes.
template<class T, class F>
auto concurrentMap(QList<T> items, qsizetype limit, F transform)
    -> QCoro::Task<QList<std::optional<typename ConcurrentMapDetail::TaskValue<std::invoke_result_t<F &, const T &>>::type>>>
{
    using R = typename ConcurrentMapDetail::TaskValue<std::invoke_result_t<F &, const T &>>::type;
    if (limit < 0)
        qFatal("concurrentMap: negative limit %lld", static_cast<long long>(limit));
    auto state = std::make_shared<ConcurrentMapDetail::State<T, R, F>>(
        ConcurrentMapDetail::State<T, R, F>{std::move(items), std::move(transform), {}, 0});
    state->results.resize(state->items.size());

    const qsizetype width = std::min(limit, state->items.size());
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(size_t(width));
    for (qsizetype i = 0; i < width; ++i)
        workers.push_back(ConcurrentMapDetail::worker<T, R, F>(state));
    for (auto &w : workers)
        co_await w;
    co_return state->results;
}
