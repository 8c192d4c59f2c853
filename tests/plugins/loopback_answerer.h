#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;

namespace testsupport {

// The far end of a WHIP publication, on 127.0.0.1 only: a receiving webrtcbin
// that answers an offer and counts the RTP packets that arrive.
class LoopbackAnswerer {
public:
    LoopbackAnswerer();
    ~LoopbackAnswerer();

    // Blocking, safe on any thread: the answer SDP with its candidates, or
    // nothing when the offer is refused.
    std::optional<std::string> answer(const std::string& offerSdp);

    // RTP packets received so far.
    int packets() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};

}  // namespace testsupport
