// The pure drawing maths of the chassis: fader law, meter segments, and what
// the SOURCE menu lists.

#include "app/panels/chassis/fader_law.h"
#include "app/panels/chassis/source_menu.h"
#include "app/panels/meters/meter_segments.h"
#include "tests/app/panels/input_device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Traced values: unity gain sits at 60/66 of travel, -10 dB at 50/66 and -20 dB at 40/66, so each
// 10 dB step moves 10/66. Gains at or below 0.0001 pin to 0, and anything from about 1.995 up pins
// to 1.
TEST(FaderLaw, GainToPosition) {
    const std::vector<std::pair<double, double>> cases = {
        {1.0, 60.0 / 66}, {0.0, 0.0}, {0.00005, 0.0}, {0.0001, 0.0}, {3.0, 1.0},
        {std::pow(10.0, -10 / 20.0), 50.0 / 66}, {std::pow(10.0, -20 / 20.0), 40.0 / 66}, {1.995, 1.0},
    };
    for (const auto& [gain, position] : cases) EXPECT_NEAR(faderlaw::gainToFader(gain), position, 1e-3) << gain;
}

// Positions up to 0.001 give silence while 0.0011 already gives 0.001, and the top of travel gives
// about 1.9953.
TEST(FaderLaw, PositionToGain) {
    const std::vector<std::pair<double, double>> cases = {
        {0.0, 0.0}, {0.001, 0.0}, {0.0011, 0.00100}, {60.0 / 66, 1.0}, {1.0, 1.9953},
    };
    for (const auto& [position, gain] : cases) EXPECT_NEAR(faderlaw::faderToGain(position), gain, 1e-3) << position;
    // Across the range the two conversions must invert each other to within 1e-9.
    for (double p = 0.01; p <= 1.0; p += 0.07)
        EXPECT_NEAR(faderlaw::gainToFader(faderlaw::faderToGain(p)), p, 1e-9) << "round trip at " << p;
}

TEST(MeterSegments, LitPeakAndColours) {
    using metersegments::segments;
    const auto lit = [](const std::vector<metersegments::Segment>& s) {
        return std::count_if(s.begin(), s.end(), [](const auto& x) { return x.lit; });
    };
    // A level and peak of 0.86 over 28 segments light 25, and the last lit one is both the peak
    // and red.
    const auto high = segments(0.86, 0.86, 28);
    EXPECT_EQ(lit(high), 25);
    EXPECT_EQ(high[24].color.rgb(), QColor(0xFF, 0x4D, 0x4D).rgb());  // the last lit one is red
    EXPECT_TRUE(high[24].peak);
    // Worked height: 25/28 of 12 plus 4 is about 14.71, while the next, unlit segment keeps
    // kRestHeight.
    EXPECT_NEAR(high[24].height, 25.0 / 28 * 12 + 4, 1e-9);
    EXPECT_NEAR(high[25].height, metersegments::kRestHeight, 1e-9);

    const auto silent = segments(0, 0, 28);
    EXPECT_EQ(lit(silent), 0);
    EXPECT_TRUE(std::none_of(silent.begin(), silent.end(), [](const auto& s) { return s.peak; }));

    // Colour bands: teal to 18, amber 19..23, red 24..27.
    const std::vector<std::pair<int, QRgb>> bands = {{0, 0x2DD4BF}, {18, 0x2DD4BF}, {19, 0xF0B429},
                                                     {23, 0xF0B429}, {24, 0xFF4D4D}, {27, 0xFF4D4D}};
    // Only the RGB part is compared; the mask drops alpha.
    for (const auto& [i, rgb] : bands) EXPECT_EQ(metersegments::colorOf(i, 28).rgb() & 0xFFFFFF, rgb) << i;

    // A level of 0.1 lights 3 segments, and a peak of 0.5 marks segment 13 on its own, fully
    // opaque, while the lit segments draw at about 0.95 opacity.
    const auto peakOnly = segments(0.1, 0.5, 28);
    EXPECT_EQ(lit(peakOnly), 3);
    EXPECT_TRUE(peakOnly[13].peak);
    EXPECT_EQ(peakOnly[13].color.alphaF(), 1.0);
    EXPECT_NEAR(peakOnly[0].color.alphaF(), 0.95, 0.01);

    // A width of 28 × 10 + 81 pixels gives a segment width of exactly 10.
    EXPECT_NEAR(metersegments::segmentWidth(28 * 10 + 81, 28), 10, 1e-9);
}

TEST(SourceMenu, QuickStartAndAllDevices) {
    using sourcemenu::Entry;
    const QList<AudioInputDevice> inputs = {inputDevice("default", "Default"), inputDevice("mbp", "MacBook Pro Microphone"),
                                            inputDevice("air", "AirBeam Microphone")};
    // With a selected id and both flags false, the quick-start section lists the one matching
    // microphone. The full list leaves out the "default" device and checks the selected one; No
    // Input and Reload devices follow, each after a divider.
    const auto entries = sourcemenu::entries(inputs, QStringLiteral("air"), false, false);
    QStringList shown;
    for (const auto& e : entries)
        shown << (e.kind == Entry::Kind::Divider ? "---" : e.text + (e.checked ? " ✓" : ""));
    EXPECT_EQ(shown, (QStringList{"Quick start", "MacBook Pro Microphone", "---", "All devices",
                                  "MacBook Pro Microphone", "AirBeam Microphone ✓", "---", "No Input", "---",
                                  "Reload devices"}));
    EXPECT_EQ(entries[0].kind, Entry::Kind::Heading);

    // Only the default input: no quick start, and the default is listed.
    const auto lone = sourcemenu::entries({inputDevice("default", "Default")}, std::nullopt, true, true);
    // With only the default device there is no quick start and the default itself is listed. With
    // both flags true, nothing selected checks No Input, and the last entry reads "Arming…" with
    // kArm as its value.
    EXPECT_EQ(lone[0].text, "All devices");
    EXPECT_EQ(lone[1].value, "default");
    EXPECT_TRUE(lone[3].checked) << "No Input is checked when nothing is selected";
    EXPECT_EQ(lone.back().text, "Arming…");
    EXPECT_EQ(lone.back().value, sourcemenu::kArm);
}

TEST(SourceMenu, QuickStartRulesAndButtonText) {
    const std::vector<std::pair<AudioInputDevice, bool>> cases = {
        {inputDevice("default", "MacBook Microphone"), false}, {inputDevice("none", "Built-in"), false},
        {inputDevice("a", "Built-in Input"), true},             {inputDevice("b", "USB MICROPHONE"), true},
        {inputDevice("c", "Microphone (AirBeam)"), false},      {inputDevice("d", "Scarlett 2i2"), false},
    };
    // Traced rule: ids "default" and "none" never qualify whatever the label. A label with
    // "Built-in" or "Microphone" qualifies regardless of case, but not a label with the microphone
    // word followed by a bracketed name, nor a plain interface name.
    for (const auto& [d, quick] : cases) EXPECT_EQ(sourcemenu::isQuickStart(d), quick) << d.label().toStdString();

    const QList<AudioInputDevice> inputs = {inputDevice("x", "Scarlett 2i2")};
    // No selection and "none" both read No Input, a known id shows its label, and an id not in the
    // list reads "Select source".
    EXPECT_EQ(sourcemenu::buttonText(std::nullopt, inputs), "No Input");
    EXPECT_EQ(sourcemenu::buttonText(QStringLiteral("none"), inputs), "No Input");
    EXPECT_EQ(sourcemenu::buttonText(QStringLiteral("x"), inputs), "Scarlett 2i2");
    EXPECT_EQ(sourcemenu::buttonText(QStringLiteral("gone"), inputs), "Select source");
}
