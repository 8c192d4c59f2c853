#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace testsupport {

// A stretch of decoded audio as it arrived at the far end.
struct ReceivedAudio {
    std::chrono::steady_clock::time_point at;
    double peakLeft = 0;
    double peakRight = 0;
    double largestSideDifference = 0;  // of any sample, left minus right
};

// The far end of a WHIP publication, on 127.0.0.1 only: a receiving webrtcbin
// that answers an offer, decodes what arrives and reports back at RTP's
// regular interval.
class LoopbackAnswerer {
public:
    LoopbackAnswerer();
    ~LoopbackAnswerer();

    // Blocking, safe on any thread: the answer SDP with its candidates, or
    // nothing when the offer is refused.
    std::optional<std::string> answer(const std::string& offerSdp);

    // RTP packets received so far.
    int packets() const;
    // Receiver reports sent so far.
    int reports() const;
    // Everything decoded so far, in arrival order.
    std::vector<ReceivedAudio> audio() const;

    // Shared with the GStreamer callbacks.
    struct State;

private:
    std::shared_ptr<State> state_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};

// Peak in dBFS over the audio that arrived after `from`, and the first arrival
// after `from` from which every later block stays below `silentDb`.
double peakDb(const std::vector<ReceivedAudio>& audio, std::chrono::steady_clock::time_point from, bool left = true);
std::optional<std::chrono::steady_clock::time_point> silentSince(const std::vector<ReceivedAudio>& audio,
                                                                 std::chrono::steady_clock::time_point from,
                                                                 double silentDb = -60);

}  // namespace testsupport
