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
#include <optional>

namespace testsupport {

// Runs the event loop until `task` finishes or `limit` passes; a test that
// would hang fails instead. Rethrows what the task raised.
template <class T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    }();
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done) loop.exec();
    if (!done) throw std::runtime_error("async test ran out of time");
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace testsupport
