#include "app/services/mixer/opus_sdp.h"
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/app/services/mixer/whip_endpoint.h"
#include "tests/plugins/audio_files.h"

using namespace std::chrono_literals;
using testsupport::WhipEndpoint;

namespace {

struct PublishFixture : testsupport::MixerFixture {
    WhipEndpoint endpoint;
    QString whipUrl() const { return QString::fromStdString(endpoint.url()); }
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
    endpoint.setMode(WhipEndpoint::Mode::Refuse403);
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

TEST_F(PublishFixture, InputSwitchWhileLiveKeepsPublishing) {
    testsupport::await(mixer->goLive(whipUrl()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return endpoint.packets(0) > 10; }));
    testsupport::await(mixer->setInputDevice(QStringLiteral("usb-interface")));
    EXPECT_EQ(mixer->selectedInputId(), QStringLiteral("usb-interface"));
    const int atSwitch = endpoint.packets(0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return endpoint.packets(0) > atSwitch + 10; }));
    EXPECT_EQ(endpoint.posts().size(), 1u);  // no renegotiation
}

TEST_F(PublishFixture, NoMicrophoneChosenMeansNoGoLive) {
    testsupport::await(mixer->setInputDevice(QStringLiteral("none")));
    EXPECT_EQ(failureOf(mixer->goLive(whipUrl())), "Exception: Arm a microphone in SOURCE before going live.");
    EXPECT_TRUE(endpoint.posts().empty());
}

}  // namespace
