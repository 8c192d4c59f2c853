/*
 * Receives WHIP audio. Each accepted SDP offer gets its own GStreamer pipeline with a webrtcbin,
 * which answers the offer and decodes incoming Opus only far enough to measure its level.
 * Streaming threads report back through atomics in WhipSession and a bus handler, and status and
 * audioArriving read them. WhipIngest keeps sessions in sessions_ by id under mutex_, one per
 * event; removing a session drops a shared_ptr, and the last owner's destructor stops the
 * pipeline.
 */
#include "devservice/whip_ingest.h"

#include "devservice/crypto.h"
#include "devservice/http_support.h"

#include <agent.h>
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <vector>
#include <stdexcept>

namespace devservice {

namespace {
using Clock = std::chrono::steady_clock;
// Longest time accept waits for ICE gathering; after it the answer goes out with whatever
// candidates exist.
constexpr auto kGatherLimit = std::chrono::seconds(3);
// A packet within this window of now counts as audio arriving.
constexpr auto kAudioWindow = std::chrono::seconds(2);

// Connected and completed both read as connected; a value outside the switch falls back to new.
const char* iceStateName(GstWebRTCICEConnectionState state) {
    switch (state) {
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

// Waits for a webrtcbin promise and hands back its reply (owned by the promise).
struct Promise {
    // A fresh promise per object gives each webrtcbin call its own. The destructor drops it, and
    // with it any reply that wait() returned.
    GstPromise* promise = gst_promise_new();
    ~Promise() { gst_promise_unref(promise); }
    const GstStructure* wait() {
        // An interrupted or expired promise gives nullptr, the same as no reply.
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return nullptr;
        return gst_promise_get_reply(promise);
    }
};

// Case-insensitive substring test on rtpmap values of audio media only; for example '111
// OPUS/48000/2' matches. One such line anywhere is enough.
bool offersOpus(const GstSDPMessage* sdp) {
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(sdp, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0) continue;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            if (g_strcmp0(attr->key, "rtpmap") == 0 && attr->value &&
                strcasestr(attr->value, "opus/48000"))
                return true;
        }
    }
    return false;
}
}  // namespace

// Owned by shared_ptr in sessions_ and by calls in flight. GStreamer callbacks get the raw
// pointer, which stays valid because the destructor stops the pipeline before the members are
// freed.
struct WhipSession {
    std::string id;
    std::string eventUuid;
    std::string startedAt = utcNow();
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    // packets, lastPacketNs, levelDb and iceState are written on GStreamer threads and read by
    // status and audioArriving, hence atomic.
    std::atomic<std::uint64_t> packets{0};
    // Steady-clock count at the last packet; 0 means none yet.
    std::atomic<std::int64_t> lastPacketNs{0};
    // Negative infinity until the first level message; status reports it as null.
    std::atomic<double> levelDb{-INFINITY};
    std::atomic<GstWebRTCICEConnectionState> iceState{GST_WEBRTC_ICE_CONNECTION_STATE_NEW};
    std::mutex mutex;
    std::condition_variable gathered;
    // Guarded by mutex and set once gathering completes.
    bool gatheringDone = false;

    // A session whose pipeline was never made has nothing to stop.
    ~WhipSession() {
        if (!pipeline) return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }

    // Example: a last packet 1.5 s before now gives true, one 2.5 s before gives false, and no
    // packet ever gives false.
    bool arriving() const {
        const auto last = lastPacketNs.load();
        return last != 0 &&
               Clock::now().time_since_epoch() - std::chrono::nanoseconds(last) < kAudioWindow;
    }

    // Runs on the streaming thread for each buffer leaving the webrtcbin source pad, and passes
    // the buffer on unchanged.
    static GstPadProbeReturn countPacket(GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* self = static_cast<WhipSession*>(data);
        self->packets.fetch_add(1);
        self->lastPacketNs.store(Clock::now().time_since_epoch().count());
        return GST_PAD_PROBE_OK;
    }

    // A received stream is decoded only far enough to measure its level.
    static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
        // Each new source pad gets its own decode bin. The level interval is in nanoseconds, so
        // 100000000 posts a level every 100 ms, and fakesink with sync=false discards audio
        // without waiting on the clock. A bin that fails to parse leaves the pad unlinked and
        // uncounted.
        auto* self = static_cast<WhipSession*>(data);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
        GError* error = nullptr;
        GstElement* decode = gst_parse_bin_from_description(
            "queue ! rtpopusdepay ! opusdec ! audioconvert ! level interval=100000000 "
            "post-messages=true ! fakesink sync=false",
            TRUE, &error);
        if (!decode) {
            g_clear_error(&error);
            return;
        }
        // The bin is added and brought to the pipeline's state before linking, so it can take data
        // once linked.
        gst_bin_add(GST_BIN(self->pipeline), decode);
        gst_element_sync_state_with_parent(decode);
        GstPad* sink = gst_element_get_static_pad(decode, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        // Counts buffers on the webrtcbin pad itself, ahead of the decode bin.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &WhipSession::countPacket, self, nullptr);
    }

    // Called on every gathering-state change, but only complete wakes accept. The flag is set
    // under mutex, so the waiting predicate cannot miss it.
    static void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
        auto* self = static_cast<WhipSession*>(data);
        GstWebRTCICEGatheringState state;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
        std::lock_guard lock(self->mutex);
        self->gatheringDone = true;
        self->gathered.notify_all();
    }

    static void onIceState(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCICEConnectionState state;
        g_object_get(webrtc, "ice-connection-state", &state, nullptr);
        static_cast<WhipSession*>(data)->iceState.store(state);
    }

    // A sync handler runs on the posting thread, and returning DROP for every message keeps
    // anything from piling up on a bus nobody polls. Only level messages are read: rms holds one
    // dB value per channel and the loudest is kept, so -20 and -14 give -14.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<WhipSession*>(data);
        const GstStructure* s = gst_message_get_structure(message);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && s &&
            gst_structure_has_name(s, "level")) {
            const GValue* rms = gst_structure_get_value(s, "rms");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            if (rms && G_VALUE_HOLDS(rms, g_value_array_get_type())) {
                auto* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
                double loudest = -INFINITY;
                for (guint i = 0; channels && i < channels->n_values; ++i)
                    loudest =
                        std::max(loudest, g_value_get_double(g_value_array_get_nth(channels, i)));
                self->levelDb.store(loudest);
            }
#pragma GCC diagnostic pop
        }
        return GST_BUS_DROP;
    }
};

// gst_init runs once per process however many WhipIngest objects are made. An empty iceAddress_
// adds no local address.
WhipIngest::WhipIngest(std::string iceAddress) : iceAddress_(std::move(iceAddress)) {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Clearing drops the map's references; a session still held by a running status call is stopped
// when that call finishes.
WhipIngest::~WhipIngest() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

// Steps run in a fixed order: parse and check the offer, build and start the pipeline, set the
// remote description, create and set the answer, wait for gathering, then register the session.
// Any throw before registration destroys session, which stops its pipeline.
WhipIngest::Answer WhipIngest::accept(const std::string& eventUuid, const std::string& offerText) {
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(offerText.data()),
                                     static_cast<guint>(offerText.size()), sdp) != GST_SDP_OK ||
        !offersOpus(sdp)) {
        gst_sdp_message_free(sdp);
        throw BadOffer("That is not an SDP offer with Opus audio.");
    }

    auto session = std::make_shared<WhipSession>();
    session->id = randomHex(16);
    session->eventUuid = eventUuid;
    // If webrtcbin is missing, the pipeline already exists and session's destructor releases it.
    session->pipeline = gst_pipeline_new(nullptr);
    session->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!session->webrtc) {
        gst_sdp_message_free(sdp);
        throw std::runtime_error("GStreamer has no webrtcbin");
    }
    g_object_set(session->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    gst_bin_add(GST_BIN(session->pipeline), session->webrtc);
    // g_object_get hands back references to the ICE object and the agent, so both are unreffed; an
    // address string that does not parse is skipped.
    if (!iceAddress_.empty()) {
        GObject* ice = nullptr;
        g_object_get(session->webrtc, "ice-agent", &ice, nullptr);
        NiceAgent* agent = nullptr;
        if (ice) g_object_get(ice, "agent", &agent, nullptr);
        NiceAddress address;
        nice_address_init(&address);
        if (agent && nice_address_set_from_string(&address, iceAddress_.c_str()))
            nice_agent_add_local_address(agent, &address);
        if (agent) g_object_unref(agent);
        if (ice) g_object_unref(ice);
    }
    WhipSession* raw = session.get();
    g_signal_connect(session->webrtc, "pad-added", G_CALLBACK(&WhipSession::onPadAdded), raw);
    g_signal_connect(session->webrtc, "notify::ice-gathering-state",
                     G_CALLBACK(&WhipSession::onGatheringState), raw);
    g_signal_connect(session->webrtc, "notify::ice-connection-state",
                     G_CALLBACK(&WhipSession::onIceState), raw);
    GstBus* bus = gst_element_get_bus(session->pipeline);
    // Bus messages go to onBusMessage synchronously, so no main loop is needed.
    gst_bus_set_sync_handler(bus, &WhipSession::onBusMessage, raw, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(session->pipeline, GST_STATE_PLAYING);

    // The description takes the parsed SDP, so freeing offer frees sdp as well.
    GstWebRTCSessionDescription* offer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    {
        Promise set;
        g_signal_emit_by_name(session->webrtc, "set-remote-description", offer, set.promise);
        // The result is not checked here; only a missing answer below raises BadOffer.
        set.wait();
    }
    gst_webrtc_session_description_free(offer);

    GstWebRTCSessionDescription* answer = nullptr;
    {
        Promise create;
        g_signal_emit_by_name(session->webrtc, "create-answer", nullptr, create.promise);
        const GstStructure* reply = create.wait();
        // gst_structure_get copies the boxed answer, so it outlives the promise and is freed after
        // use.
        if (reply)
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                              nullptr);
    }
    if (!answer) throw BadOffer("That offer could not be answered.");
    {
        Promise set;
        g_signal_emit_by_name(session->webrtc, "set-local-description", answer, set.promise);
        set.wait();
    }
    gst_webrtc_session_description_free(answer);

    // WHIP answers carry their candidates: wait for gathering, within a bound.
    {
        std::unique_lock lock(session->mutex);
        // The predicate ends the wait early once gatheringDone is set; otherwise the wait ends
        // after kGatherLimit and the answer carries only the candidates gathered so far.
        session->gathered.wait_for(lock, kGatherLimit, [&] { return session->gatheringDone; });
    }
    GstWebRTCSessionDescription* local = nullptr;
    // Read after the wait, so the text reflects the candidates gathered by then.
    g_object_get(session->webrtc, "local-description", &local, nullptr);
    if (!local) throw std::runtime_error("webrtcbin kept no local description");
    gchar* text = gst_sdp_message_as_text(local->sdp);
    Answer result{session->id, text};
    g_free(text);
    gst_webrtc_session_description_free(local);

    std::shared_ptr<WhipSession> replaced;
    {
        std::lock_guard lock(mutex_);
        // Every insert into sessions_ happens here, right after this removal, so the map holds at
        // most one session per event and one match ends the scan.
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->second->eventUuid == eventUuid) {
                replaced = it->second;
                sessions_.erase(it);
                break;
            }
        }
        sessions_.emplace(session->id, session);
    }
    return result;  // `replaced` stops its pipeline here, outside the lock
}

// ended is declared before the lock, so it is destroyed after the lock is released and the
// pipeline stops outside mutex_. An unknown id returns false.
bool WhipIngest::end(const std::string& sessionId) {
    std::shared_ptr<WhipSession> ended;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return false;
    ended = it->second;
    sessions_.erase(it);
    return true;
}

// Same ordering as end: every session of the event is moved into ended and stopped after the lock
// is released.
void WhipIngest::endEvent(const std::string& eventUuid) {
    std::vector<std::shared_ptr<WhipSession>> ended;
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second->eventUuid == eventUuid) {
            ended.push_back(it->second);
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

// The shared_ptr copy keeps the session alive after the lock is released, even if end runs
// meanwhile; an unknown id gives nullopt.
std::optional<nlohmann::ordered_json> WhipIngest::status(const std::string& sessionId) {
    std::shared_ptr<WhipSession> session;
    {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(sessionId);
        if (it == sessions_.end()) return std::nullopt;
        session = it->second;
    }
    const double level = session->levelDb.load();
    return nlohmann::ordered_json{
        {"id", session->id},
        {"event_uuid", session->eventUuid},
        {"ice_state", iceStateName(session->iceState.load())},
        {"packets_received", session->packets.load()},
        {"audio_level_db", std::isfinite(level) ? nlohmann::ordered_json(level) : nullptr},
        {"receiving", session->arriving()},
        {"started_at", session->startedAt}};
}

// True when any session of the event got a packet within kAudioWindow; mutex_ is held for the
// whole scan.
bool WhipIngest::audioArriving(const std::string& eventUuid) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_)
        if (session->eventUuid == eventUuid && session->arriving()) return true;
    return false;
}

}  // namespace devservice
