#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace gstmedia {

// EBU R128 loudness (ITU-R BS.1770 K-weighting) of interleaved stereo float
// audio at 48 kHz.
class LoudnessMeter {
public:
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* frames, std::size_t count);
    // In LUFS over the last 400 ms and 3 s, in whole 100 ms blocks; none
    // below the measuring floor.
    std::optional<double> momentary() const;
    std::optional<double> shortTerm() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace gstmedia
