#include "plugins/webrtc_gst/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Interleaved stereo: a sine on both sides, `seconds` long.
std::vector<float> tone(double frequency, double amplitude, double seconds) {
    const auto frames = std::size_t(seconds * 48000);
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            float(amplitude * std::sin(2 * M_PI * frequency * double(i) / 48000));
    return samples;
}

void add(gstmedia::LoudnessMeter& meter, const std::vector<float>& samples) {
    // In blocks of the desk's size, which do not divide 100 ms evenly.
    for (std::size_t at = 0; at < samples.size(); at += 2 * 1920)
        meter.add(samples.data() + at, std::min<std::size_t>(1920, (samples.size() - at) / 2));
}

// A 1 kHz sine on both sides reads its peak level in LUFS: the reference of
// the K-weighting.
TEST(Loudness, ReferenceToneWindowsAndSilence) {
    gstmedia::LoudnessMeter meter;
    EXPECT_FALSE(meter.momentary());
    EXPECT_FALSE(meter.shortTerm());

    add(meter, tone(1000, 0.1, 1.0));
    ASSERT_TRUE(meter.momentary());
    EXPECT_NEAR(*meter.momentary(), -20.0, 0.1);
    // One second of the three is sound: the short-term reads a third of the energy.
    ASSERT_TRUE(meter.shortTerm());
    EXPECT_NEAR(*meter.shortTerm(), -20.0 + 10 * std::log10(1.0 / 3), 0.1);

    add(meter, tone(1000, 0.1, 3.0));
    EXPECT_NEAR(*meter.shortTerm(), -20.0, 0.1);
    // Low frequencies weigh less, high ones more.
    add(meter, tone(40, 0.1, 0.5));
    EXPECT_LT(*meter.momentary(), -20.5);
    add(meter, tone(8000, 0.1, 0.5));
    EXPECT_GT(*meter.momentary(), -20.0 + 3);

    add(meter, tone(1000, 0.0, 0.5));
    EXPECT_FALSE(meter.momentary());  // silence is not measurable
    add(meter, tone(1000, 0.0, 3.0));
    EXPECT_FALSE(meter.shortTerm());
}

TEST(Loudness, ABrokenSampleCostsOnlyItsBlock) {
    gstmedia::LoudnessMeter meter;
    auto samples = tone(1000, 0.1, 0.1);
    samples[10] = std::numeric_limits<float>::quiet_NaN();
    add(meter, samples);
    add(meter, tone(1000, 0.1, 0.5));
    ASSERT_TRUE(meter.momentary());
    EXPECT_NEAR(*meter.momentary(), -20.0, 0.2);
}

}  // namespace
