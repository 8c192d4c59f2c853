#include "engine/platform_exception.h"
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/scripted_server.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

using DevicesFixture = testsupport::MixerFixture;

TEST_F(DevicesFixture, StartReportsReadinessAndBothDeviceLists) {
    testsupport::await(mixer->start());
    EXPECT_EQ(messages[0], Json::parse(R"({"type":"ready"})"));
    EXPECT_EQ(messages[1]["message"], "Windows mixer ready — enable microphone");
    const auto inputs = ofType("devices").at(0)["inputs"];
    EXPECT_EQ(inputs[0], Json::parse(R"({"deviceId":"default","label":"System default microphone"})"));
    EXPECT_EQ(inputs[1], Json::parse(R"({"deviceId":"none","label":"None"})"));
    EXPECT_EQ(ofType("devices").at(0)["selected"], nullptr);
    EXPECT_EQ(ofType("outputs").at(0)["outputs"][0], Json::parse(R"({"deviceId":"default","label":"System default"})"));
    EXPECT_EQ(ofType("outputs").at(0)["selected"], "default");

    testsupport::await(mixer->setOutputDevice("hdmi-out"));
    EXPECT_EQ(ofType("outputs").back(),
              Json::parse(R"({"type":"outputs","outputs":[{"deviceId":"default","label":"System default"}],"selected":"hdmi-out"})"));
}

TEST_F(DevicesFixture, MicrophoneAccessArmingAndChoices) {
    EXPECT_EQ(mixer->refreshMicPermission(), "notDetermined");
    EXPECT_TRUE(testsupport::await(mixer->requestMicAccess()));
    EXPECT_EQ(mixer->refreshMicPermission(), "authorized");
    EXPECT_EQ(ofType("status").back()["message"], "Standby — mixer armed. Queue tracks, then go live.");
    EXPECT_EQ(ofType("devices").size(), 1u);

    testsupport::await(mixer->setInputDevice("usb-interface"));
    testsupport::await(mixer->armMic());
    EXPECT_EQ(mixer->selectedInputId(), "usb-interface");  // the default input was captured; the choice stays
    EXPECT_EQ(ofType("devices").back()["selected"], "usb-interface");

    testsupport::await(mixer->setInputDevice("none"));
    EXPECT_FALSE(mixer->hasMicStream());
}

TEST_F(DevicesFixture, RefusedCaptureDeniesWithoutAWord) {
    auto config = standIns();
    config.micPipeline = QStringLiteral("no-such-source");
    mixer = std::make_shared<WindowsStudioMixer>([this](const Json& m) { messages.push_back(m); },
                                                 dependencies(std::make_shared<gstmedia::GstWebRtcStack>(config)));
    EXPECT_FALSE(testsupport::await(mixer->requestMicAccess()));
    EXPECT_EQ(mixer->refreshMicPermission(), "denied");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(failureOf(mixer->armMic("usb")).left(18), "PlatformException(");
    EXPECT_FALSE(mixer->selectedInputId());
}

TEST_F(DevicesFixture, LevelsFlowWhileSomethingSoundsAndStopAfter) {
    testsupport::await(mixer->armMic());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto levels = ofType("levels");
        return !levels.empty() && levels.back()["mic"].get<double>() > 0.4;
    }));
    EXPECT_NEAR(ofType("levels").back()["mic"].get<double>(), 0.5, 0.05);

    const QString file = dir.filePath("tone.wav");
    ASSERT_TRUE(testsupport::writeToneFile(file, 30));
    testsupport::await(mixer->queueTrack(std::nullopt, std::nullopt, "t", std::nullopt, "Tone", file));
    mixer->setGains(1.0, 1.0);
    mixer->setCues(true);
    testsupport::await(mixer->play("t"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return ofType("levels").back()["playlist"].get<double>() > 0.7; }));
    const auto playing = ofType("levels").back();
    EXPECT_EQ(playing["master"], playing["playlist"]);

    testsupport::await(mixer->pause("t"));
    testsupport::await(mixer->setInputDevice("none"));
    const auto last = ofType("levels").back();
    EXPECT_EQ(last, Json::parse(R"({"type":"levels","master":0.0,"mic":0.0,"playlist":0.0})"));
    const std::size_t count = ofType("levels").size();
    testsupport::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(ofType("levels").size(), count);
}

// A peer connection whose ICE gathering never completes.
struct StalledIce : engine::PeerConnection {
    engine::SessionDescription local;
    QCoro::Task<> addTrack(std::shared_ptr<engine::MediaStreamTrack>, std::shared_ptr<engine::MediaStream>) override {
        co_return;
    }
    QCoro::Task<engine::SessionDescription> createOffer(engine::Value) override {
        co_return engine::SessionDescription{QStringLiteral("offer"), QStringLiteral("v=0\r\na=rtpmap:111 opus/48000/2\r\n")};
    }
    QCoro::Task<> setLocalDescription(engine::SessionDescription d) override {
        local = d;
        co_return;
    }
    QCoro::Task<> setRemoteDescription(engine::SessionDescription) override { co_return; }
    QCoro::Task<std::optional<engine::SessionDescription>> getLocalDescription() override { co_return local; }
    engine::IceGatheringState iceGatheringState() const override { return engine::IceGatheringState::Gathering; }
    void onIceGatheringStateChange(std::function<void(engine::IceGatheringState)>) override {}
    QCoro::Task<> close() override { co_return; }
};

struct StalledStack : engine::WebRtcStack {
    struct Track : engine::MediaStreamTrack {
        QString id() const override { return QStringLiteral("t"); }
        QString kind() const override { return QStringLiteral("audio"); }
        QString deviceId() const override { return QStringLiteral("default"); }
        QCoro::Task<> stop() override { co_return; }
        void setLevelListener(engine::AudioLevelListener) override {}
    };
    struct Stream : engine::MediaStream {
        QString id() const override { return QStringLiteral("s"); }
        std::vector<std::shared_ptr<engine::MediaStreamTrack>> getTracks() const override {
            return {std::make_shared<Track>()};
        }
    };
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<std::shared_ptr<engine::MediaStream>> getUserMedia(engine::Value) override {
        co_return std::make_shared<Stream>();
    }
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> enumerateDevices() override { co_return {}; }
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> audioOutputs() override { co_return {}; }
    QCoro::Task<std::shared_ptr<engine::PeerConnection>> createPeerConnection(engine::Value) override {
        co_return std::make_shared<StalledIce>();
    }
    QCoro::Task<> selectAudioInput(QString) override { co_return; }
};

TEST_F(DevicesFixture, IceThatNeverCompletesDelaysThePostByTheLimitOnly) {
    testsupport::ScriptedServer server;
    server.on("POST", "/whip", {403, "", "", {{"Connection", "close"}}});
    mixer = std::make_shared<WindowsStudioMixer>([](const Json&) {}, dependencies(std::make_shared<StalledStack>()));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf(mixer->goLive(QString::fromStdString(server.url("/whip")))), "Exception: WHIP failed (403)");
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_LT(timer.elapsed(), 2400);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.last()->body.find("a=fmtp:111 minptime=20;"), std::string::npos);
}

}  // namespace
