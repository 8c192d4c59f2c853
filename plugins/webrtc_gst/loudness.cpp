#include "plugins/webrtc_gst/loudness.h"

#include <algorithm>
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

// Left and right side by side: one vector operation filters both channels,
// about twice as fast as filtering them one after the other.
using Pair = double __attribute__((vector_size(16)));

constexpr Pair both(double value) { return Pair{value, value}; }

// One second-order section for both channels, transposed direct form II.
struct Biquad {
    Pair b0, b1, b2, a1, a2;
    Pair z1{}, z2{};

    Pair run(Pair x) {
        const Pair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    // Silence would otherwise decay into denormals, which are slow.
    void flushTiny() {
        for (int side = 0; side < 2; ++side) {
            if (std::fabs(z1[side]) < 1e-25) z1[side] = 0;
            if (std::fabs(z2[side]) < 1e-25) z2[side] = 0;
        }
    }
};

// The K-weighting of ITU-R BS.1770 at 48 kHz: a high shelf, then a high-pass.
Biquad kWeightingShelf() {
    return {both(1.53512485958697), both(-2.69169618940638), both(1.19839281085285),
            both(-1.69065929318241), both(0.73248077421585)};
}
Biquad kWeightingHighPass() {
    return {both(1.0), both(-2.0), both(1.0), both(-1.99004745483398), both(0.99007225036621)};
}

}  // namespace

struct LoudnessMeter::State {
    Biquad shelf = kWeightingShelf();
    Biquad highPass = kWeightingHighPass();
    double blockEnergy = 0;  // sum of squares of both channels in the block under way
    std::size_t blockFill = 0;
    // Mean squares of the last blocks, newest last.
    std::deque<double> blocks = std::deque<double>(kShortTermBlocks, 0.0);

    void closeBlock() {
        // A broken sample (NaN, infinity) costs its block, not the meter for good.
        const bool broken = !std::isfinite(blockEnergy);
        blocks.pop_front();
        blocks.push_back(broken ? 0.0 : blockEnergy / kBlockFrames);
        blockEnergy = 0;
        blockFill = 0;
        for (Biquad* filter : {&shelf, &highPass}) {
            if (broken) filter->z1 = filter->z2 = Pair{};
            else filter->flushTiny();
        }
    }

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
    while (count > 0) {
        const std::size_t run = std::min(count, kBlockFrames - s.blockFill);
        // Copies keep the filters' state in registers for the run.
        Biquad shelf = s.shelf;
        Biquad highPass = s.highPass;
        Pair energy{};
        for (std::size_t i = 0; i < run; ++i) {
            const Pair weighted = highPass.run(shelf.run(Pair{frames[2 * i], frames[2 * i + 1]}));
            energy += weighted * weighted;
        }
        s.shelf = shelf;
        s.highPass = highPass;
        s.blockEnergy += energy[0] + energy[1];
        s.blockFill += run;
        frames += 2 * run;
        count -= run;
        if (s.blockFill == kBlockFrames) s.closeBlock();
    }
}

std::optional<double> LoudnessMeter::momentary() const { return state_->over(kMomentaryBlocks); }

std::optional<double> LoudnessMeter::shortTerm() const { return state_->over(kShortTermBlocks); }

}  // namespace gstmedia
