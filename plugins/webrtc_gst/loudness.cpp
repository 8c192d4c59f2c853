#include "plugins/webrtc_gst/loudness.h"

#include <array>
#include <cmath>
#include <deque>
#include <numeric>

namespace gstmedia {

namespace {

// The gate of the standard's integrated loudness: quieter is "not measurable".
constexpr double kFloorLufs = -70.0;
// Energy is kept per 100 ms block: four make the momentary window, thirty
// the short-term one.
constexpr std::size_t kBlockFrames = 4800;
constexpr std::size_t kMomentaryBlocks = 4;
constexpr std::size_t kShortTermBlocks = 30;

// One second-order section, transposed direct form II.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;

    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    // Silence would otherwise decay into denormals, which are slow.
    void flushTiny() {
        if (std::fabs(z1) < 1e-25) z1 = 0;
        if (std::fabs(z2) < 1e-25) z2 = 0;
    }
};

// The K-weighting of ITU-R BS.1770 at 48 kHz: a high shelf, then a high-pass.
Biquad shelf() {
    return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
            0.73248077421585};
}
Biquad highPass() { return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}; }

}  // namespace

struct LoudnessMeter::State {
    std::array<std::array<Biquad, 2>, 2> filters{{{shelf(), highPass()}, {shelf(), highPass()}}};
    double blockEnergy = 0;  // sum of squares of both channels in the block under way
    std::size_t blockFill = 0;
    // Mean squares of the last blocks, newest last.
    std::deque<double> blocks = std::deque<double>(kShortTermBlocks, 0.0);

    std::optional<double> over(std::size_t count) const {
        const double energy = std::accumulate(blocks.end() - count, blocks.end(), 0.0) / count;
        if (energy <= 0) return std::nullopt;
        const double lufs = -0.691 + 10 * std::log10(energy);
        if (!std::isfinite(lufs) || lufs < kFloorLufs) return std::nullopt;
        return lufs;
    }
};

LoudnessMeter::LoudnessMeter() : state_(std::make_unique<State>()) {}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* frames, std::size_t count) {
    State& s = *state_;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t channel = 0; channel < 2; ++channel) {
            auto& [first, second] = s.filters[channel];
            const double weighted = second.run(first.run(frames[2 * i + channel]));
            s.blockEnergy += weighted * weighted;
        }
        if (++s.blockFill < kBlockFrames) continue;
        // A broken sample (NaN, infinity) costs its block, not the meter for good.
        const bool broken = !std::isfinite(s.blockEnergy);
        s.blocks.pop_front();
        s.blocks.push_back(broken ? 0.0 : s.blockEnergy / kBlockFrames);
        s.blockEnergy = 0;
        s.blockFill = 0;
        for (auto& channel : s.filters)
            for (Biquad& filter : channel) {
                if (broken) filter = Biquad{filter.b0, filter.b1, filter.b2, filter.a1, filter.a2};
                else filter.flushTiny();
            }
    }
}

std::optional<double> LoudnessMeter::momentary() const { return state_->over(kMomentaryBlocks); }

std::optional<double> LoudnessMeter::shortTerm() const { return state_->over(kShortTermBlocks); }

}  // namespace gstmedia
