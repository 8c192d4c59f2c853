/*
 * Holds a virtual time and an ordered map of pending calls. advanceTo drains the map in key order
 * and moves the time to each call's due time before running it. Handles returned by after remove
 * their entry when destroyed. They reach the state through a weak pointer, so a handle that
 * outlives the clock does nothing.
 */
#include "app/console/manual_clock.h"

#include <map>

struct ManualClock::State {
    std::chrono::milliseconds now{0};
    // Keyed by due time, then by a sequence number for scheduling order.
    std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> due;
    std::uint64_t sequence = 0;
};

namespace {

class CancelOnDrop : public PanelClock::Pending {
public:
    explicit CancelOnDrop(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~CancelOnDrop() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

}  // namespace

ManualClock::ManualClock() : state_(std::make_shared<State>()) {}
ManualClock::~ManualClock() = default;

std::unique_ptr<PanelClock::Pending> ManualClock::after(std::chrono::milliseconds delay,
                                                        std::function<void()> fire) {
    // A negative delay is clamped to zero, so the call is due now and runs on the next advance,
    // even advance(0). The sequence number keeps scheduling order among equal due times.
    const std::pair key{state_->now + std::max(delay, std::chrono::milliseconds(0)),
                        state_->sequence++};
    state_->due.emplace(key, std::move(fire));
    return std::make_unique<CancelOnDrop>([weak = std::weak_ptr<State>(state_), key] {
        // If the call has already fired, the erase finds nothing and has no effect.
        if (auto state = weak.lock()) state->due.erase(key);
    });
}

void ManualClock::advance(std::chrono::milliseconds by) {
    advanceTo(state_->now + by);
}

void ManualClock::advanceTo(std::chrono::milliseconds time) {
    while (!state_->due.empty() && state_->due.begin()->first.first <= time) {
        // Each entry is extracted before it runs, so a call that schedules more work or drops its
        // own handle cannot disturb the loop. Because begin() is read again on every pass, new
        // calls that fall due are picked up. For example, at time 0 a call due at 10 schedules
        // after(5); advanceTo(20) then runs both, at 10 and at 15.
        auto next = state_->due.extract(state_->due.begin());
        state_->now = std::max(state_->now, next.key().first);
        next.mapped()();
    }
    // Taking the larger value keeps the time from moving back when `time` lies behind it.
    state_->now = std::max(state_->now, time);
}

std::chrono::milliseconds ManualClock::now() const {
    return state_->now;
}

std::size_t ManualClock::pending() const {
    return state_->due.size();
}
