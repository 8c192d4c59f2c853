/*
 * Receives one published Opus stream per WHIP session. Each WhipSession owns an AnsweringPeer, and
 * when webrtcbin adds a receive pad, it grafts on a branch that counts RTP packets, measures the
 * decoded level and passes depayloaded frames to the ListenRelay under the session's stream uuid.
 * WhipIngest keeps the sessions in a SessionTable, plus a closing counter per event. admission()
 * reads the counter; accept() answers outside all locks, then, under closingsMutex_, checks that
 * the counter is unchanged before replacing the event's sessions. Removed sessions come back from
 * the table and are freed only after its lock is released.
 */
#include "devservice/media/whip_ingest.h"

#include "devservice/http/http_support.h"
#include "devservice/media/listen_relay.h"
#include "devservice/store/crypto.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

namespace devservice {

namespace {
using Clock = std::chrono::steady_clock;
// Packets count as arriving while the newest is younger than this; arriving() uses it for status,
// sweep and audioArriving.
constexpr auto kAudioWindow = std::chrono::seconds(2);
// A publisher that never connects, or stays gone this long, is let go.
constexpr auto kPublisherPatience = std::chrono::seconds(30);
}  // namespace

struct WhipSession {
    WhipSession(const std::string& iceAddress, ListenRelay& relay)
        : peer(iceAddress), relay(relay) {}

    std::string id = randomHex(16);
    std::string eventUuid;
    std::string streamUuid;
    std::string startedAt = utcNow();
    // Written from streaming threads and read from request threads, hence atomics.
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::int64_t> lastPacketNs{0};
    // Stays negative infinity until the first frame is measured; status() reports that as null.
    std::atomic<double> levelDb{-INFINITY};
    // Last, so its media threads stop before anything they write goes.
    AnsweringPeer peer;
    ListenRelay& relay;

    bool arriving() const {
        const auto last = lastPacketNs.load();
        // Zero means no packet yet, which never counts as arriving.
        return last != 0 &&
               Clock::now().time_since_epoch() - std::chrono::nanoseconds(last) < kAudioWindow;
    }

    void listen() {
        // Must run before answer(), so the receive pad that appears once media flows reaches
        // onPadAdded.
        g_signal_connect(peer.webrtc(), "pad-added", G_CALLBACK(&WhipSession::onPadAdded), this);
    }

    static GstPadProbeReturn countPacket(GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* self = static_cast<WhipSession*>(data);
        self->packets.fetch_add(1);
        self->lastPacketNs.store(Clock::now().time_since_epoch().count());
        return GST_PAD_PROBE_OK;
    }

    static GstFlowReturn onFrame(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<WhipSession*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        // A null sample means the sink is shutting down; returning EOS stops further callbacks.
        if (!sample) return GST_FLOW_EOS;
        self->relay.publish(self->streamUuid, gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // The received Opus is measured for its level and handed to listeners.
    static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
        auto* self = static_cast<WhipSession*>(data);
        // Only source pads carry received media; any other pad is ignored.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
        GError* error = nullptr;
        // TRUE ghosts the branch's unlinked queue sink as the "sink" pad linked below. The tee
        // splits depayloaded Opus: one leg is decoded to float for measure(), the other goes to
        // the appsink, which holds at most 50 frames and drops old ones rather than block.
        GstElement* branch = gst_parse_bin_from_description(
            "queue ! rtpopusdepay ! tee name=frames "
            "frames. ! queue ! opusdec ! audioconvert ! audio/x-raw,format=F32LE "
            "! fakesink name=meter sync=false async=false "
            "frames. ! queue ! appsink name=relay sync=false async=false max-buffers=50 drop=true",
            TRUE, &error);
        if (!branch) {
            // A branch that fails to build leaves the pad unlinked, so the session receives
            // nothing and never counts packets.
            g_clear_error(&error);
            return;
        }
        GstElement* relaySink = gst_bin_get_by_name(GST_BIN(branch), "relay");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &WhipSession::onFrame;
        gst_app_sink_set_callbacks(GST_APP_SINK(relaySink), &callbacks, self, nullptr);
        gst_object_unref(relaySink);
        GstElement* meter = gst_bin_get_by_name(GST_BIN(branch), "meter");
        GstPad* measured = gst_element_get_static_pad(meter, "sink");
        gst_pad_add_probe(measured, GST_PAD_PROBE_TYPE_BUFFER, &WhipSession::measure, self,
                          nullptr);
        gst_object_unref(measured);
        gst_object_unref(meter);
        gst_bin_add(GST_BIN(self->peer.pipeline()), branch);
        // Brought to the pipeline's state before linking, so it is running when the first buffer
        // arrives.
        gst_element_sync_state_with_parent(branch);
        GstPad* sink = gst_element_get_static_pad(branch, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        // Counts RTP buffers on webrtcbin's own pad, before depayloading.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &WhipSession::countPacket, self, nullptr);
    }

    // The level of each decoded frame, as RMS in dB of full scale.
    static GstPadProbeReturn measure(GstPad*, GstPadProbeInfo* info, gpointer data) {
        GstMapInfo map;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
        const auto* samples = reinterpret_cast<const float*>(map.data);
        const size_t count = map.size / sizeof(float);
        double sum = 0;
        for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
        gst_buffer_unmap(buffer, &map);
        if (count > 0)
            static_cast<WhipSession*>(data)->levelDb.store(10 * std::log10(sum / count + 1e-20));
        return GST_PAD_PROBE_OK;
    }
};

WhipIngest::WhipIngest(std::string iceAddress, ListenRelay& relay)
    : iceAddress_(std::move(iceAddress)), relay_(relay) {}

WhipIngest::~WhipIngest() {
    // The returned vector is destroyed after takeIf has released the table lock, so every peer is
    // stopped outside it.
    sessions_.takeIf([](const WhipSession&) { return true; });
}

std::uint64_t WhipIngest::admission(const std::string& eventUuid) {
    std::lock_guard lock(closingsMutex_);
    // operator[] creates a zero counter for an event not seen before.
    return closings_[eventUuid];
}

WhipIngest::Answer WhipIngest::accept(std::uint64_t admission, const std::string& eventUuid,
                                      const std::string& streamUuid, const std::string& offerText) {
    // A rejected offer throws BadOffer here, before any peer is built.
    AudioOffer offer(offerText, OfferDirection::publish);
    auto session = std::make_shared<WhipSession>(iceAddress_, relay_);
    session->eventUuid = eventUuid;
    session->streamUuid = streamUuid;
    session->listen();
    // Answering can block for up to the gathering limit, so it happens before any lock is taken.
    Answer result{session->id, session->peer.answer(offer)};

    std::vector<SessionTable<WhipSession>::Ref> replaced;  // stopped outside the locks
    {
        std::lock_guard lock(closingsMutex_);
        // Example: admission returned 3 and endEvent ran meanwhile, making it 4, so this session
        // is refused; it is freed during unwinding, after the lock is released.
        if (closings_[eventUuid] != admission)
            throw EventClosed("The event was paused or ended while connecting.");
        replaced = sessions_.takeIf(
            [&](const WhipSession& other) { return other.eventUuid == eventUuid; });
        // The check, the removal and the insert share one hold of closingsMutex_, so endEvent
        // cannot slip in between and leave a session of a closed event.
        sessions_.put(session->id, session);
    }
    return result;
}

bool WhipIngest::end(const std::string& sessionId) {
    // False when no session has that id, including one already ended or swept.
    return sessions_.take(sessionId) != nullptr;
}

void WhipIngest::endEvent(const std::string& eventUuid) {
    // Declared before the lock, so the ended sessions are destroyed after it is released.
    std::vector<SessionTable<WhipSession>::Ref> ended;
    std::lock_guard lock(closingsMutex_);
    // Bumping the counter makes any accept() answered under an older admission throw EventClosed.
    ++closings_[eventUuid];
    ended = sessions_.takeIf(
        [&](const WhipSession& session) { return session.eventUuid == eventUuid; });
}

void WhipIngest::sweep() {
    sessions_.takeIf([](const WhipSession& session) {
        // Both must hold: a peer whose ICE state looks gone but that still delivers packets within
        // two seconds is kept.
        return session.peer.abandoned(kPublisherPatience) && !session.arriving();
    });
}

std::optional<nlohmann::ordered_json> WhipIngest::status(const std::string& sessionId) {
    const auto session = sessions_.find(sessionId);
    if (!session) return std::nullopt;
    const double level = session->levelDb.load();
    return nlohmann::ordered_json{
        {"id", session->id},
        {"event_uuid", session->eventUuid},
        {"ice_state", session->peer.iceState()},
        {"packets_received", session->packets.load()},
        {"audio_level_db", std::isfinite(level) ? nlohmann::ordered_json(level) : nullptr},
        {"receiving", session->arriving()},
        {"started_at", session->startedAt}};
}

bool WhipIngest::audioArriving(const std::string& eventUuid) {
    bool arriving = false;
    sessions_.forEach([&](const WhipSession& session) {
        // Runs under the table lock; true if any session of the event is receiving.
        arriving = arriving || (session.eventUuid == eventUuid && session.arriving());
    });
    return arriving;
}

}  // namespace devservice
