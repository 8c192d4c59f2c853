/*
 * Checks how the desktop mixer builds its capture constraints, reports devices and microphone
 * permission, emits level meters and times a WHIP publication whose ICE never finishes. Most tests
 * run on the GStreamer-backed fixture and read the JSON messages the mixer sends to its host. Two
 * of them replace the fixture's mixer with one built on a broken microphone pipeline or on a
 * deskless stack. Each test awaits the mixer's coroutines in order and then checks the message log
 * or the returned failure text.
 */
#include "engine/platform_exception.h"
#include "tests/app/services/mixer/deskless_stack.h"
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/scripted_server.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

using DevicesFixture = testsupport::MixerFixture;

// Every processing flag, both the standard name and the goog-prefixed one, must be an explicit
// false so the microphone reaches the mix unaltered.
TEST(CaptureConstraints, CleanStereoAndTheDeviceOnlyWhenOneIsNamed) {
    const engine::Value clean = WindowsStudioMixer::studioCleanAudioConstraints();
    for (const char* off : {"echoCancellation", "noiseSuppression", "autoGainControl", "googEchoCancellation",
                            "googNoiseSuppression", "googAutoGainControl", "googHighpassFilter"})
        EXPECT_EQ(*clean.find(off), engine::Value(false)) << off;
    EXPECT_EQ(clean.find("channelCount")->find("ideal")->asInt(), 2);
    EXPECT_EQ(clean.find("sampleRate")->find("ideal")->asInt(), 48000);
    // An absent id, an empty string and "default" all mean the system default device, so none of
    // them may add a deviceId.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(""),
                                               std::optional<QString>("default")})
        EXPECT_EQ(WindowsStudioMixer::audioConstraints(none), clean);
    const auto named = WindowsStudioMixer::audioConstraints(QStringLiteral("usb-interface"));
    EXPECT_EQ(*named.find("deviceId"), engine::Value("usb-interface"));
    // Naming a device adds exactly one key to the clean set; every other constraint stays as it
    // is.
    EXPECT_EQ(named.getIf<engine::ValueMap>()->size(), clean.getIf<engine::ValueMap>()->size() + 1);
}

TEST_F(DevicesFixture, StartReportsReadinessAndBothDeviceLists) {
    testsupport::await(mixer->start());
    // The readiness message must come first and the status sentence second, before any device
    // list.
    EXPECT_EQ(messages[0], Json::parse(R"({"type":"ready"})"));
    EXPECT_EQ(messages[1]["message"], "Windows mixer ready — enable microphone");
    const auto inputs = ofType("devices").at(0)["inputs"];
    // The input list starts with the two fixed entries, and nothing is selected until a device is
    // chosen.
    EXPECT_EQ(inputs[0], Json::parse(R"({"deviceId":"default","label":"System default microphone"})"));
    EXPECT_EQ(inputs[1], Json::parse(R"({"deviceId":"none","label":"None"})"));
    EXPECT_EQ(ofType("devices").at(0)["selected"], nullptr);
    EXPECT_EQ(ofType("outputs").at(0)["outputs"][0], Json::parse(R"({"deviceId":"default","label":"System default"})"));
    EXPECT_EQ(ofType("outputs").at(0)["selected"], "default");

    // The output list still holds only the default entry, yet the chosen id is reported as
    // selected.
    testsupport::await(mixer->setOutputDevice("hdmi-out"));
    EXPECT_EQ(ofType("outputs").back(),
              Json::parse(R"({"type":"outputs","outputs":[{"deviceId":"default","label":"System default"}],"selected":"hdmi-out"})"));
}

TEST_F(DevicesFixture, MicrophoneAccessArmingAndChoices) {
    // The permission reads authorized before anything has been requested.
    EXPECT_EQ(mixer->refreshMicPermission(), "authorized");  // Linux asks nobody before a capture
    EXPECT_TRUE(testsupport::await(mixer->requestMicAccess()));
    EXPECT_EQ(mixer->refreshMicPermission(), "authorized");
    EXPECT_EQ(ofType("status").back()["message"], "Standby — mixer armed. Queue tracks, then go live.");
    // Arming reports the device list only once.
    EXPECT_EQ(ofType("devices").size(), 1u);

    // Choosing a device before arming keeps that choice as the selected input even though capture
    // opens the default pipeline.
    testsupport::await(mixer->setInputDevice("usb-interface"));
    testsupport::await(mixer->armMic());
    EXPECT_EQ(mixer->selectedInputId(), "usb-interface");  // the default input was captured; the choice stays
    EXPECT_EQ(ofType("devices").back()["selected"], "usb-interface");

    // Choosing "none" drops the open microphone stream.
    testsupport::await(mixer->setInputDevice("none"));
    EXPECT_FALSE(mixer->hasMicStream());
}

TEST_F(DevicesFixture, RefusedCaptureDeniesWithoutAWord) {
    // An element name that GStreamer cannot create makes every capture attempt fail.
    auto config = standIns();
    config.micPipeline = QStringLiteral("no-such-source");
    mixer = std::make_shared<WindowsStudioMixer>([this](const Json& m) { messages.push_back(m); },
                                                 dependencies(std::make_shared<gstmedia::GstWebRtcStack>(config)));
    // The refusal arrives as a false result and a denied permission, and no status or error
    // message goes to the host.
    EXPECT_FALSE(testsupport::await(mixer->requestMicAccess()));
    EXPECT_EQ(mixer->refreshMicPermission(), "denied");
    EXPECT_TRUE(messages.empty());
    // Arming surfaces the raw platform failure, and no input stays selected.
    EXPECT_EQ(failureOf(mixer->armMic("usb")).left(18), "PlatformException(");
    EXPECT_FALSE(mixer->selectedInputId());
}

TEST_F(DevicesFixture, LevelsFlowWhileSomethingSoundsAndStopAfter) {
    auto lastLevels = [&] {
        auto levels = ofType("levels");
        return levels.empty() ? Json::object() : levels.back();
    };
    // Reads one meter from the newest levels message and falls back to 0 when there is none or the
    // key is missing.
    auto level = [&](const char* key) { return lastLevels().value(key, 0.0); };
    testsupport::await(mixer->armMic());
    ASSERT_TRUE(testsupport::waitUntil([&] { return level("mic") > 0.4; }));
    EXPECT_NEAR(level("mic"), 0.5, 0.05);
    EXPECT_NEAR(level("master"), 0.5, 0.05);  // listeners hear the microphone
    ASSERT_TRUE(testsupport::waitUntil([&] { return lastLevels()["momentaryLufs"].is_number(); }));

    const QString file = dir.filePath("tone.wav");
    // Writes a 30-tenths, that is 3 s, tone so that it is still playing when the later checks run.
    ASSERT_TRUE(testsupport::writeToneFile(file, 30));
    testsupport::await(mixer->queueTrack(std::nullopt, std::nullopt, "t", std::nullopt, "Tone", file));
    testsupport::await(mixer->setInputDevice("none"));
    // Both gains at 1.0 with cue on let the playlist strip read close to full scale.
    mixer->setGains(1.0, 1.0);
    mixer->setCues(true);
    testsupport::await(mixer->play("t"));
    // The playlist sounds on its strip while the programme is silent: it
    // stays local unless sent, and the dropped microphone is gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return level("playlist") > 0.7 && level("master") < 0.01; }));
    // Sending the playlist to listeners brings it onto the programme meter.
    mixer->setPlaylistToListeners(true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return level("master") > 0.7; }));

    testsupport::await(mixer->pause("t"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return level("master") == 0.0 && level("playlist") == 0.0; }));
    EXPECT_EQ(level("mic"), 0.0);
    // Once the loudness has settled to "too quiet to measure", silence says nothing more.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lastLevels()["shortTermLufs"].is_null(); }, 5s));
    const std::size_t count = ofType("levels").size();
    // The always-false condition only runs the event loop for 300 ms; no new levels message may
    // arrive in that time.
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(ofType("levels").size(), count);
}

TEST_F(DevicesFixture, IceThatNeverCompletesDelaysThePostByTheLimitOnly) {
    testsupport::ScriptedServer server;
    // The scripted answer is a refusal, so the test measures only the time before the single POST
    // goes out.
    server.on("POST", "/whip", {403, "", "", {{"Connection", "close"}}});
    mixer = std::make_shared<WindowsStudioMixer>([](const Json&) {}, dependencies(std::make_shared<testsupport::DesklessStack>()));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf(mixer->goLive(QString::fromStdString(server.url("/whip")))), "Exception: WHIP failed (403)");
    // The 2000 to 2400 ms window means the offer is sent once a limit of about 2 s runs out, and
    // not much later.
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_LT(timer.elapsed(), 2400);
    ASSERT_EQ(server.requests().size(), 1u);
    // Even an offer made without completed ICE carries the fmtp line for payload 111 with
    // minptime=20.
    EXPECT_NE(server.last()->body.find("a=fmtp:111 minptime=20;"), std::string::npos);
}

}  // namespace
