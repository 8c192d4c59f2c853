// On air as a church's network treats it: a long service, outages made by
// taking the test's own loopback down, and a machine with a LAN interface.
#include "engine/runtime/settings_preferences.h"
#include "tests/devservice/browser_whip_endpoint.h"
#include "tests/e2e/service_front.h"
#include "tests/e2e/studio_session.h"
#include "tests/support/own_network.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const QString kOnAir = QStringLiteral("On air — mic + playlist mix publishing.");

// The studio on air with the test-tone microphone, as an operator who has
// seen the tour goes live, and what the test watches while it is.
struct OnAir : ::testing::Test {
    std::unique_ptr<e2e::StudioSession> studio;
    QLabel* status = nullptr;
    QLabel* pill = nullptr;
    std::string stream;
    // Between the studio and the service's API when a test sets one.
    std::unique_ptr<e2e::ServiceFront> front;

    // Goes live; the service hears the studio.
    void start(e2e::StudioSession::Options options = {}) {
        ASSERT_NO_FATAL_FAILURE(goOnAir(std::move(options)));
        ASSERT_TRUE(heard(10s)) << "the service never heard the studio";
    }
    // Goes live as far as the console tells.
    void goOnAir(e2e::StudioSession::Options options) {
        if (front) options.environment.insert("VELTRANE_API_BASE_URL", front->apiBaseUrl());
        studio = std::make_unique<e2e::StudioSession>(std::move(options));
        ASSERT_TRUE(studio->service().running());
        if (front) front->setService(studio->service().port());
        engine::SettingsPreferences().setBool(QStringLiteral("studio_tutorial_v1_completed"), true);
        ASSERT_TRUE(studio->signIn());
        ASSERT_TRUE(studio->waitFor(QStringLiteral("go-live")));
        status = studio->find<QLabel>(QStringLiteral("status-line"));
        auto* goLive = studio->find<QAbstractButton>(QStringLiteral("go-live"));
        ASSERT_TRUE(status && goLive);
        // Linux asks nobody for the microphone: it is armed at start.
        ASSERT_TRUE(studio->waitUntil([&] { return goLive->isEnabled(); })) << status->text().toStdString();
        stream = studio->probe().firstStreamUuid();
        ASSERT_TRUE(studio->click(QStringLiteral("go-live")));
        ASSERT_TRUE(studio->waitUntil([&] { return status->text() == kOnAir; }, 30s)) << status->text().toStdString();
        pill = studio->find<QLabel>(QStringLiteral("pill-text"));
        ASSERT_TRUE(pill);
    }
    void TearDown() override {
        testsupport::ownnetwork::setLoopback(true);
        testsupport::ownnetwork::setLan(true);
    }
    // As scripts/run-studio sets it up: nothing pinned, the public STUN default.
    static e2e::StudioSession::Options unpinned() {
        e2e::StudioSession::Options options;
        options.environment = {{"VELTRANE_ICE_LOCAL_ADDRESSES", ""}, {"VELTRANE_STUN_HOST", ""}};
        return options;
    }

    // The service hears the studio (packets within its last two seconds).
    bool hearing() {
        const auto state = studio->probe().listenState(stream);
        return state && state->value("on_air", false);
    }
    bool heard(std::chrono::milliseconds limit) { return studio->waitUntil([&] { return hearing(); }, limit); }
    // The momentary loudness of what listeners hear, as the loudness readout
    // tells a screen reader ("Momentary loudness −22.6, …"); none while too
    // quiet to measure.
    std::optional<double> momentaryLufs() {
        auto* readout = studio->find<QWidget>(QStringLiteral("loudness-readout"));
        QAccessibleInterface* accessible = readout ? QAccessible::queryAccessibleInterface(readout) : nullptr;
        if (!accessible) return std::nullopt;
        QString figure = accessible->text(QAccessible::Name).section(',', 0, 0).section(' ', -1);
        bool number = false;
        const double lufs = figure.replace(QChar(0x2212), '-').toDouble(&number);
        return number ? std::optional(lufs) : std::nullopt;
    }
    // Runs the studio for `time`, calling `look` about every quarter second.
    void watch(std::chrono::milliseconds time, const std::function<void()>& look) {
        const auto end = Clock::now() + time;
        while (Clock::now() < end) {
            studio->waitUntil([] { return false; }, 250ms);
            look();
        }
    }
};

}  // namespace

// A minute on air against the stand-in: the service hears every second of
// it, and the console never says anything but on air.
TEST_F(OnAir, AMinuteOnAirWithoutAGapOrAnAlarm) {
    ASSERT_NO_FATAL_FAILURE(start());
    int deaf = 0;
    watch(60s, [&] {
        deaf += !hearing();
        EXPECT_EQ(pill->text(), "ON AIR");
        EXPECT_EQ(status->text(), kOnAir);
    });
    EXPECT_EQ(deaf, 0);
}

// A minute on air with a browser's WebRTC stack as the far end: headless
// Chromium answers the offer at the WHIP address the service's answer gives
// and receives without a gap; the console says nothing but on air. End closes
// the browser's session.
TEST_F(OnAir, AMinuteOnAirWithABrowserAsTheFarEnd) {
    devservice::testing::BrowserWhipEndpoint browser;
    ASSERT_TRUE(browser.started());
    front = std::make_unique<e2e::ServiceFront>(browser.url());
    ASSERT_NO_FATAL_FAILURE(goOnAir({}));
    ASSERT_TRUE(studio->waitUntil([&] { return browser.packetsReceived() > 0; }, 10s)) << browser.peerState();
    int packets = browser.packetsReceived();
    auto nextLook = Clock::now() + 5s;
    watch(60s, [&] {
        EXPECT_EQ(pill->text(), "ON AIR");
        EXPECT_EQ(status->text(), kOnAir);
        if (Clock::now() < nextLook) return;
        const int now = browser.packetsReceived();
        EXPECT_GT(now, packets) << "the browser received nothing for 5 s";
        packets = now;
        nextLook = Clock::now() + 5s;
    });
    EXPECT_EQ(browser.posts(), 1);
    EXPECT_EQ(browser.peerState(), "connected");

    ASSERT_TRUE(studio->click(QStringLiteral("end")));
    EXPECT_TRUE(studio->waitUntil([&] { return browser.deletes() == 1; }, 10s));
    EXPECT_EQ(browser.peerState(), "closed");
    EXPECT_TRUE(studio->waitUntil([&] {
        return status->text() == "Standby — last live ended. Next Go live starts a new event.";
    })) << status->text().toStdString();
}

// Five seconds without a network: nothing is torn down, and the audio comes
// back by itself when the network does.
TEST_F(OnAir, AFiveSecondOutageIsRiddenThrough) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(testsupport::ownnetwork::setLoopback(false));
    watch(5s, [&] { EXPECT_EQ(pill->text(), "ON AIR"); });
    ASSERT_TRUE(testsupport::ownnetwork::setLoopback(true));
    EXPECT_TRUE(heard(10s));
    watch(15s, [&] {
        EXPECT_EQ(pill->text(), "ON AIR");
        EXPECT_EQ(status->text(), kOnAir);
    });
    EXPECT_TRUE(hearing());
}

// The newcomer's first broadcast, set up as scripts/run-studio sets it up:
// ICE picks its own addresses on a machine with a LAN interface beside
// loopback, and the STUN server is the public default, unreachable here. Only
// the hardware is stood in for: a tone where no microphone is, silence out.
TEST_F(OnAir, GoesLiveAsRunStudioSetsItUpOnAMachineWithALanInterface) {
    ASSERT_NO_FATAL_FAILURE(start(unpinned()));
    EXPECT_TRUE(hearing());
}

// The same on a machine whose only interface is loopback.
TEST_F(OnAir, GoesLiveAsRunStudioSetsItUpOnAMachineWithLoopbackOnly) {
    ASSERT_TRUE(testsupport::ownnetwork::setLan(false));
    ASSERT_NO_FATAL_FAILURE(start(unpinned()));
    EXPECT_TRUE(hearing());
}

// Twenty seconds without a network is a lost publication: within 10 s the
// console says so and the pill reads RECONNECTING while the clock goes on;
// the audio is heard again within 5 s of the network's return, with no
// operator action.
TEST_F(OnAir, ATwentySecondOutageIsRecoveredByItself) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto* clock = studio->find<QLabel>(QStringLiteral("pill-clock"));
    ASSERT_TRUE(clock);
    const auto cut = Clock::now();
    ASSERT_TRUE(testsupport::ownnetwork::setLoopback(false));
    ASSERT_TRUE(studio->waitUntil([&] { return pill->text() == "RECONNECTING"; }, 12s));
    EXPECT_LT(Clock::now() - cut, 10s);
    EXPECT_TRUE(status->text().startsWith("Reconnecting to the stream — attempt ")) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(". Listeners hear nothing until it is back.")) << status->text().toStdString();
    const QString clockThen = clock->text();
    EXPECT_TRUE(studio->waitUntil([&] { return clock->text() != clockThen; }, 3s)) << "the clock stopped";
    studio->screenshot(QStringLiteral("on-air-reconnecting.png"));
    watch(20s - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cut),
          [&] { EXPECT_NE(pill->text(), "ON AIR"); });

    ASSERT_TRUE(testsupport::ownnetwork::setLoopback(true));
    const auto back = Clock::now();
    EXPECT_TRUE(heard(10s));
    EXPECT_LT(Clock::now() - back, 5s);
    EXPECT_TRUE(studio->waitUntil([&] { return pill->text() == "ON AIR"; }, 5s));
    EXPECT_TRUE(studio->waitUntil([&] { return status->text() == kOnAir; }, 10s)) << status->text().toStdString();
}

// The event paused from another device: the service ends the publication and
// refuses the next one (409); the studio stops trying and says why.
TEST_F(OnAir, AnEventPausedElsewhereEndsTheRetriesWithTheServicesSentence) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(studio->probe().post("/streams/" + stream + "/pause"));
    ASSERT_TRUE(studio->waitUntil([&] { return pill->text() == "PAUSED"; }, 20s)) << status->text().toStdString();
    EXPECT_EQ(status->text(), "That event is not live. Go live first.");
    auto* goLive = studio->find<QAbstractButton>(QStringLiteral("go-live"));
    ASSERT_TRUE(goLive);
    EXPECT_EQ(goLive->text(), "Resume");
    EXPECT_FALSE(hearing());
}

// A muted microphone on air: listeners hear silence, and after 10 s the
// console says so until the sound comes back.
TEST_F(OnAir, TheSilenceAlarmFollowsAMutedMicrophone) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString alarm = QStringLiteral("Listeners hear silence — check the microphone and the faders.");
    // Listeners hear the tone before it is muted.
    ASSERT_TRUE(studio->waitUntil([&] { return momentaryLufs() > -50.0; }, 30s));
    ASSERT_TRUE(studio->waitUntil([&] { return status->text() == kOnAir; }, 5s)) << status->text().toStdString();
    ASSERT_TRUE(studio->click(QStringLiteral("Mic mute")));
    const auto muted = Clock::now();
    ASSERT_TRUE(studio->waitUntil([&] { return status->text() == alarm; }, 20s)) << status->text().toStdString();
    EXPECT_GE(Clock::now() - muted, 10s);
    studio->screenshot(QStringLiteral("on-air-silence.png"));
    ASSERT_TRUE(studio->click(QStringLiteral("Mic mute")));
    EXPECT_TRUE(studio->waitUntil([&] { return status->text() == kOnAir; }, 10s)) << status->text().toStdString();
}
