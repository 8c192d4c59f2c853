/*
 * Relays a stream's published Opus frames to WebRTC listeners. listen parses the offer, reserves a
 * slot against maxListeners, builds an appsrc branch in a new Listener's peer pipeline, links it
 * send-only to the offered transceiver and stores the listener in a SessionTable under a random
 * id. publish pushes each frame to every listener of its stream, end and sweep remove sessions,
 * and status reports one. countMutex_ covers the check of table size plus reserved_, so listen
 * calls in flight are counted before their listener is in the table.
 */
#include "devservice/media/listen_relay.h"

#include "devservice/http/http_support.h"
#include "devservice/media/webrtc_peer.h"
#include "devservice/store/crypto.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <vector>

namespace devservice {

namespace {
// A listener whose browser never connects, or has been gone this long, is let go.
constexpr auto kListenerPatience = std::chrono::seconds(20);
}  // namespace

struct Listener {
    Listener(const std::string& iceAddress, const std::string& streamUuid)
        : streamUuid(streamUuid), peer(iceAddress) {}
    ~Listener() {
        // Releases the reference gst_bin_get_by_name returned; the pipeline keeps its own.
        if (source) gst_object_unref(source);
    }

    // The session id handed back to the client and used as the table key.
    std::string id = randomHex(16);
    std::string streamUuid;
    std::string startedAt = utcNow();
    // Atomic because publish increments it while status reads it, possibly on different threads.
    std::atomic<std::uint64_t> framesSent{0};
    GstElement* source = nullptr;  // appsrc, also held by the pipeline
    // Last, so its media threads stop before anything they use goes.
    AnsweringPeer peer;

    // appsrc ! rtpopuspay, payload type as the browser offered. A listener
    // that falls behind loses old frames, never memory.
    GstElement* build(int payloadType) {
        const std::string rtp =
            "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=" +
            std::to_string(payloadType);
        // do-timestamp stamps each pushed buffer on arrival, and the payloader uses the same
        // payload type as the capsfilter, so the answer matches what the browser offered.
        const std::string description =
            "appsrc name=frames is-live=true format=time do-timestamp=true max-buffers=25 "
            "leaky-type=downstream "
            "caps=\"audio/x-opus,channel-mapping-family=(int)0,channels=(int)2,rate=(int)48000\" "
            "! rtpopuspay pt=" +
            std::to_string(payloadType) + " ! capsfilter caps=\"" + rtp + "\"";
        GError* error = nullptr;
        // TRUE ghosts the last element's unlinked pad, which link fetches as the bin's "src" pad.
        GstElement* branch = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
        if (!branch) {
            const std::string message = error ? error->message : "unknown";
            g_clear_error(&error);
            throw std::runtime_error("cannot build the listener's media: " + message);
        }
        source = gst_bin_get_by_name(GST_BIN(branch), "frames");
        // The pipeline takes the floating branch; the returned pointer is borrowed.
        gst_bin_add(GST_BIN(peer.pipeline()), branch);
        return branch;
    }

    // Feeds the transceiver the offer made for its audio, sending only.
    void link(GstElement* branch, unsigned mediaIndex) {
        GstPad* out = gst_element_get_static_pad(branch, "src");
        const std::string name = "sink_" + std::to_string(mediaIndex);
        // Requesting sink_N for the offer's media index puts the audio in the m-line the browser
        // offered.
        GstPad* in = gst_element_request_pad_simple(peer.webrtc(), name.c_str());
        const bool linked = in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
        gst_object_unref(out);
        if (in) gst_object_unref(in);
        if (!linked) throw std::runtime_error("cannot link the listener's media");
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(peer.webrtc(), "get-transceiver", static_cast<int>(mediaIndex),
                              &transceiver);
        // Without a transceiver the direction is left unchanged.
        if (!transceiver) return;
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     nullptr);
        gst_object_unref(transceiver);
    }
};

ListenRelay::ListenRelay(std::string iceAddress, std::size_t maxListeners)
    : iceAddress_(std::move(iceAddress)), maxListeners_(maxListeners) {}

ListenRelay::~ListenRelay() {
    listeners_.takeIf([](const Listener&) { return true; });
}

void ListenRelay::publish(const std::string& streamUuid, GstBuffer* frame) {
    listeners_.forEach([&](Listener& listener) {
        // Each accepted push takes ownership of one reference, so every listener is given its own.
        if (listener.streamUuid != streamUuid) return;
        if (gst_app_src_push_buffer(GST_APP_SRC(listener.source), gst_buffer_ref(frame)) ==
            GST_FLOW_OK)
            listener.framesSent.fetch_add(1);
    });
}

ListenRelay::Answer ListenRelay::listen(const std::string& streamUuid,
                                        const std::string& offerText) {
    // Parsing first means a bad offer throws before any slot is reserved.
    AudioOffer offer(offerText, OfferDirection::listen);
    {
        std::lock_guard lock(countMutex_);
        // Example: with a limit of 10, 9 listeners and none reserved, one call passes and
        // reserves; a concurrent second sees 9 + 1 and gets Full.
        if (listeners_.size() + reserved_ >= maxListeners_)
            throw Full("This service has as many listeners as it takes. Try again later.");
        ++reserved_;
    }
    // Runs on every exit, including throws from build or answer, returning the slot.
    struct Release {
        ListenRelay& relay;
        ~Release() {
            std::lock_guard lock(relay.countMutex_);
            --relay.reserved_;
        }
    } release{*this};

    auto listener = std::make_shared<Listener>(iceAddress_, streamUuid);
    GstElement* media = listener->build(offer.opusPayloadType());
    const unsigned mediaIndex = offer.mediaIndex();
    // If answering throws, the listener and its pipeline are destroyed and never enter the table.
    Answer answer{listener->id,
                  listener->peer.answer(offer, [&] { listener->link(media, mediaIndex); })};
    {
        // Counted in the table before it leaves the reserved ones.
        std::lock_guard lock(countMutex_);
        listeners_.put(listener->id, listener);
    }
    return answer;
}

bool ListenRelay::end(const std::string& sessionId) {
    // True only when the id was present and its session was removed.
    return listeners_.take(sessionId) != nullptr;
}

void ListenRelay::sweep() {
    // A listener is dropped once its peer has been unconnected or gone for the 20 second patience.
    listeners_.takeIf([](const Listener& listener) { return listener.peer.abandoned(kListenerPatience); });
}

std::optional<nlohmann::ordered_json> ListenRelay::status(const std::string& sessionId) {
    const auto listener = listeners_.find(sessionId);
    // An unknown or ended session gives nothing.
    if (!listener) return std::nullopt;
    return nlohmann::ordered_json{{"id", listener->id},
                                  {"stream_uuid", listener->streamUuid},
                                  {"ice_state", listener->peer.iceState()},
                                  {"frames_sent", listener->framesSent.load()},
                                  {"started_at", listener->startedAt}};
}

}  // namespace devservice
