#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace devservice {

// An offer the service cannot take; answered 400 with this sentence.
struct BadOffer : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which way the offerer wants audio to go.
enum class OfferDirection { publish, listen };

// An SDP offer of one WebRTC audio stream with Opus, checked for what our
// answerer can take. Candidates without a numeric address (mDNS names) are
// left out: resolving them would ask the network.
class AudioOffer {
  public:
    AudioOffer(const std::string& text, OfferDirection direction);
    ~AudioOffer();
    AudioOffer(const AudioOffer&) = delete;
    AudioOffer& operator=(const AudioOffer&) = delete;

    int opusPayloadType() const { return opusPayloadType_; }
    // The index of the audio m-line among the offer's media.
    unsigned mediaIndex() const { return mediaIndex_; }
    // Hands the parsed message over; the offer is empty afterwards.
    GstSDPMessage* release();

  private:
    GstSDPMessage* sdp_ = nullptr;
    int opusPayloadType_ = -1;
    unsigned mediaIndex_ = 0;
};

// One webrtcbin answerer in a pipeline of its own, ICE on one local address,
// no UPnP and no TCP. The owner builds the media around webrtc() before
// answer(); destruction stops and frees everything, so a peer leaves no
// thread or socket behind.
class AnsweringPeer {
  public:
    AnsweringPeer(const std::string& iceAddress);
    ~AnsweringPeer();
    AnsweringPeer(const AnsweringPeer&) = delete;
    AnsweringPeer& operator=(const AnsweringPeer&) = delete;

    GstElement* pipeline() const { return pipeline_; }
    GstElement* webrtc() const { return webrtc_; }

    // Starts the pipeline, takes the offer and answers it with the gathered
    // candidates (gathering is waited for within a bound). `offered` runs
    // once the offer is set and before the answer is made: where a sender
    // links its media to the transceiver the offer created.
    std::string answer(AudioOffer& offer, const std::function<void()>& offered = {});

    // "new", "checking", "connected", "disconnected", "failed" or "closed".
    const char* iceState() const;
    // Failed, or never connected within `patience` of the answer, or
    // disconnected for that long: nobody is on the other end any more.
    bool abandoned(std::chrono::steady_clock::duration patience) const;

  private:
    static void onGatheringState(GstElement* webrtc, void* spec, void* self);
    static void onIceState(GstElement* webrtc, void* spec, void* self);

    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    std::mutex mutex_;
    std::condition_variable gathered_;
    bool gatheringDone_ = false;
    std::atomic<int> iceState_{0};
    std::atomic<std::int64_t> stateSinceNs_{0};
};

}  // namespace devservice
