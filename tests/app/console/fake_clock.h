/*
 * Stands in for PanelClock with a time that only advance() moves: after() files a call due at now
 * plus its delay and returns a handle whose destruction cancels it. advance() fires due calls
 * earliest first, ties in scheduling order, moving now to each call's time, so calls scheduled
 * while firing also run if due by its end.
 */
#pragma once

#include "app/console/panel_clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace testsupport {

// Time that moves only when a test says so; calls fire in the order they fall due.
class FakeClock : public PanelClock {
public:
    std::unique_ptr<Pending> after(std::chrono::milliseconds delay,
                                   std::function<void()> fire) override {
        // Shared with the handle; the call is cancelled as soon as the returned handle is
        // destroyed, so a caller must keep it.
        auto alive = std::make_shared<bool>(true);
        calls_.push_back({now_ + delay, nextSeq_++, alive, std::move(fire)});
        return std::make_unique<Handle>(alive);
    }

    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        for (;;) {
            std::erase_if(calls_, [](const Call& c) { return !*c.alive; });
            auto due =
                std::min_element(calls_.begin(), calls_.end(), [](const Call& a, const Call& b) {
                    return a.at != b.at ? a.at < b.at : a.seq < b.seq;
                });
            if (due == calls_.end() || due->at > until) break;
            now_ = due->at;
            // Moved out and erased before firing, since fire may schedule calls and reallocate
            // calls_.
            Call call = std::move(*due);
            calls_.erase(due);
            call.fire();
        }
        now_ = until;
    }

    // Calls scheduled and not yet fired nor cancelled.
    int pending() const {
        return int(
            std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return *c.alive; }));
    }

private:
    struct Handle : Pending {
        explicit Handle(std::shared_ptr<bool> alive) : alive(std::move(alive)) {}
        ~Handle() override { *alive = false; }
        std::shared_ptr<bool> alive;
    };
    struct Call {
        std::chrono::milliseconds at;
        int seq;
        std::shared_ptr<bool> alive;
        std::function<void()> fire;
    };

    std::chrono::milliseconds now_{0};
    int nextSeq_ = 0;
    std::vector<Call> calls_;
};

}  // namespace testsupport
