#pragma once

#include "devservice/media/session_table.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

typedef struct _GstBuffer GstBuffer;

namespace devservice {

struct Listener;

// Plays a stream's published audio to its listeners: one WebRTC answerer per
// WHEP session, send-only, fed the Opus frames the WHIP ingest receives as
// they are (nothing is decoded or encoded again). A listener stays connected
// across pauses and new publications and hears whatever the stream sends.
class ListenRelay {
  public:
    ListenRelay(std::string iceAddress, std::size_t maxListeners);
    ~ListenRelay();

    struct Full : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // One Opus frame of a stream's publication; the relay takes its own reference.
    void publish(const std::string& streamUuid, GstBuffer* frame);

    struct Answer {
        std::string sessionId;
        std::string sdp;
    };
    // Answers a listener's offer (which must receive Opus audio). Throws
    // BadOffer, or Full when the service has as many listeners as it takes.
    Answer listen(const std::string& streamUuid, const std::string& offer);
    bool end(const std::string& sessionId);
    // Ends sessions whose listener has gone without saying so.
    void sweep();

    std::optional<nlohmann::ordered_json> status(const std::string& sessionId);

  private:
    std::string iceAddress_;
    std::size_t maxListeners_;
    SessionTable<Listener> listeners_;
    std::mutex countMutex_;
    std::size_t reserved_ = 0;  // listeners being answered, counted against the limit
};

}  // namespace devservice
