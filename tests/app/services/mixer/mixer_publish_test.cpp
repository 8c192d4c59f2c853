#include "app/services/mixer/opus_sdp.h"
#include "engine/platform_exception.h"
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/app/services/mixer/whip_endpoint.h"
#include "tests/plugins/audio_files.h"

#include <QCoroTimer>
#include <QDir>
#include <cmath>
#include <filesystem>

using namespace std::chrono_literals;
using testsupport::WhipEndpoint;

namespace {

struct PublishFixture : testsupport::MixerFixture {
    WhipEndpoint endpoint;
    QString whipUrl() const { return QString::fromStdString(endpoint.url()); }
    // Lets the event loop run while media flows.
    static void let(std::chrono::milliseconds time) {
        testsupport::waitUntil([] { return false; }, time);
    }
    // Peak in dBFS of what the far end's `session` decoded during a second from now.
    double receivedPeak(std::size_t session = 0, bool left = true) {
        let(300ms);  // what was on its way before now has arrived
        const auto from = std::chrono::steady_clock::now();
        let(1000ms);
        return testsupport::peakDb(endpoint.audio(session), from, left);
    }
    // Live, and the far end has reported: from now on its silence counts.
    void goLiveAndHearBack() {
        testsupport::await(mixer->goLive(whipUrl()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return endpoint.reports(0) > 0 && endpoint.packets(0) > 10; }));
    }
    std::optional<Json> failedPublish() const {
        for (const auto& m : ofType("publish"))
            if (m["state"] == "failed") return m;
        return std::nullopt;
    }
};

// A WebRTC stack whose capture of one input fails, as an unplugged one would.
struct UnpluggedInputStack : engine::WebRtcStack {
    std::shared_ptr<engine::WebRtcStack> real;
    explicit UnpluggedInputStack(std::shared_ptr<engine::WebRtcStack> stack) : real(std::move(stack)) {}
    QCoro::Task<> initialize() override { return real->initialize(); }
    QCoro::Task<std::shared_ptr<engine::MediaStream>> getUserMedia(engine::Value constraints) override {
        const engine::Value* device = constraints.find("audio")->find("deviceId");
        if (device && *device == engine::Value("unplugged"))
            throw engine::PlatformException("deviceNotFound", "That microphone is not connected.");
        return real->getUserMedia(constraints);
    }
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> enumerateDevices() override { return real->enumerateDevices(); }
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> audioOutputs() override { return real->audioOutputs(); }
    QCoro::Task<std::shared_ptr<engine::PeerConnection>> createPeerConnection(engine::Value c) override {
        return real->createPeerConnection(c);
    }
    std::shared_ptr<engine::AudioMix> audioMix() override { return real->audioMix(); }
};

TEST_F(PublishFixture, GoLivePostsTheOfferPublishesAudioAndStopDeletesTheSession) {
    testsupport::await(mixer->goLive(whipUrl()));
    EXPECT_EQ(mixer->publishState(), "connected");
    EXPECT_EQ(publishStates(), (std::vector<std::string>{"idle", "connecting", "connected"}));

    const auto posts = endpoint.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].contentType, "application/sdp");
    EXPECT_EQ(posts[0].accept, "application/sdp");
    EXPECT_EQ(posts[0].authorization, "");
    EXPECT_NE(posts[0].body.find("a=fmtp:96 " + kStudioOpusParameters.toStdString()), std::string::npos);
    EXPECT_NE(posts[0].body.find(" 127.0.0.1 "), std::string::npos);  // the gathered candidate
    EXPECT_EQ(mixer->whipResourceUrl(), QString::fromStdString(endpoint.url("/whip/sessions/1")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return endpoint.packets(0) > 10; }));

    // Playing while live says where the playlist is heard.
    const QString file = dir.filePath("hymn.wav");
    ASSERT_TRUE(testsupport::writeToneFile(file, 5));
    testsupport::await(mixer->queueTrack(3, std::nullopt, "asset-3", std::nullopt, "Hymn", file));
    testsupport::await(mixer->play("asset-3"));
    EXPECT_EQ(ofType("status").back()["message"],
              "Playing “Hymn” in Studio. Listeners hear the microphone on Windows.");

    testsupport::await(mixer->stopPublish());
    EXPECT_EQ(endpoint.deletes(), (std::vector<std::string>{"/whip/sessions/1"}));
    EXPECT_EQ(mixer->publishState(), "idle");
    EXPECT_FALSE(mixer->whipResourceUrl());
    EXPECT_TRUE(mixer->hasMicStream());  // the microphone stays armed
}

TEST_F(PublishFixture, NoLocationLeavesNothingToDelete) {
    endpoint.setMode(WhipEndpoint::Mode::AnswerWithoutLocation);
    testsupport::await(mixer->goLive(whipUrl()));
    EXPECT_FALSE(mixer->whipResourceUrl());
    testsupport::await(mixer->stopPublish());
    EXPECT_TRUE(endpoint.deletes().empty());
}

TEST_F(PublishFixture, RefusalFailsWithTheStatusAndLeavesPublishingIdle) {
    endpoint.refuseWith(403);
    EXPECT_EQ(failureOf(mixer->goLive(whipUrl())), "Exception: WHIP failed (403)");
    EXPECT_EQ(mixer->publishState(), "idle");
    EXPECT_EQ(failureOf(mixer->goLive(QStringLiteral("http://127.0.0.1:1/whip"))).left(11), "Exception: ");
}

TEST_F(PublishFixture, SecondGoLiveTearsTheFirstDown) {
    testsupport::await(mixer->goLive(whipUrl()));
    testsupport::await(mixer->goLive(whipUrl()));
    EXPECT_EQ(endpoint.deletes(), (std::vector<std::string>{"/whip/sessions/1"}));
    EXPECT_EQ(mixer->whipResourceUrl(), QString::fromStdString(endpoint.url("/whip/sessions/2")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return endpoint.packets(1) > 10; }));
    const int firstAfterStop = endpoint.packets(0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return endpoint.packets(1) > 30; }));
    EXPECT_LE(endpoint.packets(0), firstAfterStop + 2);  // a packet may still be in flight
}

TEST_F(PublishFixture, InputSwitchWhileLiveKeepsPublishingAndAFailedOneKeepsTheOldInput) {
    mixer = std::make_shared<WindowsStudioMixer>(
        [this](const Json& m) { messages.push_back(m); },
        dependencies(std::make_shared<UnpluggedInputStack>(std::make_shared<gstmedia::GstWebRtcStack>(standIns()))));
    testsupport::await(mixer->goLive(whipUrl()));
    testsupport::await(mixer->setInputDevice(QStringLiteral("usb-interface")));
    EXPECT_EQ(mixer->selectedInputId(), QStringLiteral("usb-interface"));
    EXPECT_NEAR(receivedPeak(), -6, 1);  // the new input is heard

    EXPECT_EQ(failureOf(mixer->setInputDevice(QStringLiteral("unplugged"))),
              "PlatformException(deviceNotFound, That microphone is not connected., null, null)");
    EXPECT_EQ(mixer->selectedInputId(), QStringLiteral("usb-interface"));
    EXPECT_TRUE(mixer->hasMicStream());
    EXPECT_NEAR(receivedPeak(), -6, 1);  // and still heard
    EXPECT_EQ(endpoint.posts().size(), 1u);  // no renegotiation
}

// What listeners hear is the microphone through its strip, then Master and
// the layout: measured on what the far end decodes.
TEST_F(PublishFixture, TheMicStripMasterAndLayoutShapeWhatListenersHear) {
    // A microphone heard on the left only, so that the layout shows.
    auto config = standIns();
    config.micPipeline = QStringLiteral(
        "audiotestsrc is-live=true wave=sine freq=440 volume=0.5 ! audio/x-raw,channels=1 ! audiopanorama panorama=-1");
    mixer = std::make_shared<WindowsStudioMixer>([this](const Json& m) { messages.push_back(m); },
                                                 dependencies(std::make_shared<gstmedia::GstWebRtcStack>(config)));
    testsupport::await(mixer->goLive(whipUrl()));
    const double full = receivedPeak();
    EXPECT_NEAR(full, -6, 1);
    EXPECT_LT(receivedPeak(0, false), -50);  // stereo: the right side stays quiet

    mixer->setGains(std::nullopt, std::nullopt, std::pow(10.0, -6.0 / 20));
    EXPECT_NEAR(receivedPeak() - full, -6, 0.5);
    mixer->setGains(0.5, std::nullopt, 1.0);  // Master at half
    EXPECT_NEAR(receivedPeak() - full, 20 * std::log10(0.5), 0.5);
    mixer->setGains(1.0, std::nullopt);

    mixer->setMono(true);
    let(300ms);
    const auto from = std::chrono::steady_clock::now();
    let(1000ms);
    double difference = 0;
    for (const auto& block : endpoint.audio(0))
        if (block.at >= from) difference = std::max(difference, block.largestSideDifference);
    // Identical up to the codec: Opus may leave a side difference near 40 dB
    // below the signal (seen: 0.0025); the stereo source differed by 0.5.
    EXPECT_LT(difference, 1e-2);
    EXPECT_NEAR(receivedPeak(0, false), full - 6, 1);  // both sides carry half the sum

    mixer->setMutes(std::nullopt, true);
    EXPECT_LT(receivedPeak(), -60);
    mixer->setMutes(std::nullopt, false);
    EXPECT_GT(receivedPeak(), -20);

    // "No Input" silences listeners at once, not when the capture has wound down.
    const auto dropped = std::chrono::steady_clock::now();
    testsupport::await(mixer->setInputDevice(QStringLiteral("none")));
    let(1000ms);
    const auto silent = testsupport::silentSince(endpoint.audio(0), dropped);
    ASSERT_TRUE(silent);
    EXPECT_LT(*silent - dropped, 100ms);
    EXPECT_EQ(mixer->publishState(), "connected");
}

TEST_F(PublishFixture, ThePlaylistReachesListenersOnlyWhenSent) {
    testsupport::await(mixer->goLive(whipUrl()));
    mixer->setMutes(std::nullopt, true);  // only the playlist may sound
    const QString file = dir.filePath("hymn.wav");
    ASSERT_TRUE(testsupport::writeToneFile(file, 60));
    testsupport::await(mixer->queueTrack(3, std::nullopt, "asset-3", std::nullopt, "Hymn", file));
    testsupport::await(mixer->play("asset-3"));
    EXPECT_LT(receivedPeak(), -60);
    EXPECT_EQ(ofType("status").back()["message"],
              "Playing “Hymn” in Studio. Listeners hear the microphone on Windows.");

    mixer->setPlaylistToListeners(true);
    EXPECT_GT(receivedPeak(), -20);
    mixer->setMutes(true);  // the playlist's M pad
    EXPECT_LT(receivedPeak(), -60);
}

// The far end goes quiet while live: within 10 s of its last report the
// studio publishes again on the same address, the lost session is ended, and
// listeners hear the same mix as before.
TEST_F(PublishFixture, ALostPublicationIsPublishedAgainWithTheSameMix) {
    mixer->setMutes(std::nullopt, true);  // the microphone's M pad
    goLiveAndHearBack();
    const auto dropped = std::chrono::steady_clock::now();
    endpoint.dropSessions();
    ASSERT_TRUE(testsupport::waitUntil([&] { return publishStates().back() == "reconnecting"; }, 15s));
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 10s);
    EXPECT_EQ(ofType("publish").back()["attempt"], 1);
    EXPECT_EQ(mixer->publishState(), "reconnecting");
    ASSERT_TRUE(testsupport::waitUntil([&] { return mixer->publishState() == "connected"; }, 15s));
    EXPECT_EQ(publishStates(), (std::vector<std::string>{"idle", "connecting", "connected", "reconnecting", "connected"}));
    EXPECT_EQ(endpoint.posts().size(), 2u);
    EXPECT_TRUE(testsupport::waitUntil([&] { return endpoint.deletes() == std::vector<std::string>{"/whip/sessions/1"}; }));
    EXPECT_EQ(mixer->whipResourceUrl(), QString::fromStdString(endpoint.url("/whip/sessions/2")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return endpoint.packets(1) > 10; }));
    EXPECT_LT(receivedPeak(1), -60);  // still muted
    mixer->setMutes(std::nullopt, false);
    EXPECT_GT(receivedPeak(1), -20);
}

// Attempts that fail back off: 1, 2, 4, 8, then 10 s between them, until
// the service takes the publication again.
TEST_F(PublishFixture, AttemptsBackOffUntilTheServiceTakesThePublicationAgain) {
    std::vector<std::chrono::milliseconds> waited;
    auto deps = dependencies();
    deps.delay = [&](std::chrono::milliseconds time) -> QCoro::Task<> {
        waited.push_back(time);
        co_await QCoro::sleepFor(1ms);
    };
    mixer = std::make_shared<WindowsStudioMixer>([this](const Json& m) { messages.push_back(m); }, deps);
    goLiveAndHearBack();
    endpoint.refuseWith(503);
    endpoint.dropSessions();
    auto attempts = [&] {
        int count = 0;
        for (const auto& m : ofType("publish")) count += m["state"] == "reconnecting";
        return count;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return attempts() == 7; }, 40s));
    endpoint.setMode(WhipEndpoint::Mode::Answer);
    ASSERT_TRUE(testsupport::waitUntil([&] { return mixer->publishState() == "connected"; }, 30s));
    EXPECT_EQ(ofType("publish").back()["state"], "connected");
    // The waits, in slices that look at the network between them.
    auto total = 0ms;
    for (const auto& slice : waited) total += slice;
    EXPECT_EQ(total, 1s + 2s + 4s + 8s + 10s + 10s + (attempts() > 7 ? 10s : 0s));
    EXPECT_TRUE(std::all_of(waited.begin(), waited.end(), [](auto slice) { return slice <= 500ms; }));
}

// The service says the event is no longer live: the retries end with its sentence.
TEST_F(PublishFixture, AnEventNoLongerLiveEndsTheRetriesWithTheServicesSentence) {
    goLiveAndHearBack();
    endpoint.refuseWith(409, R"({"message":"That event is not live. Go live first."})");
    endpoint.dropSessions();
    ASSERT_TRUE(testsupport::waitUntil([&] { return failedPublish().has_value(); }, 20s));
    EXPECT_EQ((*failedPublish())["message"], "That event is not live. Go live first.");
    EXPECT_EQ(mixer->publishState(), "idle");
    EXPECT_EQ(endpoint.posts().size(), 2u);
    let(1500ms);
    EXPECT_EQ(endpoint.posts().size(), 2u);  // nothing more is tried
}

// Pause or End while the studio is publishing again: it stops at once.
TEST_F(PublishFixture, AStopWhileRecoveringEndsItAtOnce) {
    goLiveAndHearBack();
    endpoint.refuseWith(503);
    endpoint.dropSessions();
    ASSERT_TRUE(testsupport::waitUntil([&] { return endpoint.posts().size() == 2; }, 20s));
    testsupport::await(mixer->stopPublish());
    EXPECT_EQ(mixer->publishState(), "idle");
    EXPECT_EQ(publishStates().back(), "idle");
    let(2500ms);  // past the first retry's wait
    EXPECT_EQ(endpoint.posts().size(), 2u);
    EXPECT_EQ(publishStates().back(), "idle");
}

// An input that fails while live is disarmed and named; the publication goes
// on, silent, so that the operator can choose another input without going
// live again.
TEST_F(PublishFixture, AMicrophoneThatFailsWhileLiveIsDisarmedWithASentence) {
    auto config = standIns();
    config.micPipeline =
        QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5 ! identity error-after=150");
    mixer = std::make_shared<WindowsStudioMixer>([this](const Json& m) { messages.push_back(m); },
                                                 dependencies(std::make_shared<gstmedia::GstWebRtcStack>(config)));
    testsupport::await(mixer->goLive(whipUrl()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ofType("error").empty(); }, 8s));
    const std::string sentence = ofType("error").back()["message"];
    EXPECT_EQ(sentence.rfind("The microphone stopped: ", 0), 0u) << sentence;
    EXPECT_NE(sentence.find(". Choose an input in SOURCE."), std::string::npos) << sentence;
    ASSERT_FALSE(ofType("mic").empty());
    EXPECT_EQ(ofType("mic").back()["armed"], false);
    EXPECT_FALSE(mixer->hasMicStream());
    EXPECT_LT(receivedPeak(), -60);
    EXPECT_EQ(mixer->publishState(), "connected");
}

TEST_F(PublishFixture, AnAnswerThatCannotBeReachedNeverReadsConnected) {
    endpoint.setMode(WhipEndpoint::Mode::Unreachable);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(mixer->goLive(whipUrl())),
              "Exception: The stream's server never received the audio — the connection could not be made. "
              "Check the network, then try again.");
    // The connection limit plus gathering, with room for a busy machine: it
    // gives up rather than waiting for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(publishStates(), (std::vector<std::string>{"idle", "connecting"}));
    EXPECT_EQ(mixer->publishState(), "idle");
}

// Threads and open files of this process.
std::pair<qsizetype, qsizetype> threadsAndFiles() {
    return {QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()};
}

// What each open file is, to name a leak when one is found.
std::string openFiles() {
    std::string files;
    std::error_code unreadable;  // a file closed while listing
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", unreadable))
        files += fd.path().filename().string() + " " + std::filesystem::read_symlink(fd, unreadable).string() + "; ";
    return files;
}

// Every publication's pipeline, agent and sockets go with it: a studio that
// goes live and stops many times over a long day does not grow.
TEST_F(PublishFixture, PublishAndStopCyclesLeaveThreadsAndFilesFlat) {
    auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            testsupport::await(mixer->goLive(whipUrl()));
            testsupport::await(mixer->stopPublish());
            endpoint.dropSessions();  // the far ends are this process's too
        }
        let(300ms);
        return threadsAndFiles();
    };
    // The first cycles start what lives for the whole process (GStreamer's
    // and libnice's shared threads, the worker pool).
    const auto start = cycles(2);
    const std::string filesAtStart = openFiles();
    constexpr int kHalf = 6;
    const auto middle = cycles(kHalf);
    const auto end = cycles(kHalf);
    // A shared pool may grow once, in one half; a leak of even one thread or
    // file a cycle grows in both.
    auto grewInBothHalves = [&](auto part) {
        return std::min(part(middle) - part(start), part(end) - part(middle)) > 2;
    };
    EXPECT_FALSE(grewInBothHalves([](const auto& counts) { return counts.first; }))
        << "threads " << start.first << ", " << middle.first << ", " << end.first;
    EXPECT_FALSE(grewInBothHalves([](const auto& counts) { return counts.second; }))
        << "files " << start.second << ", " << middle.second << ", " << end.second << "\nat start: " << filesAtStart
        << "\nat the end: " << openFiles();
    EXPECT_EQ(endpoint.deletes().size(), std::size_t(2 + 2 * kHalf));
}

TEST_F(PublishFixture, NoMicrophoneChosenMeansNoGoLive) {
    testsupport::await(mixer->setInputDevice(QStringLiteral("none")));
    EXPECT_EQ(failureOf(mixer->goLive(whipUrl())), "Exception: Arm a microphone in SOURCE before going live.");
    EXPECT_TRUE(endpoint.posts().empty());
}

}  // namespace
