#include "tests/devservice/tone_publisher.h"

#include <agent.h>
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace devservice::testing {

using namespace std::chrono_literals;

TonePublisher::TonePublisher() {
    gst_init(nullptr, nullptr);  // once per process; later calls do nothing
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(
        "audiotestsrc is-live=true wave=sine freq=440 volume=0.5 ! audioconvert ! "
        "audioresample ! opusenc ! "
        "rtpopuspay pt=111 ! application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! "
        "webrtcbin name=send bundle-policy=max-bundle",
        &error);
    if (!pipeline_) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        // A pipeline that cannot be built leaves no object behind, so throwing here needs no
        // cleanup.
        throw std::runtime_error("cannot build the tone publisher: " + message);
    }
    // gst_bin_get_by_name returns a new reference, which the destructor releases.
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "send");
    GObject* ice = nullptr;
    // The ICE object and its libnice agent each come back with a reference, and both are dropped
    // once the agent is configured.
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    NiceAgent* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    g_object_set(agent, "upnp", FALSE, "ice-tcp", FALSE, nullptr);
    NiceAddress loopback;
    nice_address_init(&loopback);
    nice_address_set_from_string(&loopback, "127.0.0.1");
    // Once a local address is added, libnice gathers candidates only on the addresses given, here
    // loopback alone.
    nice_agent_add_local_address(agent, &loopback);
    g_object_unref(agent);
    g_object_unref(ice);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

TonePublisher::~TonePublisher() {
    // Going to NULL state first stops streaming before the element references are dropped.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(webrtc_);
    gst_object_unref(pipeline_);
}

std::string TonePublisher::offer() {
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "create-offer", nullptr, promise);
    // Blocks until webrtcbin has answered create-offer, so the reply structure is ready to read.
    gst_promise_wait(promise);
    GstWebRTCSessionDescription* offer = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                      &offer, nullptr);
    gst_promise_unref(promise);
    // Passing no promise means this call does not wait; gathering begins from here and is polled
    // below.
    g_signal_emit_by_name(webrtc_, "set-local-description", offer, nullptr);
    gst_webrtc_session_description_free(offer);
    // Non-trickle: the offer goes out with its candidates.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    // The loop ends on COMPLETE or after five seconds; on timeout the SDP holds whatever
    // candidates were gathered by then.
    while (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
    }
    GstWebRTCSessionDescription* local = nullptr;
    // The local description read back here includes the gathered candidates, unlike the offer
    // created above.
    g_object_get(webrtc_, "local-description", &local, nullptr);
    gchar* text = gst_sdp_message_as_text(local->sdp);
    std::string sdp = text;
    g_free(text);
    gst_webrtc_session_description_free(local);
    return sdp;
}

void TonePublisher::answer(const std::string& sdpText) {
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new_from_text(sdpText.c_str(), &sdp);
    GstWebRTCSessionDescription* answer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    GstPromise* promise = gst_promise_new();
    // Waiting on the promise makes sure the remote description is applied before answer() returns.
    g_signal_emit_by_name(webrtc_, "set-remote-description", answer, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(answer);
}

// A port of 0 on the m-line marks the stream rejected in SDP, which the tests use for switched-off
// audio. The ICE credentials and fingerprint are fixed strings, and no candidate lines are
// written.
std::string syntheticOffer(const std::string& direction, const std::string& proto, int port) {
    return "v=0\r\n"
           "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
           "s=-\r\n"
           "t=0 0\r\n"
           "a=group:BUNDLE 0\r\n"
           "m=audio " +
           std::to_string(port) + " " + proto +
           " 111\r\n"
           "c=IN IP4 0.0.0.0\r\n"
           "a=ice-ufrag:Wq7b\r\n"
           "a=ice-pwd:k3Jx0Z8sLw9mQe2Rt5Yu1Ip4\r\n"
           "a=fingerprint:sha-256 "
           "4A:AD:B9:B1:3F:82:18:3B:54:02:12:DF:3E:5D:49:6B:19:E5:7C:AB:4A:AD:B9:B1:3F:82:18:3B:"
           "54:02:12:DF\r\n"
           "a=setup:actpass\r\n"
           "a=mid:0\r\n"
           "a=" +
           direction +
           "\r\n"
           "a=rtcp-mux\r\n"
           "a=rtpmap:111 opus/48000/2\r\n"
           "a=fmtp:111 minptime=10;useinbandfec=1\r\n";
}

}  // namespace devservice::testing
