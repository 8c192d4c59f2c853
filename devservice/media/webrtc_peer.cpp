/*
 * Parses and vets an incoming SDP offer for one Opus audio stream, and runs a webrtcbin answerer
 * that turns such an offer into answer text carrying its gathered candidates. AudioOffer owns the
 * parsed message until AnsweringPeer::answer takes it with release(). Two webrtcbin notify
 * handlers feed the peer. The gathering handler wakes answer() through the mutex and condition
 * variable. The connection handler records the ICE state and when it changed, and abandoned()
 * reads both from any thread. The owner builds its media around webrtc() before calling answer().
 */
#include "devservice/media/webrtc_peer.h"

#include <agent.h>
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <cstring>
#include <sstream>
#include <utility>

namespace devservice {

namespace {
using Clock = std::chrono::steady_clock;
// The longest answer() waits for ICE gathering; past it, the answer goes out with whatever
// candidates are known by then.
constexpr auto kGatherLimit = std::chrono::seconds(3);
constexpr const char* kNotAnOffer = "That is not an SDP offer with Opus audio.";

// Monotonic nanoseconds, stored in stateSinceNs_ and compared in abandoned() against the same
// clock.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Waits for a webrtcbin promise; the reply belongs to the promise.
struct Promise {
    GstPromise* promise = gst_promise_new();
    ~Promise() { gst_promise_unref(promise); }
    // Blocks until webrtcbin settles the promise; any result other than replied gives null, and
    // the returned structure must be read before this Promise goes out of scope.
    const GstStructure* wait() {
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return nullptr;
        return gst_promise_get_reply(promise);
    }
    // Replied without an error (webrtcbin puts one in the reply).
    bool succeeded() {
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return false;
        const GstStructure* reply = gst_promise_get_reply(promise);
        // A replied promise with no reply structure counts as success.
        return !reply || !gst_structure_has_field(reply, "error");
    }
};

// The direction an m-line or the session states; none means both ways.
std::string directionOf(const GstSDPMessage* sdp, const GstSDPMedia* media) {
    // The first of the four names found at either level wins, in this order; e.g. a session-level
    // sendrecv with a media-level recvonly yields recvonly.
    for (const char* d : {"sendonly", "recvonly", "sendrecv", "inactive"})
        if (gst_sdp_media_get_attribute_val(media, d) || gst_sdp_message_get_attribute_val(sdp, d))
            return d;
    return "sendrecv";
}

int opusPayload(const GstSDPMedia* media) {
    for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
        const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
        if (g_strcmp0(attr->key, "rtpmap") != 0 || !attr->value) continue;
        // Matches rtpmap values such as "111 opus/48000/2" in any letter case; atoi then reads the
        // leading payload number, 111, and the first matching line wins.
        if (!strcasestr(attr->value, " opus/48000")) continue;
        return std::atoi(attr->value);
    }
    return -1;
}

// "candidate:foundation component transport priority address port typ ...".
bool numericCandidate(const char* value) {
    std::istringstream fields(value ? value : "");
    std::string field, address;
    // Keeps the fifth field, the connection address; a line with fewer fields leaves the last
    // field read, which is then tested instead.
    for (int i = 0; i < 5 && fields >> field; ++i) address = field;
    return g_hostname_is_ip_address(address.c_str());
}

void dropNamedCandidates(GstSDPMedia* media) {
    // Walks backwards so that removing an attribute does not shift the indexes still to be
    // visited.
    for (guint a = gst_sdp_media_attributes_len(media); a-- > 0;) {
        const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
        if (g_strcmp0(attr->key, "candidate") == 0 && !numericCandidate(attr->value))
            gst_sdp_media_remove_attribute(media, a);
    }
}

const char* stateName(int state) {
    // Connected and completed are both reported as "connected"; a value outside the enum falls
    // through to "new".
    switch (static_cast<GstWebRTCICEConnectionState>(state)) {
        case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
            return "new";
        case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
            return "checking";
        case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
        case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
            return "connected";
        case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
            return "failed";
        case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
            return "disconnected";
        case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
            return "closed";
    }
    return "new";
}
}  // namespace

AudioOffer::AudioOffer(const std::string& text, OfferDirection direction) {
    // An empty buffer is a programming error to the SDP parser, not a failure.
    if (text.find("v=0") == std::string::npos) throw BadOffer(kNotAnOffer);
    gst_sdp_message_new(&sdp_);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()),
                                     static_cast<guint>(text.size()), sdp_) != GST_SDP_OK) {
        gst_sdp_message_free(sdp_);
        throw BadOffer(kNotAnOffer);
    }
    // When no audio line qualifies, the reason thrown is that of the last Opus audio line
    // rejected, or the generic sentence if none carried Opus.
    std::string problem = kNotAnOffer;
    // Every m-line loses its named candidates, but only the first audio line that carries Opus and
    // passes every check is chosen; later audio lines are skipped once one is.
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp_); ++i) {
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp_, i));
        dropNamedCandidates(media);
        if (opusPayloadType_ >= 0 || g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0)
            continue;
        const int payload = opusPayload(media);
        const std::string way = directionOf(sdp_, media);
        if (payload < 0) continue;
        if (g_strcmp0(gst_sdp_media_get_proto(media), "UDP/TLS/RTP/SAVPF") != 0)
            problem = "The offer's audio must be WebRTC media (UDP/TLS/RTP/SAVPF).";
        else if (gst_sdp_media_get_port(media) == 0)
            problem = "The offer's audio is switched off (port 0).";
        else if (direction == OfferDirection::publish && way != "sendonly" && way != "sendrecv")
            problem = "The offer must send audio.";
        else if (direction == OfferDirection::listen && way != "recvonly" && way != "sendrecv")
            problem = "The offer must receive audio.";
        else {
            opusPayloadType_ = payload;
            mediaIndex_ = i;
        }
    }
    // The message is freed here because the destructor does not run when a constructor throws.
    if (opusPayloadType_ < 0) {
        gst_sdp_message_free(sdp_);
        throw BadOffer(problem);
    }
}

AudioOffer::~AudioOffer() {
    if (sdp_) gst_sdp_message_free(sdp_);
}

// Leaves sdp_ null, so the destructor frees nothing the caller now owns.
GstSDPMessage* AudioOffer::release() {
    return std::exchange(sdp_, nullptr);
}

AnsweringPeer::AnsweringPeer(const std::string& iceAddress) {
    // GStreamer is initialised once per process, by whichever peer is built first.
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    stateSinceNs_ = nowNs();
    pipeline_ = gst_pipeline_new(nullptr);
    webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc_) {
        gst_object_unref(pipeline_);
        throw std::runtime_error("GStreamer has no webrtcbin");
    }
    // Max-bundle carries all media on one transport, so one set of candidates serves the whole
    // answer.
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    gst_bin_add(GST_BIN(pipeline_), webrtc_);

    GObject* ice = nullptr;
    // Both getters return references that are dropped below; without a nice agent, the ICE options
    // and the local address are not applied.
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    NiceAgent* agent = nullptr;
    if (ice) g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        // UPnP would announce us on the network and listen beyond our address.
        // Checks that need a reply notice a peer that has gone.
        g_object_set(agent, "upnp", FALSE, "ice-tcp", FALSE, "keepalive-conncheck", TRUE, nullptr);
        NiceAddress address;
        nice_address_init(&address);
        // An empty or unparsable address is skipped, leaving the agent's own choice of addresses.
        if (!iceAddress.empty() && nice_address_set_from_string(&address, iceAddress.c_str()))
            nice_agent_add_local_address(agent, &address);
        g_object_unref(agent);
    }
    if (ice) g_object_unref(ice);

    g_signal_connect(webrtc_, "notify::ice-gathering-state", G_CALLBACK(&onGatheringState), this);
    g_signal_connect(webrtc_, "notify::ice-connection-state", G_CALLBACK(&onIceState), this);
}

AnsweringPeer::~AnsweringPeer() {
    // Disconnecting first keeps the handlers from writing into this object while the change to
    // NULL stops the streaming threads.
    g_signal_handlers_disconnect_by_data(webrtc_, this);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

std::string AnsweringPeer::answer(AudioOffer& offer, const std::function<void()>& offered) {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    // Nobody reads this pipeline's bus: a flushing bus lets its messages go
    // at once. (A sync handler that drops them instead keeps a thread and
    // sockets of every peer alive after it is freed.)
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    GstWebRTCSessionDescription* remote =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, offer.release());
    bool accepted = false;
    {
        Promise set;
        g_signal_emit_by_name(webrtc_, "set-remote-description", remote, set.promise);
        // A reply carrying an error field, or a promise that was not replied, rejects the offer.
        accepted = set.succeeded();
    }
    gst_webrtc_session_description_free(remote);
    if (!accepted) throw BadOffer("That offer could not be answered.");
    // Runs only once the remote description is accepted, so the offer's transceiver exists when
    // the caller links media to it.
    if (offered) offered();

    GstWebRTCSessionDescription* local = nullptr;
    {
        Promise create;
        g_signal_emit_by_name(webrtc_, "create-answer", nullptr, create.promise);
        // The reply is read inside this scope because it belongs to the promise; a missing answer
        // field leaves local null.
        if (const GstStructure* reply = create.wait())
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &local,
                              nullptr);
    }
    if (!local) throw BadOffer("That offer could not be answered.");
    {
        Promise set;
        g_signal_emit_by_name(webrtc_, "set-local-description", local, set.promise);
        set.wait();
    }
    gst_webrtc_session_description_free(local);

    // The answer carries its candidates: wait for gathering, within a bound.
    {
        std::unique_lock lock(mutex_);
        // The predicate covers a completion that happened before the wait and spurious wakeups; on
        // timeout the answer uses what has been gathered so far.
        gathered_.wait_for(lock, kGatherLimit, [&] { return gatheringDone_; });
    }
    GstWebRTCSessionDescription* gathered = nullptr;
    // Read back from webrtcbin, so the text is the local description as it stands after gathering,
    // not the answer as it was created.
    g_object_get(webrtc_, "local-description", &gathered, nullptr);
    if (!gathered) throw std::runtime_error("webrtcbin kept no local description");
    gchar* text = gst_sdp_message_as_text(gathered->sdp);
    std::string sdp = text;
    g_free(text);
    gst_webrtc_session_description_free(gathered);
    // Restarts the patience clock at the answer, so abandoned() counts a publisher that never
    // connects from here rather than from construction.
    stateSinceNs_ = nowNs();
    return sdp;
}

const char* AnsweringPeer::iceState() const {
    return stateName(iceState_.load());
}

bool AnsweringPeer::abandoned(Clock::duration patience) const {
    const std::string state = iceState();
    // With 30 s patience: checking since 31 s ago is abandoned, and since 10 s ago is not; failed
    // is abandoned at once, and connected never is.
    if (state == "failed" || state == "closed") return true;
    if (state == "connected") return false;
    return Clock::now().time_since_epoch() - std::chrono::nanoseconds(stateSinceNs_.load()) >
           patience;
}

void AnsweringPeer::onGatheringState(GstElement* webrtc, void*, void* data) {
    auto* self = static_cast<AnsweringPeer*>(data);
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    // Only completion matters; earlier gathering states leave the flag alone.
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    // Set under the mutex, so answer()'s predicate check and this notify cannot interleave and
    // lose the wake-up.
    std::lock_guard lock(self->mutex_);
    self->gatheringDone_ = true;
    self->gathered_.notify_all();
}

void AnsweringPeer::onIceState(GstElement* webrtc, void*, void* data) {
    auto* self = static_cast<AnsweringPeer*>(data);
    GstWebRTCICEConnectionState state;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    // Runs on a webrtcbin thread; the atomics let iceState() and abandoned() read without the
    // mutex.
    self->iceState_ = static_cast<int>(state);
    self->stateSinceNs_ = nowNs();
}

}  // namespace devservice
