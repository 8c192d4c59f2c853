#pragma once

#include "devservice/media/session_table.h"
#include "devservice/media/webrtc_peer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace devservice {

class ListenRelay;
struct WhipSession;

// Receives published audio: one WebRTC answerer per WHIP session,
// receive-only Opus, decoded to count packets and measure the level, and
// handed on to the stream's listeners.
class WhipIngest {
  public:
    WhipIngest(std::string iceAddress, ListenRelay& relay);
    ~WhipIngest();

    // An event closed while its offer was being answered.
    struct EventClosed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Taken before the caller checks that the event is live: a pause or end
    // after that point (endEvent) makes accept() refuse with EventClosed.
    std::uint64_t admission(const std::string& eventUuid);

    struct Answer {
        std::string sessionId;
        std::string sdp;
    };
    // Answers an SDP offer for an event of a stream, replacing that event's
    // earlier session. Throws BadOffer when the offer carries no Opus audio
    // the service can receive.
    Answer accept(std::uint64_t admission, const std::string& eventUuid,
                  const std::string& streamUuid, const std::string& offer);
    bool end(const std::string& sessionId);
    void endEvent(const std::string& eventUuid);
    // Ends sessions whose publisher has gone without saying so.
    void sweep();

    std::optional<nlohmann::ordered_json> status(const std::string& sessionId);
    // True while packets for the event arrived within the last two seconds.
    bool audioArriving(const std::string& eventUuid);

  private:
    std::string iceAddress_;
    ListenRelay& relay_;
    SessionTable<WhipSession> sessions_;
    std::mutex closingsMutex_;  // taken before the table's own lock
    std::unordered_map<std::string, std::uint64_t> closings_;  // per event uuid
};

}  // namespace devservice
