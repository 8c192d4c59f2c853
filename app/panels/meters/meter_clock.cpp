#include "app/panels/meters/meter_clock.h"

void AnimatedMeter::wake() { MeterClock::shared().add(this); }

MeterClock& MeterClock::shared() {
    static MeterClock* clock = new MeterClock;
    return *clock;
}

MeterClock::MeterClock() {
    // About 30 frames a second while something moves: levels come about 20 a
    // second, and a 60 ms move takes two frames. Sixty frames cost the UI
    // thread about a quarter more for a difference hard to see on a meter.
    timer_.setInterval(33);
    connect(&timer_, &QTimer::timeout, this, &MeterClock::tick);
}

void MeterClock::add(AnimatedMeter* meter) {
    if (!active_.contains(meter)) active_.append(meter);
    if (!timer_.isActive()) {
        since_.start();
        timer_.start();
    }
}

void MeterClock::tick() {
    ++ticks_;
    const double ms = std::max<qint64>(1, since_.restart());
    QList<QPointer<AnimatedMeter>> still;
    for (const auto& meter : std::as_const(active_))
        if (meter && meter->step(ms)) still.append(meter);
    active_ = still;
    if (active_.isEmpty()) timer_.stop();
}
