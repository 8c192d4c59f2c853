// A browser's WebRTC stack as the far end of a publication.
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/devservice/browser_whip_endpoint.h"

using namespace std::chrono_literals;

namespace {

// Uses the shared fixture unchanged, with a local WHIP endpoint backed by a browser WebRTC stack
// as the far end.
struct BrowserFarEnd : testsupport::MixerFixture {};

TEST_F(BrowserFarEnd, AMinuteOnAirWithoutAFalseAlarm) {
    devservice::testing::BrowserWhipEndpoint endpoint;
    ASSERT_TRUE(endpoint.started());
    // Going live has 30 s to reach the endpoint and finish the WHIP exchange before the state is
    // checked.
    testsupport::await(mixer->goLive(QString::fromStdString(endpoint.url())), 30s);
    ASSERT_EQ(mixer->publishState(), "connected");
    int before = endpoint.packetsReceived();
    for (int second = 0; second < 60; second += 5) {
        // The always-false condition works as a 5 s pause that keeps the event loop running.
        testsupport::waitUntil([] { return false; }, 5s);
        const int now = endpoint.packetsReceived();
        // Each of the twelve 5-second windows must bring new packets, so a stall anywhere in the
        // minute fails.
        EXPECT_GT(now, before) << "nothing arrived between " << second << " and " << second + 5 << " s";
        before = now;
    }
    EXPECT_EQ(mixer->publishState(), "connected");
    // The exact state sequence and a single POST show that no reconnect or failure state occurred
    // during the minute.
    EXPECT_EQ(publishStates(), (std::vector<std::string>{"idle", "connecting", "connected"}));
    EXPECT_EQ(endpoint.posts(), 1);
}

}  // namespace
