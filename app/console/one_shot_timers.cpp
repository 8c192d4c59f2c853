/*
 * Provides the two kinds of OneShotTimers: QtOneShotTimers gives each handle its own heap QTimer,
 * and ManualClock keeps every pending callback in a shared State map that only advance() and
 * advanceTo() move through. Dropping a handle cancels its timer. ManualClock's handle holds only a
 * weak_ptr to State, so dropping it after the clock is gone does nothing. Each due entry is
 * extracted before its callback runs, so callbacks may start or cancel timers while the clock
 * advances.
 */
#include "app/console/one_shot_timers.h"

#include <QTimer>

namespace {

class QtHandle : public OneShotTimers::Handle {
public:
    QtHandle(std::chrono::milliseconds delay, std::function<void()> fire) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        // The timer is also the connection's context, so destroying the timer disconnects the
        // callback with it.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(delay);
    }
    // The handle may be dropped by the very callback its timer runs.
    ~QtHandle() override {
        // Stopping first keeps the timer from firing again before the deferred deletion takes
        // place.
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

}  // namespace

std::unique_ptr<OneShotTimers::Handle> QtOneShotTimers::start(std::chrono::milliseconds delay,
                                                             std::function<void()> fire) {
    return std::make_unique<QtHandle>(delay, std::move(fire));
}

namespace {

class CallbackHandle : public OneShotTimers::Handle {
public:
    explicit CallbackHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~CallbackHandle() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

}  // namespace

struct ManualClock::State {
    std::chrono::milliseconds now{0};
    // Keyed by due time, then by a sequence number for start order.
    std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> due;
    std::uint64_t sequence = 0;
};

ManualClock::ManualClock() : state_(std::make_shared<State>()) {}
ManualClock::~ManualClock() = default;

std::unique_ptr<OneShotTimers::Handle> ManualClock::start(std::chrono::milliseconds delay,
                                                         std::function<void()> fire) {
    // Negative delays count as zero. The sequence orders equal due times: two zero-delay starts at
    // now=100 get the keys (100,0) and (100,1).
    const std::pair key{state_->now + std::max(delay, std::chrono::milliseconds(0)), state_->sequence++};
    state_->due.emplace(key, std::move(fire));
    return std::make_unique<CallbackHandle>([weak = std::weak_ptr<State>(state_), key] {
        // Erasing a key that already fired finds nothing, so a late drop is harmless.
        if (auto state = weak.lock()) state->due.erase(key);
    });
}

void ManualClock::advance(std::chrono::milliseconds by) { advanceTo(state_->now + by); }

void ManualClock::advanceTo(std::chrono::milliseconds time) {
    while (!state_->due.empty() && state_->due.begin()->first.first <= time) {
        // Extracted before the call, so a callback dropping its own handle erases nothing, and
        // timers it starts that are due by `time` are found on a later pass.
        auto next = state_->due.extract(state_->due.begin());
        // The callback sees its own due time as now, and timers it starts count from there.
        state_->now = std::max(state_->now, next.key().first);
        next.mapped()();
    }
    state_->now = std::max(state_->now, time);
}

std::chrono::milliseconds ManualClock::now() const { return state_->now; }

std::size_t ManualClock::pending() const { return state_->due.size(); }
