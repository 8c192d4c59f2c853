#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace gstmedia {

// The loudest sample since it was last read: fed on a streaming thread, read
// on the UI thread when the desk reports its levels.
class PeakMeter {
public:
    void add(const float* samples, std::size_t count) {
        float loudest = 0;
        for (std::size_t i = 0; i < count; ++i) loudest = std::max(loudest, std::fabs(samples[i]));
        float seen = peak_.load(std::memory_order_relaxed);
        while (loudest > seen &&
               !peak_.compare_exchange_weak(seen, loudest, std::memory_order_relaxed)) {
        }
    }
    // Linear, 0 to 1; starts again from silence.
    double take() { return std::min(1.0, double(peak_.exchange(0, std::memory_order_relaxed))); }

private:
    std::atomic<float> peak_{0};
};

}  // namespace gstmedia
