#include "tests/plugins/loopback_answerer.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <condition_variable>
#include <mutex>

namespace testsupport {

struct LoopbackAnswerer::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool gathered = false;
};

LoopbackAnswerer::LoopbackAnswerer() : state_(std::make_shared<State>()) {
    gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new("answerer");
    webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    GstObject* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    gst_object_unref(ice);
    gst_bin_add(GST_BIN(pipeline_), webrtc_);

    g_signal_connect(webrtc_, "notify::ice-gathering-state",
                     G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, State* state) {
                         GstWebRTCICEGatheringState now;
                         g_object_get(webrtc, "ice-gathering-state", &now, nullptr);
                         std::lock_guard lock(state->mutex);
                         state->gathered = now == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
                         state->changed.notify_all();
                     }),
                     state_.get());
    // Received media leaves by a pad that may appear late; it is drained so it never backs up.
    g_signal_connect(webrtc_, "pad-added",
                     G_CALLBACK(+[](GstElement*, GstPad* pad, GstElement* pipeline) {
                         if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
                         GstElement* sink = gst_element_factory_make("fakesink", nullptr);
                         gst_bin_add(GST_BIN(pipeline), sink);
                         gst_element_sync_state_with_parent(sink);
                         GstPad* in = gst_element_get_static_pad(sink, "sink");
                         gst_pad_link(pad, in);
                         gst_object_unref(in);
                     }),
                     pipeline_);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

LoopbackAnswerer::~LoopbackAnswerer() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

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
                if (count && G_VALUE_HOLDS_UINT64(count))
                    *static_cast<int*>(data) += int(g_value_get_uint64(count));
                return TRUE;
            },
            &received);
    }
    gst_promise_unref(promise);
    return received;
}

std::optional<std::string> LoopbackAnswerer::answer(const std::string& offerSdp) {
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(offerSdp.c_str(), &sdp) != GST_SDP_OK) return std::nullopt;
    GstWebRTCSessionDescription* offer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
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
        state_->changed.wait_for(lock, std::chrono::seconds(5),
                                 [this] { return state_->gathered; });
    }
    GstWebRTCSessionDescription* local = nullptr;
    g_object_get(webrtc_, "local-description", &local, nullptr);
    if (!local) return std::nullopt;
    gchar* text = gst_sdp_message_as_text(local->sdp);
    std::string result = text;
    g_free(text);
    gst_webrtc_session_description_free(local);
    return result;
}

}  // namespace testsupport
