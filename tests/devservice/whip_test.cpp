/*
 * Exercises the service's WHIP ingest end to end. Each test first seeds a creator, goes live and
 * keeps the whip_url as a path relative to origin(). The tests publish a real tone and poll the
 * session until packets and an audio level arrive. Others send malformed offers, wrong content
 * types and a wrong key, and post to a paused event. They also cycle 105 sessions while counting
 * threads and descriptors, race an event's end against an offer, and list the process's sockets
 * during publishing to confirm that only loopback is bound.
 */
#include "tests/devservice/process_resources.h"
#include "tests/devservice/service_fixture.h"
#include "tests/devservice/tone_publisher.h"

#include <chrono>
#include <future>
#include <thread>

namespace devservice::testing {
namespace {

using namespace std::chrono_literals;

class ServiceWhip : public ServiceTest {
  protected:
    // Runs before each test, so every test has its own creator, event and WHIP address.
    void SetUp() override {
        creator = newCreator();
        auto live = postJson(stream() + "/go-live", Json::object(), creator.token);
        whipUrl = live.body["publish"]["whip_url"];
        // whip_url is absolute; cutting off origin() leaves the path the test client posts to.
        whipPath = whipUrl.substr(origin().size());
    }
    std::string stream() const { return "/api/v1/streams/" + creator.streams[0]; }
    static Reply postSdp(const std::string& path, const std::string& sdp,
                         const std::string& type = "application/sdp") {
        // No Authorization header is sent: the key in the path is the only credential these
        // requests carry.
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
    // rfind(prefix, 0) == 0 is a starts-with check: Location must be a path, not a full URL.
    ASSERT_EQ(location.rfind("/whip/sessions/", 0), 0u) << "a relative session address";
    EXPECT_NE(reply.raw.find("a=candidate"), std::string::npos)
        << "the answer carries its candidates";
    // The answer is SDP, not JSON, so the raw body is handed over.
    publisher.answer(reply.raw);

    Json status;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        status = get(location).body;
        // Stops early once more than 20 packets have arrived and a level is reported; otherwise it
        // polls every 100 ms for up to 20 seconds.
        if (status.value("packets_received", 0) > 20 && status["audio_level_db"].is_number()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(status.value("packets_received", 0), 20) << status.dump();
    ASSERT_TRUE(status["audio_level_db"].is_number()) << status.dump();
    // The publisher sends at volume 0.5, so a level above -20 dB shows real audio rather than
    // silence.
    EXPECT_GT(status["audio_level_db"].get<double>(), -20.0) << "a half-scale tone, not silence";
    EXPECT_EQ(status["ice_state"], "connected");
    EXPECT_EQ(get("/listen/" + creator.streams[0] + "/state").body["on_air"], true);

    // The first DELETE ends the session; afterwards both GET and a repeat DELETE find nothing.
    EXPECT_EQ(del(location).status, 200);
    EXPECT_EQ(get(location).status, 404);
    EXPECT_EQ(del(location).status, 404);
    EXPECT_EQ(get("/listen/" + creator.streams[0] + "/state").body["on_air"], false);
}

TEST_F(ServiceWhip, BadOffersAndAddressesAreRefused) {
    const std::string pcmu =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 0\r\nc=IN "
        "IP4 0.0.0.0\r\n"
        "a=rtpmap:0 PCMU/8000\r\na=sendonly\r\n";
    std::string wrongKey = whipPath;
    // Flips the last character between '0' and '1', so the path keeps its shape but no longer
    // matches the key.
    wrongKey.back() = wrongKey.back() == '0' ? '1' : '0';
    struct Case {
        std::string what;
        std::string path;
        std::string offer;
        std::string type;
        int status;
    };
    // Unusable offers expect 400, an unaccepted media type 415, and an unknown key 404.
    const Case cases[] = {
        {"empty", whipPath, "", "application/sdp", 400},
        {"not SDP", whipPath, "hello", "application/sdp", 400},
        {"no Opus", whipPath, pcmu, "application/sdp", 400},
        {"plain RTP, not WebRTC", whipPath, syntheticOffer("sendonly", "RTP/AVP"),
         "application/sdp", 400},
        {"audio switched off", whipPath, syntheticOffer("sendonly", "UDP/TLS/RTP/SAVPF", 0),
         "application/sdp", 400},
        {"only receives", whipPath, syntheticOffer("recvonly"), "application/sdp", 400},
        {"wrong content type", whipPath, syntheticOffer(), "application/json", 415},
        {"content type with a tail", whipPath, syntheticOffer(), "application/sdpX", 415},
        {"wrong key", wrongKey, syntheticOffer(), "application/sdp", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = postSdp(c.path, c.offer, c.type);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        // Every refusal must carry a JSON message, even though the request asked for
        // application/sdp.
        EXPECT_FALSE(reply.body.value("message", "").empty()) << reply.raw;
    }
    // Media types are case-insensitive and may carry parameters.
    for (const char* type : {"APPLICATION/SDP", "application/sdp; charset=utf-8"}) {
        SCOPED_TRACE(type);
        const Reply reply = postSdp(whipPath, syntheticOffer(), type);
        EXPECT_EQ(reply.status, 201) << reply.raw;
    }
    // After pausing through the creator's API, the same valid offer must now be refused.
    postRaw(stream() + "/pause", "", "", creator.token);
    EXPECT_EQ(postSdp(whipPath, syntheticOffer()).status, 409) << "a paused event takes no audio";
}

// Each session is a whole media stack; an ended one must give everything back.
TEST_F(ServiceWhip, EndedSessionsReturnTheirThreadsAndDescriptors) {
    // An ASSERT inside the lambda returns only from the lambda, so a failed cycle does not stop
    // the loop.
    auto cycle = [&] {
        const Reply reply = postSdp(whipPath, syntheticOffer());
        ASSERT_EQ(reply.status, 201) << reply.raw;
        ASSERT_EQ(del(reply.headers.find("Location")->second).status, 200);
    };
    for (int i = 0; i < 5; ++i) cycle();  // GStreamer's own lazily made threads
    // The baseline is taken after the five warm-up cycles, so one-time threads are not counted as
    // leaks.
    const ProcessResources before = ProcessResources::now();
    for (int i = 0; i < 100; ++i) cycle();
    const ProcessResources after = ProcessResources::settled(before);
    // The slack is 3 threads and 6 descriptors across 100 cycles, so a leak of even one per
    // session fails.
    EXPECT_LE(after.threads, before.threads + 3) << "threads before " << before.threads;
    EXPECT_LE(after.descriptors, before.descriptors + 6) << "fds before " << before.descriptors;
}

// An end that lands while the offer is being answered closes that session too.
TEST_F(ServiceWhip, EndingWhileConnectingLeavesNoSession) {
    // Delays from 0 to 150 ms place the end before, during and after the offer is answered.
    for (int delayMs : {0, 10, 30, 60, 100, 150}) {
        SCOPED_TRACE(delayMs);
        // Each round starts a new event, since the previous round ended its own.
        postJson(stream() + "/go-live", Json::object(), creator.token);
        const std::string path = get(stream() + "/publish", creator.token)
                                     .body.value("whip_url", "")
                                     .substr(origin().size());
        // launch::async runs the offer on its own thread, so the end can be sent while it is in
        // flight.
        auto offer =
            std::async(std::launch::async, [&] { return postSdp(path, syntheticOffer()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(postJson(stream() + "/end", Json::object(), creator.token).status, 200);
        const Reply reply = offer.get();
        // Either outcome is allowed: the offer won the race (201, but its session must already be
        // gone) or lost it (409).
        if (reply.status == 201)
            EXPECT_EQ(get(reply.headers.find("Location")->second).status, 404)
                << "the session outlived its event";
        else
            EXPECT_EQ(reply.status, 409) << reply.raw;
    }
}

// The service binds loopback only, and so does its media: no UPnP, no ICE on
// other interfaces, whatever a publication does.
TEST_F(ServiceWhip, NothingListensBeyondLoopbackWhilePublishing) {
    TonePublisher publisher;
    auto reply = postSdp(whipPath, publisher.offer());
    ASSERT_EQ(reply.status, 201) << reply.raw;
    publisher.answer(reply.raw);
    const std::string location = reply.headers.find("Location")->second;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polling continues until at least 10 packets arrive or 20 seconds pass, so the sockets are
    // listed while media flows.
    while (get(location).body.value("packets_received", 0) < 10 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_GE(get(location).body.value("packets_received", 0), 10);
    const auto sockets = ProcessResources::socketAddresses();
    // An empty list would let the loop below pass vacuously, so it fails here.
    ASSERT_FALSE(sockets.empty());
    for (const auto& address : sockets)
        EXPECT_TRUE(address.rfind("127.0.0.1:", 0) == 0) << "bound beyond loopback: " << address;
}

}  // namespace
}  // namespace devservice::testing
