#include "engine/facilities/audio_mix.h"
#include "engine/platform_exception.h"
#include "plugins/gst_common/audio_sources.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/webrtc_gst/gst_webrtc_stack.h"
#include "plugins/webrtc_gst/peer_connection.h"
#include "tests/plugins/loopback_answerer.h"
#include "tests/support/async.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

gstmedia::MediaConfig standInConfig() {
    gstmedia::MediaConfig config;
    // volume=0.5 sets the peak that CaptureReportsLevelsUntilStopped expects, give or take 0.05.
    config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    config.audioSink = QStringLiteral("fakesink sync=true");
    config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    return config;
}

// Builds {sdpSemantics: "unified-plan", iceServers: [{urls: [url]}]}, holding exactly one server
// with one url.
Value configurationWithStun(const std::string& url) {
    return Value(ValueMap{{Value("sdpSemantics"), Value("unified-plan")},
                          {Value("iceServers"), Value(ValueList{Value(ValueMap{
                                                    {Value("urls"), Value(ValueList{Value(url)})}})})}});
}

// Audio with echo cancellation off and no video; every getUserMedia call here that is meant to
// succeed uses it.
Value audioConstraints() {
    return Value(ValueMap{{Value("audio"), Value(ValueMap{{Value("echoCancellation"), Value(false)}})},
                          {Value("video"), Value(false)}});
}

QStringList candidateAddresses(const QString& sdp) {
    static const QRegularExpression candidate(QStringLiteral("a=candidate:\\S+ \\d+ \\S+ \\d+ (\\S+) "));
    QStringList addresses;
    for (auto it = candidate.globalMatch(sdp); it.hasNext();) addresses.append(it.next().captured(1));
    return addresses;
}

TEST(WebRtcStack, StunUrlsBecomeWhatWebrtcbinUnderstands) {
    EXPECT_EQ(gstmedia::stunServerOf(configurationWithStun("stun:stun.example.org:19302")),
              "stun://stun.example.org:19302");
    EXPECT_EQ(gstmedia::stunServerOf(configurationWithStun("stun://h:1")), "stun://h:1");
    EXPECT_EQ(gstmedia::stunServerOf(configurationWithStun("turn:h:1")), "");
    EXPECT_EQ(gstmedia::stunServerOf(Value(ValueMap{})), "");
}

// The address list is split on commas, and a bitrate that is not a number or falls outside the
// accepted range (here 0 and 900000) falls back to 128000.
TEST(WebRtcStack, StandInsAndSettingsComeFromTheEnvironment) {
    qputenv("VELTRANE_MIC_PIPELINE", "audiotestsrc is-live=true");
    qputenv("VELTRANE_OPUS_BITRATE", "96000");
    qputenv("VELTRANE_ICE_LOCAL_ADDRESSES", "127.0.0.1,::1");
    auto config = gstmedia::MediaConfig::fromEnvironment();
    EXPECT_EQ(config.micPipeline, "audiotestsrc is-live=true");
    EXPECT_EQ(config.opusBitrate, 96000);
    EXPECT_EQ(config.iceLocalAddresses, (QStringList{"127.0.0.1", "::1"}));
    for (const char* unusable : {"lots", "0", "900000"}) {
        qputenv("VELTRANE_OPUS_BITRATE", unusable);
        EXPECT_EQ(gstmedia::MediaConfig::fromEnvironment().opusBitrate, 128000) << unusable;
    }
    // Unsetting keeps these values out of later tests in the same process, and it lets the test
    // check that with nothing set the pipeline, sink and address list stay empty.
    for (const char* name : {"VELTRANE_MIC_PIPELINE", "VELTRANE_OPUS_BITRATE", "VELTRANE_ICE_LOCAL_ADDRESSES"})
        qunsetenv(name);
    config = gstmedia::MediaConfig::fromEnvironment();
    EXPECT_TRUE(config.micPipeline.isEmpty());
    EXPECT_TRUE(config.audioSink.isEmpty());
    EXPECT_TRUE(config.iceLocalAddresses.isEmpty());
}

TEST(WebRtcStack, CaptureReportsLevelsUntilStopped) {
    gstmedia::GstWebRtcStack stack(standInConfig());
    auto stream = testsupport::await(stack.getUserMedia(audioConstraints()));
    auto tracks = stream->getTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->kind(), "audio");
    double loudest = 0;
    int reports = 0;
    // loudest keeps the highest peak reported and reports counts the calls.
    tracks[0]->setLevelListener([&](double peak) {
        loudest = std::max(loudest, peak);
        ++reports;
    });
    // Waiting for three reports gives the sine time to reach its peak before the peak is compared
    // with the 0.5 volume.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports >= 3; }));
    EXPECT_NEAR(loudest, 0.5, 0.05);
    testsupport::await(tracks[0]->stop());
    const int afterStop = reports;
    // A predicate that never holds turns waitUntil into a 200 ms pause that still runs the event
    // loop, so any late level report would be delivered and counted.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(reports, afterStop);
}

// Arming a microphone starts the process's DTLS certificate; stacks let go
// at once, the first while the key is still being made, and the process
// exiting right after, end cleanly (run repeatedly: each run is a new process).
// Real inputs hand over 40 ms periods, also when an auto-detecting source
// (a bin) finds its device only once it starts.
TEST(WebRtcStack, RealInputsHandOverFortyMillisecondPeriods) {
    // latency-time is in microseconds, so 40000 is the 40 ms period.
    const auto period = [](GstElement* source) {
        gint64 us = 0;
        g_object_get(source, "latency-time", &us, nullptr);
        return us;
    };
    GstElement* device = gstmedia::makeElement("pulsesrc");
    gstmedia::useCapturePeriod(device);
    EXPECT_EQ(period(device), 40000);
    gst_object_unref(gst_object_ref_sink(device));

    GstElement* detecting = gst_bin_new(nullptr);
    // The period is set on the bin before the source is added, so the check on found shows that
    // the setting reaches a child added afterwards.
    gstmedia::useCapturePeriod(detecting);
    GstElement* found = gstmedia::makeElement("pulsesrc");
    gst_bin_add(GST_BIN(detecting), found);
    EXPECT_EQ(period(found), 40000);
    gst_object_unref(gst_object_ref_sink(detecting));
}

TEST(WebRtcStack, StacksLetGoWhileTheCertificateIsMadeEndCleanly) {
    // Five cycles in one process each arm the microphone, open and close a connection, then drop
    // stream and stack at once.
    for (int cycle = 0; cycle < 5; ++cycle) {
        auto stack = std::make_unique<gstmedia::GstWebRtcStack>(standInConfig());
        auto stream = testsupport::await(stack->getUserMedia(audioConstraints()));
        ASSERT_EQ(stream->getTracks().size(), 1u);
        auto connection = testsupport::await(stack->createPeerConnection(Value(ValueMap{})));
        testsupport::await(connection->close());
        // The stream is released before the stack that produced it.
        stream.reset();
        stack.reset();
    }
}

// A plug-in that is not installed is named, never a null element used later.
TEST(WebRtcStack, AMissingElementIsNamedInItsError) {
    try {
        gstmedia::makeElement("veltranenosuchelement");
        // Reached only if makeElement returned instead of throwing.
        ADD_FAILURE() << "made an element that does not exist";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code(), "unavailable");
        EXPECT_EQ(e.message(), "GStreamer element missing: veltranenosuchelement");
    }
}

TEST(WebRtcStack, CaptureFailuresArePlatformErrors) {
    auto config = standInConfig();
    // An unusable capture pipeline has to come back as a PlatformException from getUserMedia, not
    // as a stream.
    config.micPipeline = QStringLiteral("no-such-element");
    gstmedia::GstWebRtcStack stack(config);
    EXPECT_THROW(testsupport::await(stack.getUserMedia(audioConstraints())), engine::PlatformException);
    gstmedia::GstWebRtcStack real(gstmedia::MediaConfig{});
    EXPECT_THROW(testsupport::await(real.getUserMedia(Value(ValueMap{{Value("audio"), Value(false)}}))),
                 engine::PlatformException);
}

struct Publication : ::testing::Test {
    gstmedia::GstWebRtcStack stack{standInConfig()};
    std::shared_ptr<engine::MediaStream> stream;
    std::shared_ptr<engine::PeerConnection> connection;

    void SetUp() override {
        stream = testsupport::await(stack.getUserMedia(audioConstraints()));
        // The mix takes the captured track as its microphone, and what gets published is the mix's
        // programme track, not the raw capture.
        stack.audioMix()->setMicTrack(stream->getTracks()[0]);
        connection = testsupport::await(stack.createPeerConnection(configurationWithStun("stun:127.0.0.1:19302")));
        testsupport::await(connection->addTrack(stack.audioMix()->programme(), nullptr));
    }
    void TearDown() override {
        // The connection is closed before the track is stopped, so it ends while its source is
        // still running.
        testsupport::await(connection->close());
        testsupport::await(stream->getTracks()[0]->stop());
    }

    // Local description after gathering, candidates included.
    QString gatheredOffer() {
        auto offer = testsupport::await(connection->createOffer(Value()));
        testsupport::await(connection->setLocalDescription(offer));
        bool complete = false;
        // The handler is installed after setLocalDescription, so gathering may already be
        // complete; that is why the wait also polls iceGatheringState.
        connection->onIceGatheringStateChange(
            [&](engine::IceGatheringState state) { complete = state == engine::IceGatheringState::Complete; });
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return complete || connection->iceGatheringState() == engine::IceGatheringState::Complete;
        }));
        auto local = testsupport::await(connection->getLocalDescription());
        EXPECT_TRUE(local.has_value());
        // An empty string lets the calling test carry on after the EXPECT above has recorded the
        // failure.
        return local ? local->sdp : QString();
    }
};

TEST_F(Publication, OfferIsSendOnlyStereoOpusWithLoopbackCandidatesOnly) {
    const QString sdp = gatheredOffer();
    // Matching payload 96 without regard to case accepts both OPUS and opus.
    EXPECT_TRUE(sdp.contains(QRegularExpression(QStringLiteral("a=rtpmap:96 OPUS/48000/2"),
                                                QRegularExpression::CaseInsensitiveOption)))
        << sdp.toStdString();
    EXPECT_TRUE(sdp.contains(QStringLiteral("a=sendonly")));
    EXPECT_FALSE(sdp.contains(QStringLiteral("m=video")));
    const auto addresses = candidateAddresses(sdp);
    // At least one candidate is required, so the loop below cannot pass on an offer that has none.
    ASSERT_FALSE(addresses.isEmpty()) << sdp.toStdString();
    for (const auto& address : addresses) EXPECT_EQ(address, "127.0.0.1");
}

TEST_F(Publication, ConnectsOnlyWhenMediaFlowsAndReportsAFarEndGoneQuietAsLost) {
    std::vector<engine::PeerConnectionState> states;
    // Every state change is recorded so the test can count how often Connected was entered.
    connection->onConnectionStateChange([&](engine::PeerConnectionState state) { states.push_back(state); });
    auto answerer = std::make_unique<testsupport::LoopbackAnswerer>();
    const auto answer = answerer->answer(gatheredOffer().toStdString());
    ASSERT_TRUE(answer);
    testsupport::await(connection->setRemoteDescription({QStringLiteral("answer"), QString::fromStdString(*answer)}));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return connection->connectionState() == engine::PeerConnectionState::Connected; }));
    // Connected alone is not enough; more than 10 packets at the answerer shows that media
    // actually flows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answerer->packets() > 10; }));
    EXPECT_EQ(states.back(), engine::PeerConnectionState::Connected);
    // Exactly one Connected entry means the state never dropped and came back.
    EXPECT_EQ(std::count(states.begin(), states.end(), engine::PeerConnectionState::Connected), 1);

    // Its reports come at RTP's regular interval, the early second one
    // included: half a minute of them, and no gap reads as a loss.
    testsupport::waitUntil([&] { return states.back() != engine::PeerConnectionState::Connected; }, 30s);
    // The wait above ends early only if the state leaves Connected; otherwise it runs for 30 s,
    // and at least four receiver reports must have arrived by then.
    EXPECT_GE(answerer->reports(), 4);
    EXPECT_EQ(states.back(), engine::PeerConnectionState::Connected);
    EXPECT_EQ(std::count(states.begin(), states.end(), engine::PeerConnectionState::Connected), 1);

    // The far end vanishes: within 10 s of its last report the connection is lost.
    answerer.reset();
    // Timing starts once the answerer is destroyed and its reports stop.
    const auto gone = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return connection->connectionState() == engine::PeerConnectionState::Failed; }, 15s));
    // 15 s is only the wait's limit; the 10 s bound is the behaviour under test.
    EXPECT_LT(std::chrono::steady_clock::now() - gone, 10s);
}

// A callback that replaces itself while it runs must not be destroyed under its own feet.
TEST_F(Publication, ACallbackMayReplaceItselfWhileItRuns) {
    // The callback holds a copy of token, so after the reset below that copy is the only owner,
    // and alive expires as soon as the callback object is destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    bool survived = false;
    connection->onIceGatheringStateChange([this, token, alive, &survived](engine::IceGatheringState) {
        // The handler clears itself, and survived then records whether its captured token still
        // exists.
        connection->onIceGatheringStateChange({});
        survived = !alive.expired();
    });
    token.reset();
    auto offer = testsupport::await(connection->createOffer(Value()));
    testsupport::await(connection->setLocalDescription(offer));
    EXPECT_TRUE(testsupport::waitUntil([&] { return survived; }));
}

TEST_F(Publication, RemoteDescriptionThatIsNotSdpFails) {
    // The offer is applied first, so the bad answer arrives in the have-local-offer state and
    // fails only on its content.
    gatheredOffer();
    EXPECT_THROW(testsupport::await(connection->setRemoteDescription({QStringLiteral("answer"), QStringLiteral("junk")})),
                 engine::PlatformException);
}

TEST_F(Publication, NothingIsCalledBackAfterClose) {
    int calls = 0;
    connection->onIceGatheringStateChange([&](engine::IceGatheringState) { ++calls; });
    auto offer = testsupport::await(connection->createOffer(Value()));
    testsupport::await(connection->setLocalDescription(offer));
    testsupport::await(connection->close());
    const int atClose = calls;
    // 300 ms of event processing gives any queued gathering events time to arrive.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(calls, atClose);
    // A closed connection refuses new offers.
    EXPECT_THROW(testsupport::await(connection->createOffer(Value())), engine::PlatformException);
}

}  // namespace
