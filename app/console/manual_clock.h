#pragma once

#include "app/console/panel_clock.h"

#include <chrono>
#include <memory>

// Time that moves only when told to, for tests and for tools that replay a
// recording: advance() runs every call that falls due on the way, in time
// order (in scheduling order at equal times), each at its own time,
// including calls scheduled by those it runs.
class ManualClock : public PanelClock {
public:
    ManualClock();
    ~ManualClock() override;

    std::unique_ptr<Pending> after(std::chrono::milliseconds delay,
                                   std::function<void()> fire) override;
    void advance(std::chrono::milliseconds by);
    // Moves to `time` when it lies ahead; never backwards.
    void advanceTo(std::chrono::milliseconds time);
    std::chrono::milliseconds now() const;
    // Calls scheduled and neither fired nor cancelled.
    std::size_t pending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
