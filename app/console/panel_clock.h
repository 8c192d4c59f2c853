#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Where panels take their delays from (the search debounce, the listening
// timers), so that tests can move time by hand.
class PanelClock {
public:
    // A scheduled call; dropping it cancels the call.
    class Pending {
    public:
        virtual ~Pending() = default;
    };

    virtual ~PanelClock() = default;

    // Calls `fire` once, on the UI thread, after `delay`.
    virtual std::unique_ptr<Pending> after(std::chrono::milliseconds delay,
                                           std::function<void()> fire) = 0;

    // Qt's timers.
    static PanelClock& system();
};
