#include "tests/devservice/service_fixture.h"

#include <agent.h>
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <thread>

namespace devservice::testing {
namespace {

using namespace std::chrono_literals;

// A WHIP publisher like the studio's: a live test tone sent as Opus from a
// webrtcbin offerer, ICE pinned to 127.0.0.1.
class TonePublisher {
  public:
    TonePublisher() {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(
            "audiotestsrc is-live=true wave=sine freq=440 volume=0.5 ! audioconvert ! "
            "audioresample ! opusenc ! "
            "rtpopuspay pt=111 ! application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! "
            "webrtcbin name=send bundle-policy=max-bundle",
            &error);
        if (error) ADD_FAILURE() << error->message;
        webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "send");
        GObject* ice = nullptr;
        g_object_get(webrtc_, "ice-agent", &ice, nullptr);
        NiceAgent* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        NiceAddress loopback;
        nice_address_init(&loopback);
        nice_address_set_from_string(&loopback, "127.0.0.1");
        nice_agent_add_local_address(agent, &loopback);
        g_object_unref(agent);
        g_object_unref(ice);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~TonePublisher() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(webrtc_);
        gst_object_unref(pipeline_);
    }

    std::string offer() {
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "create-offer", nullptr, promise);
        gst_promise_wait(promise);
        GstWebRTCSessionDescription* offer = nullptr;
        gst_structure_get(gst_promise_get_reply(promise), "offer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        gst_promise_unref(promise);
        g_signal_emit_by_name(webrtc_, "set-local-description", offer, nullptr);
        gst_webrtc_session_description_free(offer);
        // Non-trickle: the offer goes out with its candidates.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        while (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
        }
        GstWebRTCSessionDescription* local = nullptr;
        g_object_get(webrtc_, "local-description", &local, nullptr);
        gchar* text = gst_sdp_message_as_text(local->sdp);
        std::string sdp = text;
        g_free(text);
        gst_webrtc_session_description_free(local);
        return sdp;
    }

    void answer(const std::string& sdpText) {
        GstSDPMessage* sdp = nullptr;
        gst_sdp_message_new_from_text(sdpText.c_str(), &sdp);
        GstWebRTCSessionDescription* answer =
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "set-remote-description", answer, promise);
        gst_promise_wait(promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(answer);
    }

  private:
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};

class ServiceWhip : public ServiceTest {
  protected:
    void SetUp() override {
        creator = newCreator();
        auto live = postJson(stream() + "/go-live", Json::object(), creator.token);
        whipUrl = live.body["publish"]["whip_url"];
        whipPath = whipUrl.substr(origin().size());
    }
    std::string stream() const { return "/api/v1/streams/" + creator.streams[0]; }
    Reply postSdp(const std::string& path, const std::string& sdp,
                  const std::string& type = "application/sdp") {
        return toReply(
            client().Post(path, httplib::Headers{{"Accept", "application/sdp"}}, sdp, type));
    }

    Creator creator;
    std::string whipUrl;
    std::string whipPath;
};

TEST_F(ServiceWhip, PublishedToneArrivesAndShowsOnAir) {
    TonePublisher publisher;
    auto reply = postSdp(whipPath, publisher.offer());
    ASSERT_EQ(reply.status, 201) << reply.raw;
    EXPECT_EQ(reply.headers.find("Content-Type")->second, "application/sdp");
    const std::string location = reply.headers.find("Location")->second;
    ASSERT_EQ(location.rfind("/whip/sessions/", 0), 0u) << "a relative session address";
    EXPECT_NE(reply.raw.find("a=candidate"), std::string::npos)
        << "the answer carries its candidates";
    publisher.answer(reply.raw);

    Json status;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        status = get(location).body;
        if (status.value("packets_received", 0) > 20 && status["audio_level_db"].is_number()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(status.value("packets_received", 0), 20) << status.dump();
    ASSERT_TRUE(status["audio_level_db"].is_number()) << status.dump();
    EXPECT_GT(status["audio_level_db"].get<double>(), -20.0) << "a half-scale tone, not silence";
    EXPECT_EQ(status["ice_state"], "connected");
    EXPECT_EQ(get("/listen/" + creator.streams[0] + "/state").body["on_air"], true);

    EXPECT_EQ(del(location).status, 200);
    EXPECT_EQ(get(location).status, 404);
    EXPECT_EQ(del(location).status, 404);
    EXPECT_EQ(get("/listen/" + creator.streams[0] + "/state").body["on_air"], false);
}

TEST_F(ServiceWhip, BadOffersAndAddressesAreRefused) {
    const std::string audioOffer =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 0\r\nc=IN "
        "IP4 0.0.0.0\r\n"
        "a=rtpmap:0 PCMU/8000\r\na=sendonly\r\n";
    std::string wrongKey = whipPath;
    wrongKey.back() = wrongKey.back() == '0' ? '1' : '0';
    struct Case {
        std::string what;
        Reply reply;
        int status;
    };
    const Case cases[] = {
        {"not SDP", postSdp(whipPath, "hello"), 400},
        {"no Opus", postSdp(whipPath, audioOffer), 400},
        {"wrong content type", postSdp(whipPath, audioOffer, "application/json"), 415},
        {"wrong key", postSdp(wrongKey, audioOffer), 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.raw;
        EXPECT_FALSE(c.reply.body.value("message", "").empty()) << c.reply.raw;
    }
    postRaw(stream() + "/pause", "", "", creator.token);
    EXPECT_EQ(postSdp(whipPath, audioOffer).status, 409) << "a paused event takes no audio";
}

}  // namespace
}  // namespace devservice::testing
