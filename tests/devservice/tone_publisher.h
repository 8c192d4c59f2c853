#pragma once

#include <string>

typedef struct _GstElement GstElement;

namespace devservice::testing {

// A WHIP publisher like the studio's: a live test tone sent as Opus from a
// webrtcbin offerer, ICE on 127.0.0.1 only.
class TonePublisher {
  public:
    TonePublisher();
    ~TonePublisher();
    TonePublisher(const TonePublisher&) = delete;
    TonePublisher& operator=(const TonePublisher&) = delete;

    // The offer with its candidates (gathering is waited for).
    std::string offer();
    void answer(const std::string& sdp);

  private:
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};

// An Opus audio offer as a browser writes one, without candidates; enough
// for the service to answer. `direction` is "sendonly", "recvonly" ...
std::string syntheticOffer(const std::string& direction = "sendonly",
                           const std::string& proto = "UDP/TLS/RTP/SAVPF", int port = 9);

}  // namespace devservice::testing
