#pragma once

#include "engine/facilities/completion.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

// The one way work leaves the UI thread: a shared pool of worker threads.
// Blocking work (file copies, decoding, device and state changes, a runtime's
// waits) runs there; nothing in the studio starts a thread of its own.
namespace engine::workers {

// Runs once on each worker thread before its first job. The host sets it so
// that a worker's stack overflow reaches the crash log like the UI thread's.
void setThreadStartHook(void (*hook)());

// Starts `job` without waiting for it; a failure that escapes it is logged
// with `what`, never lost.
void post(std::function<void()> job, const char* what);

// Starts `job` and gives the future of its end, to wait for where a thread of
// its own would have been joined (a loop that runs until it is told to stop).
std::future<void> start(std::function<void()> job);

// Waits for the jobs still running, at most `msecs`; true when none is left.
// The application's end waits too, so no job races the teardown.
bool waitForDone(int msecs);

namespace detail {
// Runs `job` on a worker, then the callback it returns on the UI thread
// (dropped when the application is already gone).
void runThenResume(std::function<std::function<void()>()> job);

template <class T>
QCoro::Task<T> resultOf(Completion<std::shared_ptr<T>> done) {
    std::shared_ptr<T> result = co_await done;
    co_return std::move(*result);
}
inline QCoro::Task<> resultOf(Completion<> done) { co_await done; }
}  // namespace detail

// Runs `work` on a worker and resumes on the UI thread with its result; what
// `work` raises is raised there. Not a coroutine itself: `work` is moved out
// at once, so nothing of it is left in the caller's expression. Still, name
// the task before awaiting it when `work` captures more than pointers.
template <class F>
auto run(F work) -> QCoro::Task<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<T>) {
        Completion<> done;
        detail::runThenResume([work = std::move(work), done]() mutable -> std::function<void()> {
            try {
                work();
                return [done] { done.resolve(); };
            } catch (...) {
                return [done, failure = std::current_exception()] { done.fail(failure); };
            }
        });
        return detail::resultOf(done);
    } else {
        Completion<std::shared_ptr<T>> done;
        detail::runThenResume([work = std::move(work), done]() mutable -> std::function<void()> {
            try {
                auto result = std::make_shared<T>(work());
                return [done, result] { done.resolve(result); };
            } catch (...) {
                return [done, failure = std::current_exception()] { done.fail(failure); };
            }
        });
        return detail::resultOf<T>(done);
    }
}

}  // namespace engine::workers
