#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace devservice {

struct WhipSession;

// Receives published audio: one WebRTC answerer per WHIP session,
// receive-only Opus, decoded only to count packets and measure the level.
class WhipIngest {
  public:
    // `iceAddress` pins ICE to one local address; empty uses every interface.
    explicit WhipIngest(std::string iceAddress);
    ~WhipIngest();

    struct Answer {
        std::string sessionId;
        std::string sdp;
    };
    // Answers an SDP offer for an event, replacing that event's earlier
    // session. Throws BadOffer when the offer carries no Opus audio.
    Answer accept(const std::string& eventUuid, const std::string& offer);
    bool end(const std::string& sessionId);
    void endEvent(const std::string& eventUuid);

    std::optional<nlohmann::ordered_json> status(const std::string& sessionId);
    // True while packets for the event arrived within the last two seconds.
    bool audioArriving(const std::string& eventUuid);

    struct BadOffer : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

  private:
    std::string iceAddress_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<WhipSession>> sessions_;
};

}  // namespace devservice
