#pragma once

// The faders' law: position 0 (bottom) to 1 (top) maps linearly onto
// −60 dB … +6 dB, with the bottom as silence.
namespace faderlaw {

inline constexpr double kFloorDb = -60.0;
inline constexpr double kRangeDb = 66.0;

// Gains of 0.0001 or less sit at the bottom; the result is within 0..1.
double gainToFader(double gain);
// The bottom 0.1 % of the travel is silence (gain 0).
double faderToGain(double position);

}  // namespace faderlaw
