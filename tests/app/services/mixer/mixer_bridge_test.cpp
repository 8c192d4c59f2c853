/*
 * Tests MixerBridge, which turns the engine's JSON reports into observable state and forwards
 * operator controls to the engine, mostly against FakeEngine and a ManualClock. The bridge takes
 * an engine factory, which the fixtures use to hand over the emitter so the fake can report as a
 * host would. It also takes a delay function, through which every timed wait passes, so tests
 * decide when time runs out. changed and levelsChanged are counted separately because level
 * reports use only the second. A last fixture runs the bridge over the real desktop engine from
 * MixerFixture.
 */
#include "app/models/failure.h"
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "engine/facilities/completion.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/platform_exception.h"
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/support/fake_facilities.h"

using namespace std::chrono_literals;

namespace {

// An engine that does what the test says, when the test says.
class FakeEngine : public MixerEngine {
public:
    // report is replaced with the bridge's emitter when the factory runs. calls logs control calls
    // as text so tests can compare whole sequences.
    MixerEmitter report;
    // goLive waits on this completion, and a test resolves or fails it to decide the outcome.
    engine::Completion<> goLiveOutcome;
    QStringList calls;

    // Reports ready and a status line, then returns. Tests later expect the bridge's own ready
    // text rather than this status line.
    QCoro::Task<> start() override {
        report(Json{{"type", "ready"}});
        report(Json{{"type", "status"}, {"message", "Windows mixer ready — enable microphone"}});
        co_return;
    }
    QCoro::Task<> listDevices() override { co_return; }
    QCoro::Task<> listOutputs() override { co_return; }
    QCoro::Task<> reloadDevices() override { co_return; }
    QCoro::Task<> setOutputDevice(QString) override { co_return; }
    QString refreshMicPermission() const override { return QStringLiteral("authorized"); }
    QCoro::Task<bool> requestMicAccess() override { co_return true; }
    QCoro::Task<> armMic(std::optional<QString>) override { co_return; }
    QCoro::Task<> setInputDevice(QString id) override {
        calls << "setInputDevice " + id;
        // Only the id unplugged fails, with a platform error, so tests can check that a failed
        // switch leaves state as it was.
        if (id == QLatin1String("unplugged"))
            throw engine::PlatformException("deviceNotFound", "That microphone is not connected.");
        co_return;
    }
    QCoro::Task<> goLive(QString) override {
        report(Json{{"type", "publish"}, {"state", "connecting"}});
        co_await goLiveOutcome;
    }
    QCoro::Task<> stopPublish() override {
        calls << "stopPublish";
        co_return;
    }
    QCoro::Task<> dispose() override {
        calls << "dispose";
        co_return;
    }
    // Returns the source as the track id.
    QCoro::Task<QString> queueTrack(std::optional<qint64>, std::optional<QString>, QString, std::optional<QString>,
                                    QString, QString source) override {
        co_return source;
    }
    QCoro::Task<> play(QString) override { co_return; }
    QCoro::Task<> pause(QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> clearTracks() override { co_return; }
    void setGains(std::optional<double> master, std::optional<double> playlist, std::optional<double> mic) override {
        // Absent values print as -1, so a partial call can be told apart from a full one.
        calls << QStringLiteral("gains %1 %2 %3").arg(master.value_or(-1)).arg(playlist.value_or(-1)).arg(mic.value_or(-1));
    }
    void setCues(std::optional<bool>, std::optional<bool> mic) override {
        if (mic) calls << QStringLiteral("mic cue %1").arg(*mic);
    }
    void setMutes(std::optional<bool>, std::optional<bool> mic) override {
        if (mic) calls << QStringLiteral("mic mute %1").arg(*mic);
    }
    void setMono(bool mono) override { calls << QStringLiteral("mono %1").arg(mono); }
    void setPlaylistToListeners(bool on) override { calls << QStringLiteral("playlist to listeners %1").arg(on); }
};

// A clock that moves only when the test advances it.
struct ManualClock {
    // Each pending delay, stored with the time it asked for and the completion that ends it.
    std::vector<std::pair<std::chrono::milliseconds, engine::Completion<>>> waiting;
    MixerBridge::Delay delay() {
        // The returned delay suspends until elapse() resolves its completion, whatever time was
        // asked for.
        return [this](std::chrono::milliseconds time) -> QCoro::Task<> {
            engine::Completion<> done;
            waiting.emplace_back(time, done);
            co_await done;
        };
    }
    void elapse() {
        // The list is swapped out before resolving. A wait added while a resumed task runs
        // therefore lands in the new list and waits for the next elapse().
        for (auto& [time, done] : std::exchange(waiting, {})) done.resolve();
    }
};

struct BridgeFixture : ::testing::Test {
    engine::Messenger messenger;
    testsupport::FakePreferences preferences;
    ManualClock clock;
    std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
    // Members initialise in declaration order, so clock and fake already exist when the bridge
    // takes the factory and clock.delay().
    MixerBridge bridge{messenger, preferences,
                       [this](MixerEmitter emitter) {
                           fake->report = std::move(emitter);
                           return fake;
                       },
                       clock.delay()};
    int notifications = 0;
    int levelReports = 0;

    // The connections are made in SetUp, so both counts start at zero for every test.
    void SetUp() override {
        QObject::connect(&bridge, &MixerBridge::changed, [this] { ++notifications; });
        QObject::connect(&bridge, &MixerBridge::levelsChanged, [this] { ++levelReports; });
    }
};

// Levels are clamped to 0..1 and missing ones read as 0. The master peak, 0.736 after 0.8 then
// 0.5, stays above the current level. The nine non-level messages each change state and notify
// once, while the four levels messages go only to levelsChanged.
TEST_F(BridgeFixture, FoldsHostMessages) {
    bridge.onHostMessage(R"({"type":"levels","master":0.8,"mic":0.3,"playlist":0.2})");
    bridge.onHostMessage(R"({"type":"levels","master":0.5,"mic":-1,"playlist":2})");
    EXPECT_DOUBLE_EQ(bridge.masterLevel(), 0.5);
    EXPECT_NEAR(bridge.masterPeak(), 0.736, 1e-12);
    EXPECT_EQ(bridge.micLevel(), 0.0);
    EXPECT_EQ(bridge.playlistLevel(), 1.0);
    bridge.onHostMessage(R"({"type":"levels","master":1.7})");
    EXPECT_EQ(bridge.masterLevel(), 1.0);
    EXPECT_EQ(bridge.masterPeak(), 1.0);
    bridge.onHostMessage(R"({"type":"levels"})");
    EXPECT_EQ(bridge.masterLevel(), 0.0);
    EXPECT_EQ(bridge.micLevel(), 0.0);

    // A failed publish sets the bridge's own sentence as the error, and a later connected clears
    // it.
    bridge.onHostMessage(R"({"type":"publish","state":"failed"})");
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Failed);
    EXPECT_EQ(bridge.error(), "WHIP publish failed. Check network and try Go live again.");
    bridge.onHostMessage(R"({"type":"publish","state":"connected","message":"Live"})");
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Connected);
    EXPECT_FALSE(bridge.error());
    EXPECT_EQ(bridge.statusMessage(), "Live");
    // paused maps to Idle rather than to a state of its own.
    bridge.onHostMessage(R"({"type":"publish","state":"paused"})");
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Idle);
    bridge.onHostMessage(R"({"type":"error","message":"Mic lost"})");
    EXPECT_EQ(bridge.error(), "Mic lost");
    // A status message without text clears both the status and the error.
    bridge.onHostMessage(R"({"type":"status"})");
    EXPECT_FALSE(bridge.statusMessage());
    EXPECT_FALSE(bridge.error());

    // A track without a title shows as Audio, and an output without a label shows as Microphone.
    bridge.onHostMessage(R"({"type":"tracks","tracks":[{"id":"asset-1","ready":true,"duration":183.5}]})");
    ASSERT_EQ(bridge.tracks().size(), 1);
    EXPECT_EQ(bridge.tracks()[0].title(), "Audio");
    EXPECT_EQ(bridge.tracks()[0].duration(), 183.5);
    bridge.onHostMessage(R"({"type":"devices","inputs":[{"deviceId":"default","label":"System default microphone"}],"selected":"default"})");
    EXPECT_EQ(bridge.inputs().size(), 1);
    EXPECT_EQ(bridge.selectedInputId(), "default");
    bridge.onHostMessage(R"({"type":"outputs","outputs":[{"deviceId":"default"}]})");
    EXPECT_EQ(bridge.outputs()[0].label(), "Microphone");
    EXPECT_FALSE(bridge.selectedOutputId());
    bridge.onHostMessage(R"({"type":"ready"})");
    EXPECT_TRUE(bridge.engineReady());
    EXPECT_EQ(bridge.statusMessage(), "Native mixer ready");
    EXPECT_EQ(notifications, 9);  // one per message but the levels, which have their own signal
    EXPECT_EQ(levelReports, 4);
    // Messages that change nothing tell nobody.
    bridge.onHostMessage(R"({"type":"ice","state":"complete"})");
    bridge.onHostMessage(R"({"type":"whatever"})");
    bridge.onHostMessage(R"({"type":"ready"})");
    EXPECT_EQ(notifications, 9);

    // Master's loudness comes with the levels; the engine's word that the
    // microphone is gone disarms it.
    bridge.onHostMessage(R"({"type":"levels","master":0.3,"momentaryLufs":-23.5,"shortTermLufs":null})");
    EXPECT_EQ(bridge.momentaryLufs(), -23.5);
    EXPECT_FALSE(bridge.shortTermLufs());
    bridge.onHostMessage(R"({"type":"mic","armed":false})");
    EXPECT_FALSE(bridge.micArmed());
}

// When a switch fails, the armed flag, the selected input and the saved device all stay at
// usb-interface. After choosing none, a failed switch leaves the microphone unarmed.
TEST_F(BridgeFixture, FailedInputSwitchLeavesTheMicrophoneAsItWas) {
    testsupport::await(bridge.setInputDevice(QStringLiteral("usb-interface")));
    ASSERT_TRUE(bridge.micArmed());
    EXPECT_THROW(testsupport::await(bridge.setInputDevice(QStringLiteral("unplugged"))), engine::PlatformException);
    EXPECT_TRUE(bridge.micArmed());
    EXPECT_EQ(bridge.selectedInputId(), "usb-interface");
    EXPECT_EQ(bridge.savedMicDeviceId(), "usb-interface");

    testsupport::await(bridge.setInputDevice(QStringLiteral("none")));
    EXPECT_THROW(testsupport::await(bridge.setInputDevice(QStringLiteral("unplugged"))), engine::PlatformException);
    EXPECT_FALSE(bridge.micArmed());  // "Go live" stays off with no microphone
    EXPECT_EQ(bridge.selectedInputId(), "none");
}

// The flag is stored under a key that includes the stream id. Each setStreamUuid pushes that
// stream's value to the engine: 0 for s-1 before any choice, 1 on setting it, 0 for s-2, which has
// none, and 1 again on returning to s-1.
TEST_F(BridgeFixture, PlaylistToListenersIsRememberedPerStream) {
    bridge.setStreamUuid(QStringLiteral("s-1"));
    EXPECT_FALSE(bridge.playlistToListeners());
    const int before = notifications;
    bridge.setPlaylistToListeners(true);
    EXPECT_TRUE(bridge.playlistToListeners());
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(preferences.bools.value(QStringLiteral("studio_desktop.playlist_to_listeners.s-1")), true);

    bridge.setStreamUuid(QStringLiteral("s-2"));
    EXPECT_FALSE(bridge.playlistToListeners());
    bridge.setStreamUuid(QStringLiteral("s-1"));
    EXPECT_TRUE(bridge.playlistToListeners());
    EXPECT_EQ(fake->calls.filter("playlist to listeners"),
              (QStringList{"playlist to listeners 0", "playlist to listeners 1", "playlist to listeners 0",
                           "playlist to listeners 1"}));
}

// Each control goes to the engine as given and is also recorded in mix(). Five changes give five
// notifications, and repeating a value gives none.
TEST_F(BridgeFixture, MicStripAndLayoutReachTheEngineAndStayInOnePlace) {
    bridge.setGains(0.9, std::nullopt, 0.5);  // the console's two-value call still works
    bridge.setGains(std::nullopt, 0.7);
    bridge.setMutes(std::nullopt, true);
    bridge.setCues(std::nullopt, true);
    bridge.setMono(true);
    EXPECT_EQ(fake->calls, (QStringList{"gains 0.9 -1 0.5", "gains -1 0.7 -1", "mic mute 1", "mic cue 1", "mono 1"}));
    MixControls expected;
    expected.masterGain = 0.9;
    expected.micGain = 0.5;
    expected.playlistGain = 0.7;
    expected.micMuted = true;
    expected.micCued = true;
    expected.mono = true;
    EXPECT_EQ(bridge.mix(), expected);
    EXPECT_EQ(notifications, 5);
    bridge.setMono(true);  // nothing new: nobody is told
    EXPECT_EQ(notifications, 5);
}

// reconnecting clears the error and takes its attempt number from the message, or 1 when absent;
// connected resets the attempt to 0.
TEST_F(BridgeFixture, APublicationBeingMendedSaysWhichAttempt) {
    bridge.onHostMessage(R"({"type":"publish","state":"connected"})");
    bridge.onHostMessage(R"({"type":"error","message":"Output device lost"})");
    bridge.onHostMessage(R"({"type":"publish","state":"reconnecting","attempt":2})");
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Reconnecting);
    EXPECT_EQ(bridge.reconnectAttempt(), 2);
    EXPECT_FALSE(bridge.error());
    bridge.onHostMessage(R"({"type":"publish","state":"reconnecting"})");
    EXPECT_EQ(bridge.reconnectAttempt(), 1);
    bridge.onHostMessage(R"({"type":"publish","state":"connected"})");
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Connected);
    EXPECT_EQ(bridge.reconnectAttempt(), 0);
}

// What listeners hear is judged by its loudness after Master: quiet (or too
// quiet to measure) for the alarm's time raises it; sound ends it at once.
TEST_F(BridgeFixture, TenSecondsOfSilenceForListenersRaiseTheAlarmUntilSoundReturns) {
    // Sends a levels report with master 0.1 and the given momentary loudness, which may be null.
    auto levels = [&](const char* momentary) {
        bridge.onHostMessage(QStringLiteral(R"({"type":"levels","master":0.1,"momentaryLufs":%1})").arg(momentary));
    };
    // -23 counts as sound, so no timer starts. -55 starts one timer of kSilenceAlarm, and later
    // quiet reports join that timer rather than starting another.
    levels("-23");
    EXPECT_TRUE(clock.waiting.empty());
    levels("-55");
    ASSERT_EQ(clock.waiting.size(), 1u);
    EXPECT_EQ(clock.waiting[0].first, MixerBridge::kSilenceAlarm);
    levels("null");  // quieter still: the same quiet spell
    EXPECT_EQ(clock.waiting.size(), 1u);
    EXPECT_FALSE(bridge.listenersHearSilence());
    // The alarm rises only when the timer runs out; -45 then counts as sound and ends it.
    clock.elapse();
    EXPECT_TRUE(bridge.listenersHearSilence());
    levels("-45");
    EXPECT_FALSE(bridge.listenersHearSilence());

    // A short pause in the sermon is no alarm.
    levels("-60");
    // Sound before the timer runs out ends the quiet spell, so the later elapse() raises nothing.
    levels("-30");
    clock.elapse();
    EXPECT_FALSE(bridge.listenersHearSilence());
}

// The bridge is built with no delay argument and dropped right after startEngine(). Teardown still
// stops the publication, disposes the engine and removes the channel handler. Disposal may finish
// after the scope ends, hence waitUntil.
TEST(BridgeLifetime, ABridgeDestroyedWithoutDisposeStillEndsThePublication) {
    engine::Messenger messenger;
    testsupport::FakePreferences preferences;
    auto fake = std::make_shared<FakeEngine>();
    {
        MixerBridge bridge(messenger, preferences, [&](MixerEmitter emitter) {
            fake->report = std::move(emitter);
            return fake;
        });
        testsupport::await(bridge.startEngine());
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return fake->calls.contains("dispose"); }));
    EXPECT_TRUE(fake->calls.contains("stopPublish"));
    EXPECT_FALSE(messenger.hasHandler(MixerBridge::kChannel));
    fake->report(Json{{"type", "ready"}});  // a late report reaches nobody
}

// Non-JSON, non-object, wrongly typed and speech messages are each ignored whole. The earlier
// master level of 0.4 and the one track survive, and neither signal fires.
TEST_F(BridgeFixture, MalformedOrSpeechMessagesChangeNothingAndNotifyNobody) {
    bridge.onHostMessage(R"({"type":"levels","master":0.4})");
    bridge.onHostMessage(R"({"type":"tracks","tracks":[{"id":"a"}]})");
    const int before = notifications;
    const int levelsBefore = levelReports;
    for (const char* text : {"not json", "[1,2]", "\"levels\"", R"({"type":5})",
                             R"({"type":"levels","master":"loud"})", R"({"type":"tracks","tracks":[1]})",
                             R"({"type":"tracks","tracks":[{"title":"no id"}]})", R"({"type":"status","message":7})",
                             R"({"type":"publish","state":true})", R"({"type":"scriptureSpeech","text":"John 3:16"})",
                             R"({"type":"scriptureSpeechError"})"}) {
        bridge.onHostMessage(QString::fromUtf8(text));
    }
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(levelReports, levelsBefore);
    EXPECT_EQ(bridge.masterLevel(), 0.4);
    EXPECT_EQ(bridge.tracks().size(), 1);
}

// goLive registers a 25 second delay on the clock. Letting it run out while the engine is still
// connecting fails the call and sets Failed, and the caller sees the same sentence with the
// Exception prefix.
TEST_F(BridgeFixture, GoLiveFailsAtTheLimitWithItsSentence) {
    std::optional<QString> failure;
    bool done = false;
    // The call runs in a detached task so the test can inspect state while goLive is suspended.
    [](MixerBridge& bridge, std::optional<QString>& failure, bool& done) -> QCoro::Task<> {
        try {
            co_await bridge.goLive(QStringLiteral("http://127.0.0.1/whip"));
        } catch (const std::exception& e) {
            failure = failureTextForm(e);
        }
        done = true;
    }(bridge, failure, done);
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Connecting);
    ASSERT_EQ(clock.waiting.size(), 1u);
    EXPECT_EQ(clock.waiting[0].first, 25s);
    EXPECT_FALSE(done);
    clock.elapse();
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, "Exception: Go live timed out — WHIP publish did not finish. Try again.");
    EXPECT_EQ(bridge.error(), "Go live timed out — WHIP publish did not finish. Try again.");
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Failed);
    // The engine finishing later changes nothing the operator was told.
    fake->goLiveOutcome.resolve();
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Failed);
}

// A platform error with a message keeps that message, and one with an empty or no message gets the
// general sentence. An app exception keeps its own text. Each reaches the caller with the
// Exception prefix, and every case ends Failed.
TEST_F(BridgeFixture, GoLiveWordsPlatformAndPlainFailures) {
    const struct {
        std::exception_ptr failure;
        QString error;
        QString callerSees;
    } cases[] = {
        {std::make_exception_ptr(engine::PlatformException("ice", "ICE failed")), "ICE failed", "Exception: ICE failed"},
        {std::make_exception_ptr(engine::PlatformException("ice", "")),
         "WHIP publish failed. Check network and try again.",
         "Exception: WHIP publish failed. Check network and try again."},
        {std::make_exception_ptr(engine::PlatformException("ice")), "WHIP publish failed. Check network and try again.",
         "Exception: WHIP publish failed. Check network and try again."},
        {std::make_exception_ptr(AppException("WHIP failed (403)")), "WHIP failed (403)", "Exception: WHIP failed (403)"},
    };
    for (const auto& c : cases) {
        // A fresh completion per case means each case starts unsettled.
        fake->goLiveOutcome = {};
        fake->goLiveOutcome.fail(c.failure);
        QString seen;
        try {
            testsupport::await(bridge.goLive(QStringLiteral("http://127.0.0.1/whip")));
        } catch (const std::exception& e) {
            seen = failureTextForm(e);
        }
        EXPECT_EQ(bridge.error(), c.error);
        EXPECT_EQ(seen, c.callerSees);
        EXPECT_EQ(bridge.publishState(), MixerPublishState::Failed);
    }
    // A resolved outcome then ends Connected and clears the error left by the last failure.
    fake->goLiveOutcome = {};
    fake->goLiveOutcome.resolve();
    testsupport::await(bridge.goLive(QStringLiteral("http://127.0.0.1/whip")));
    EXPECT_EQ(bridge.publishState(), MixerPublishState::Connected);
    EXPECT_FALSE(bridge.error());
}

// After startEngine, the bridge handles hostMessage calls on its channel and reads the string like
// a host message. dispose stops listening.
TEST_F(BridgeFixture, StartEngineEndsReadyAndListensOnTheChannel) {
    testsupport::await(bridge.startEngine());
    EXPECT_TRUE(bridge.engineReady());
    EXPECT_EQ(bridge.statusMessage(), "Native mixer ready");
    EXPECT_TRUE(bridge.listening());
    testsupport::await(engine::MethodChannel(messenger, MixerBridge::kChannel)
                           .invoke("hostMessage", engine::Value(R"({"type":"levels","mic":0.25})")));
    EXPECT_EQ(bridge.micLevel(), 0.25);
    testsupport::await(bridge.stopScriptureListen());
    bridge.dispose();
    EXPECT_FALSE(bridge.listening());
}

// The bridge on the real desktop engine with the stand-in microphone.
struct DesktopBridgeFixture : testsupport::MixerFixture {
    engine::Messenger messenger;
    testsupport::FakePreferences preferences;
    std::shared_ptr<WindowsStudioMixer> engine;
    std::unique_ptr<MixerBridge> bridge;

    // The factory keeps the engine it builds in engine so tests can inspect it. mixer, from
    // MixerFixture, is a separate engine with a no-op emitter.
    void SetUp() override {
        bridge = std::make_unique<MixerBridge>(messenger, preferences, [this](MixerEmitter emitter) {
            engine = std::make_shared<WindowsStudioMixer>(std::move(emitter), dependencies());
            return engine;
        });
        mixer = std::make_shared<WindowsStudioMixer>([](const Json&) {}, dependencies());
    }
};

// Arming usb-interface saves the choice, and the fixture's input lifts the mic level above 0.3.
// Choosing none disarms the mic, zeroes the level, forgets the saved device and drops the engine's
// mic stream.
TEST_F(DesktopBridgeFixture, ChoosingNoMicrophoneDropsItAndForgetsTheChoice) {
    testsupport::await(bridge->startEngine());
    EXPECT_EQ(bridge->statusMessage(), "Native mixer ready");
    testsupport::await(bridge->setInputDevice(QStringLiteral("usb-interface")));
    EXPECT_TRUE(bridge->micArmed());
    EXPECT_EQ(bridge->micPermission(), "authorized");
    EXPECT_EQ(bridge->savedMicDeviceId(), "usb-interface");
    ASSERT_TRUE(testsupport::waitUntil([&] { return bridge->micLevel() > 0.3; }));

    testsupport::await(bridge->setInputDevice(QStringLiteral("none")));
    EXPECT_FALSE(bridge->micArmed());
    EXPECT_EQ(bridge->micLevel(), 0.0);
    EXPECT_FALSE(bridge->savedMicDeviceId());
    EXPECT_FALSE(engine->hasMicStream());
    bridge->dispose();
}

}  // namespace
