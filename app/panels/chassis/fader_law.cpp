/*
 * Converts between linear gain and fader position through decibels, clamping to silence near the
 * bottom; gain 1 is 0 dB, position about 0.909.
 */
#include "app/panels/chassis/fader_law.h"

#include <algorithm>
#include <cmath>

namespace faderlaw {

double gainToFader(double gain) {
    if (!(gain > 0.0001)) return 0.0;
    return std::clamp((20.0 * std::log10(gain) - kFloorDb) / kRangeDb, 0.0, 1.0);
}

double faderToGain(double position) {
    if (!(position > 0.001)) return 0.0;
    return std::pow(10.0, (kRangeDb * position + kFloorDb) / 20.0);
}

}  // namespace faderlaw
