#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace engine {

// A result that arrives later, awaited by one coroutine. Copies share the
// result; the first resolve or fail wins. Use on the UI thread only: facilities
// resolve it from their marshalled callbacks, callers race a callback against a timer.
template <class T = std::monostate>
class Completion {
public:
    void resolve(T value = {}) const {
        if (done()) return;
        state_->value.emplace(std::move(value));
        wake();
    }
    void fail(std::exception_ptr failure) const {
        if (done()) return;
        state_->failure = std::move(failure);
        wake();
    }
    bool done() const { return state_->value.has_value() || state_->failure; }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { state_->waiter = waiter; }
    T await_resume() const {
        if (state_->failure) std::rethrow_exception(state_->failure);
        return *state_->value;
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr failure;
        std::coroutine_handle<> waiter;
    };
    void wake() const {
        if (auto waiter = std::exchange(state_->waiter, {})) waiter.resume();
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace engine
