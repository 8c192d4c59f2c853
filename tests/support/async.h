#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace testsupport {

// Runs the event loop until `task` finishes or `limit` passes; a test that
// would hang fails instead. Rethrows what the task raised.
template <class T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    struct State {
        QEventLoop loop;
        std::optional<T> result;
        std::exception_ptr failure;
        bool done = false;
    };
    // The coroutine owns its state through a parameter: a closure's captures
    // would die with the temporary closure, and a task that finishes after
    // the limit must not write into this function's finished frame.
    auto run = [](std::shared_ptr<State> state, QCoro::Task<T> task) -> QCoro::Task<> {
        try {
            state->result.emplace(co_await std::move(task));
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done = true;
        state->loop.quit();
    };
    auto state = std::make_shared<State>();
    auto runner = run(state, std::move(task));
    QTimer::singleShot(limit, &state->loop, &QEventLoop::quit);
    if (!state->done) state->loop.exec();
    if (!state->done) throw std::runtime_error("async test ran out of time");
    if (state->failure) std::rethrow_exception(state->failure);
    return std::move(*state->result);
}

inline void await(QCoro::Task<>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    await([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)), limit);
}

// Spins the event loop until `condition` holds or `limit` passes.
template <class Pred>
bool waitUntil(Pred condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count()) return false;
        // Sleep in the event loop rather than spin: events still wake it.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace testsupport
