/*
 * A local WebRTC answering peer for tests: one webrtcbin in its own pipeline takes an offer,
 * answers it once ICE gathering has finished, and decodes incoming Opus audio into stereo float
 * blocks stamped with their arrival time. One State object is shared with the GStreamer callbacks
 * as a raw pointer. Its mutex guards the gathered flag and the audio list, its condition variable
 * wakes answer() when gathering completes, and an atomic counts the RTCP reports sent. packets()
 * sums received RTP packets from the stats, and peakDb and silentSince analyse the recorded
 * blocks.
 */
#include "tests/plugins/loopback_answerer.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace testsupport {

namespace {
// The receiver's jitter buffer is kept short, so that what is measured here
// is the sender's delay rather than this end's buffering.
constexpr guint kJitterLatencyMs = 10;
}  // namespace

// Callbacks receive state_.get(), so the state must outlive the pipeline; the destructor stops the
// pipeline before the state_ member is released.
struct LoopbackAnswerer::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool gathered = false;
    // Atomic because the RTCP callback increments it on a GStreamer thread while reports() reads
    // it without the lock.
    std::atomic<int> reports{0};
    std::vector<ReceivedAudio> audio;
};

namespace {

// Runs on the appsink's streaming thread once per decoded sample.
GstFlowReturn onDecoded(GstAppSink* sink, gpointer data) {
    auto* state = static_cast<LoopbackAnswerer::State*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Stamped when decoded, so times are wall-clock arrival times rather than media
        // timestamps.
        ReceivedAudio block{std::chrono::steady_clock::now()};
        const auto* samples = reinterpret_cast<const float*>(map.data);
        // Samples are interleaved left/right pairs; the i + 1 bound stops before an odd trailing
        // sample.
        for (std::size_t i = 0; i + 1 < map.size / sizeof(float); i += 2) {
            block.peakLeft = std::max(block.peakLeft, double(std::fabs(samples[i])));
            block.peakRight = std::max(block.peakRight, double(std::fabs(samples[i + 1])));
            // The largest |left − right| in the block; it stays 0 when both channels are
            // identical.
            block.largestSideDifference =
                std::max(block.largestSideDifference, double(std::fabs(samples[i] - samples[i + 1])));
        }
        gst_buffer_unmap(buffer, &map);
        // The lock covers only the append, not the measuring above.
        std::lock_guard lock(state->mutex);
        state->audio.push_back(block);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Decodes what arrives into stereo float blocks for measuring.
void decode(GstElement* pipeline, GstPad* pad, LoopbackAnswerer::State* state) {
    // TRUE ghosts the bin's unlinked pads, which gives it the "sink" pad linked below.
    GstElement* decoder = gst_parse_bin_from_description(
        "rtpopusdepay ! opusdec ! audioconvert ! audio/x-raw,format=F32LE,channels=2 ! appsink name=out sync=false",
        TRUE, nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(decoder), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onDecoded;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, state, nullptr);
    // Drops the reference gst_bin_get_by_name added; the bin still owns the sink.
    gst_object_unref(sink);
    gst_bin_add(GST_BIN(pipeline), decoder);
    // The pipeline is already playing when pads appear, so the new bin is brought up to its state.
    gst_element_sync_state_with_parent(decoder);
    GstPad* in = gst_element_get_static_pad(decoder, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
}

}  // namespace

LoopbackAnswerer::LoopbackAnswerer() : state_(std::make_shared<State>()) {
    gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new("answerer");
    webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    // Max-bundle carries all media over one transport, and latency sets the receive jitter buffer
    // to kJitterLatencyMs.
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", kJitterLatencyMs,
                 nullptr);
    GstObject* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    // Adds the loopback address as a local address for candidates.
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    // A server knows its addresses: it answers without waiting for a UPnP
    // mapping (libnice's 200 ms), so go-live figures measure the publisher.
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
    gst_object_unref(ice);
    gst_bin_add(GST_BIN(pipeline_), webrtc_);

    // gathered is set true only when gathering is complete; notify_all wakes answer() waiting on
    // it.
    g_signal_connect(webrtc_, "notify::ice-gathering-state",
                     G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, State* state) {
                         GstWebRTCICEGatheringState now;
                         g_object_get(webrtc, "ice-gathering-state", &now, nullptr);
                         std::lock_guard lock(state->mutex);
                         state->gathered = now == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
                         state->changed.notify_all();
                     }),
                     state_.get());
    // Only source pads carry received media; each one gets its own decoder bin.
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(+[](GstElement* webrtc, GstPad* pad, State* state) {
                         if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
                         GstObject* pipeline = gst_element_get_parent(webrtc);
                         decode(GST_ELEMENT(pipeline), pad, state);
                         gst_object_unref(pipeline);
                     }),
                     state_.get());
    // Counts its reports, sent at GStreamer's own cadence as the stand-in's
    // are: every 5 s drawn between about 0.5 and 1.5 times.
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc_), "rtpbin");
    // on-new-ssrc can fire several times for one session; the "counted" mark ensures
    // on-sending-rtcp is connected once per internal session.
    g_signal_connect(rtpbin, "on-new-ssrc", G_CALLBACK(+[](GstElement* rtpbin, guint session, guint, State* state) {
                         GObject* internal = nullptr;
                         g_signal_emit_by_name(rtpbin, "get-internal-session", session, &internal);
                         if (!internal) return;
                         if (!g_object_get_data(internal, "counted")) {
                             g_object_set_data(internal, "counted", state);
                             g_signal_connect(internal, "on-sending-rtcp",
                                              G_CALLBACK(+[](GObject*, GstBuffer*, gboolean, State* state) {
                                                  ++state->reports;
                                                  return FALSE;
                                              }),
                                              state);
                         }
                         g_object_unref(internal);
                     }),
                     state_.get());
    gst_object_unref(rtpbin);
    // Playing from construction, so it can receive as soon as an answer is set.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

LoopbackAnswerer::~LoopbackAnswerer() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

// Counts RTCP reports this end has sent.
int LoopbackAnswerer::reports() const { return state_->reports; }

// Returns a copy taken under the lock, so callers can read while decoding goes on.
std::vector<ReceivedAudio> LoopbackAnswerer::audio() const {
    std::lock_guard lock(state_->mutex);
    return state_->audio;
}

// Sums packets-received over every inbound-rtp entry in the stats reply; gives 0 when no reply
// arrives.
int LoopbackAnswerer::packets() const {
    // The receiver's RTP statistics count what arrived, whatever happens downstream.
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
    int received = 0;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        gst_structure_foreach(
            gst_promise_get_reply(promise),
            [](GQuark, const GValue* value, gpointer data) -> gboolean {
                if (!GST_VALUE_HOLDS_STRUCTURE(value)) return TRUE;
                const GstStructure* stats = gst_value_get_structure(value);
                GstWebRTCStatsType type;
                if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr) ||
                    type != GST_WEBRTC_STATS_INBOUND_RTP)
                    return TRUE;
                const GValue* count = gst_structure_get_value(stats, "packets-received");
                if (count && G_VALUE_HOLDS_UINT64(count)) *static_cast<int*>(data) += int(g_value_get_uint64(count));
                return TRUE;
            },
            &received);
    }
    gst_promise_unref(promise);
    return received;
}

// Parses the offer, sets it as the remote description, creates and sets an answer, waits up to 5 s
// for ICE gathering, then returns the local description's text. Returns nullopt on an unparsable
// offer, no answer or no local description; on a gathering timeout it still answers with what it
// has.
std::optional<std::string> LoopbackAnswerer::answer(const std::string& offerSdp) {
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(offerSdp.c_str(), &sdp) != GST_SDP_OK) return std::nullopt;
    GstWebRTCSessionDescription* offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-remote-description", offer, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(offer);

    promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "create-answer", nullptr, promise);
    gst_promise_wait(promise);
    GstWebRTCSessionDescription* answer = nullptr;
    if (const GstStructure* reply = gst_promise_get_reply(promise))
        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(promise);
    if (!answer) return std::nullopt;
    promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-local-description", answer, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(answer);

    {
        std::unique_lock lock(state_->mutex);
        // The predicate covers gathering that finished before the wait began, as well as spurious
        // wakes.
        state_->changed.wait_for(lock, std::chrono::seconds(5), [this] { return state_->gathered; });
    }
    GstWebRTCSessionDescription* local = nullptr;
    // Read back after gathering rather than reusing the answer created above, so the text is the
    // description as it stands now.
    g_object_get(webrtc_, "local-description", &local, nullptr);
    if (!local) return std::nullopt;
    gchar* text = gst_sdp_message_as_text(local->sdp);
    std::string result = text;
    g_free(text);
    gst_webrtc_session_description_free(local);
    return result;
}

// Loudest peak of one channel among blocks arriving at or after from, in dB: 1.0 gives 0 dB and
// 0.5 about −6 dB; with no blocks the 1e-9 floor gives −180 dB.
double peakDb(const std::vector<ReceivedAudio>& audio, std::chrono::steady_clock::time_point from, bool left) {
    double peak = 0;
    for (const auto& block : audio)
        if (block.at >= from) peak = std::max(peak, left ? block.peakLeft : block.peakRight);
    return 20 * std::log10(std::max(peak, 1e-9));
}

// Returns the arrival time of the first block in the final unbroken run of silent blocks; any loud
// block restarts the run, so the result is nullopt when the last block is loud or no block arrived
// after from.
std::optional<std::chrono::steady_clock::time_point> silentSince(const std::vector<ReceivedAudio>& audio,
                                                                 std::chrono::steady_clock::time_point from,
                                                                 double silentDb) {
    // Converts dB to linear amplitude: −60 dB gives 0.001, and a block counts as silent only when
    // both channels peak below it.
    const double floor = std::pow(10.0, silentDb / 20);
    std::optional<std::chrono::steady_clock::time_point> since;
    for (const auto& block : audio) {
        if (block.at < from) continue;
        const bool silent = block.peakLeft < floor && block.peakRight < floor;
        if (!silent) since.reset();
        else if (!since) since = block.at;
    }
    return since;
}

}  // namespace testsupport
