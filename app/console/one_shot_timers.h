#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

// One-shot timers for state objects whose delays matter: the studio runs them
// on Qt's timers, tests and offline tools on a clock they move themselves.
class OneShotTimers {
public:
    // Dropping the handle cancels the timer; dropping it after it fired does nothing.
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    virtual ~OneShotTimers() = default;
    virtual std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Qt's timers on the UI thread's event loop.
class QtOneShotTimers : public OneShotTimers {
public:
    std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
};

// A clock that moves only when told to: advance() runs every timer that falls
// due on the way, in time order (in start order at equal times), each at its
// own time, including timers started by those it runs.
class ManualClock : public OneShotTimers {
public:
    ManualClock();
    ~ManualClock() override;

    std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void advance(std::chrono::milliseconds by);
    // Moves to `time` when it lies ahead; never backwards.
    void advanceTo(std::chrono::milliseconds time);
    std::chrono::milliseconds now() const;
    // Timers started and neither fired nor cancelled.
    std::size_t pending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
