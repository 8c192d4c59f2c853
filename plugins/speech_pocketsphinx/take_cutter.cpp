#include "plugins/speech_pocketsphinx/take_cutter.h"

#include <algorithm>
#include <cmath>

namespace speech {

namespace {

constexpr std::size_t kFrame = TakeCutter::kSampleRate / 100;  // 10 ms
// Speech is this much above the noise floor, and never quieter than -50 dBFS.
constexpr double kAboveFloorDb = 12;
constexpr double kQuietestSpeechDb = -50;
// The floor follows a quieter room at once and a louder one slowly (3 dB/s).
constexpr double kFloorRiseDbPerFrame = 0.03;
constexpr int kStartFrames = 5;      // 50 ms of speech starts a take
constexpr int kEndFrames = 70;       // 700 ms of quiet ends it
constexpr int kShortestSpeech = 40;  // a take holds at least 400 ms of speech
constexpr std::size_t kBeforeSamples = TakeCutter::kSampleRate / 5;     // 200 ms kept before
constexpr std::size_t kLongestTake = std::size_t(TakeCutter::kSampleRate) * 30;

double levelDb(std::span<const std::int16_t> samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += double(s) * double(s);
    const double rms = std::sqrt(sum / double(samples.size())) / 32768.0;
    return rms > 1e-5 ? 20 * std::log10(rms) : -100;
}

}  // namespace

void TakeCutter::feed(std::span<const std::int16_t> samples,
                      std::vector<std::vector<std::int16_t>>& takes) {
    while (!samples.empty()) {
        const std::size_t take = std::min(samples.size(), kFrame - partial_.size());
        partial_.insert(partial_.end(), samples.begin(), samples.begin() + take);
        samples = samples.subspan(take);
        if (partial_.size() == kFrame) {
            frame(partial_, takes);
            partial_.clear();
        }
    }
}

void TakeCutter::frame(std::span<const std::int16_t> samples,
                       std::vector<std::vector<std::int16_t>>& takes) {
    const double level = levelDb(samples);
    const bool loud = level > std::max(floorDb_ + kAboveFloorDb, kQuietestSpeechDb);
    if (!loud) floorDb_ = level < floorDb_ ? std::max(level, -90.0) : floorDb_ + kFloorRiseDbPerFrame;

    if (!inTake_) {
        // The frames that start a take are speech already: the quiet kept
        // is what lies before them.
        constexpr std::size_t kKept = kBeforeSamples + kStartFrames * kFrame;
        before_.insert(before_.end(), samples.begin(), samples.end());
        if (before_.size() > kKept) before_.erase(before_.begin(), before_.end() - kKept);
        loudFrames_ = loud ? loudFrames_ + 1 : 0;
        if (loudFrames_ < kStartFrames) return;
        inTake_ = true;
        take_ = std::move(before_);
        before_.clear();
        speechFrames_ = loudFrames_;
        quietFrames_ = 0;
        return;
    }
    take_.insert(take_.end(), samples.begin(), samples.end());
    if (loud) {
        ++speechFrames_;
        quietFrames_ = 0;
    } else {
        ++quietFrames_;
    }
    if (quietFrames_ >= kEndFrames || take_.size() >= kLongestTake) finishTake(takes);
}

void TakeCutter::finishTake(std::vector<std::vector<std::int16_t>>& takes) {
    if (speechFrames_ >= kShortestSpeech) takes.push_back(std::move(take_));
    take_.clear();
    inTake_ = false;
    loudFrames_ = 0;
    speechFrames_ = 0;
    quietFrames_ = 0;
}

}  // namespace speech
