// The desktop mixer publishing into the stand-in service's WHIP ingest.
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/devservice/service_fixture.h"

namespace {

using devservice::testing::ServiceTest;

class MixerIntoStandIn : public ServiceTest {};

TEST_F(MixerIntoStandIn, ToneArrivesAtTheServiceAndStopEndsTheSession) {
    const auto creator = newCreator();
    const auto live = postJson("/api/v1/streams/" + creator.streams[0] + "/go-live", Json::object(), creator.token);
    const std::string whipUrl = live.body["publish"]["whip_url"];

    std::vector<Json> messages;
    QTemporaryDir dir;
    const auto config = testsupport::MixerFixture::standIns();
    auto mixer = std::make_shared<WindowsStudioMixer>(
        [&](const Json& m) { messages.push_back(m); },
        MixerDependencies{std::make_shared<gstmedia::GstWebRtcStack>(config),
                          std::make_shared<gstmedia::GstAudioPlayerFactory>(config), dir.path(),
                          QStringLiteral("127.0.0.1")});
    testsupport::await(mixer->goLive(QString::fromStdString(whipUrl)));
    ASSERT_TRUE(mixer->whipResourceUrl());
    // Cutting the origin off the resource URL leaves the path the stopPublish DELETE targets,
    // which the test can also GET for status.
    const std::string session = mixer->whipResourceUrl()->toStdString().substr(origin().size());

    Json status;
    // Polls for up to 15 s until the service counts more than 20 received packets; the last status
    // is dumped on failure.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        status = get(session).body;
        return status.value("packets_received", 0) > 20;
    }, std::chrono::seconds(15))) << status.dump();
    EXPECT_EQ(get("/listen/" + creator.streams[0] + "/state").body["on_air"], true);

    testsupport::await(mixer->stopPublish());
    EXPECT_EQ(get(session).status, 404);  // the DELETE ended it
    // Disposing after the stop releases the mixer before the temporary directory goes.
    testsupport::await(mixer->dispose());
}

}  // namespace
