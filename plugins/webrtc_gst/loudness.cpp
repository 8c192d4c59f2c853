#include "plugins/webrtc_gst/loudness.h"

#include <ebur128.h>

#include <cmath>

namespace gstmedia {

namespace {

// The gate of the standard's integrated loudness: quieter is "not measurable".
constexpr double kFloorLufs = -70.0;

std::optional<double> measured(int status, double lufs) {
    if (status != EBUR128_SUCCESS || !std::isfinite(lufs) || lufs < kFloorLufs) return std::nullopt;
    return lufs;
}

}  // namespace

struct LoudnessMeter::State {
    ebur128_state* meter = ebur128_init(2, 48000, EBUR128_MODE_M | EBUR128_MODE_S);
    ~State() {
        if (meter) ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter() : state_(std::make_unique<State>()) {}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* frames, std::size_t count) {
    if (state_->meter) ebur128_add_frames_float(state_->meter, frames, count);
}

std::optional<double> LoudnessMeter::momentary() const {
    double lufs = -HUGE_VAL;
    if (!state_->meter) return std::nullopt;
    const int status = ebur128_loudness_momentary(state_->meter, &lufs);
    return measured(status, lufs);
}

std::optional<double> LoudnessMeter::shortTerm() const {
    double lufs = -HUGE_VAL;
    if (!state_->meter) return std::nullopt;
    const int status = ebur128_loudness_shortterm(state_->meter, &lufs);
    return measured(status, lufs);
}

}  // namespace gstmedia
