#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace speech {

// Cuts 16 kHz mono audio into takes: each stretch of speech between pauses,
// with a little of the quiet around it, as someone reading sentences aloud
// one after another is heard. The level that counts as speech follows the
// room's noise floor.
class TakeCutter {
public:
    static constexpr int kSampleRate = 16000;

    // Appends the takes the samples completed.
    void feed(std::span<const std::int16_t> samples, std::vector<std::vector<std::int16_t>>& takes);

private:
    void frame(std::span<const std::int16_t> samples, std::vector<std::vector<std::int16_t>>& takes);
    void finishTake(std::vector<std::vector<std::int16_t>>& takes);

    std::vector<std::int16_t> partial_;  // of the frame under way
    std::vector<std::int16_t> before_;   // the quiet just before speech
    std::vector<std::int16_t> take_;
    double floorDb_ = -90;
    int loudFrames_ = 0;
    int quietFrames_ = 0;
    int speechFrames_ = 0;
    bool inTake_ = false;
};

}  // namespace speech
