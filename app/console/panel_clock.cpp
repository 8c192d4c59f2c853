#include "app/console/panel_clock.h"

#include <QObject>
#include <QTimer>

namespace {

// Qt's single-shot timer with a context: destroying the context cancels the
// call, and the call itself may destroy it safely.
class TimerPending : public PanelClock::Pending {
public:
    TimerPending(std::chrono::milliseconds delay, std::function<void()> fire) {
        QTimer::singleShot(delay, Qt::PreciseTimer, &context_, std::move(fire));
    }

private:
    QObject context_;
};

class SystemClock : public PanelClock {
public:
    std::unique_ptr<Pending> after(std::chrono::milliseconds delay,
                                   std::function<void()> fire) override {
        return std::make_unique<TimerPending>(delay, std::move(fire));
    }
};

}  // namespace

PanelClock& PanelClock::system() {
    static SystemClock clock;
    return clock;
}
