/*
 * Drives a real browser against the running service to check the listener page end to end. The
 * first test checks that scripture, then a song slide cued through the API, appear on an open page
 * without a reload. The second publishes audio from a TonePublisher over WHIP and checks that it
 * reaches the page's own peer connection after a click on Listen. Both tests save a PNG screenshot
 * under DEVSERVICE_TEST_OUTPUT_DIR.
 */
#include "tests/devservice/headless_browser.h"
#include "tests/devservice/service_fixture.h"
#include "tests/devservice/tone_publisher.h"

#include <filesystem>
#include <fstream>

namespace devservice::testing {
namespace {

class ServiceListenBrowser : public ServiceTest {};

// The end-to-end view: what the console drives shows up on the page a
// listener has open, without a reload.
TEST_F(ServiceListenBrowser, OpenPageFollowsScriptureThenSong) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium"))
        << "scripts/setup installs Debian's chromium";
    Creator creator = newCreator();
    const std::string stream = "/api/v1/streams/" + creator.streams[0];
    // The stream goes live, but nothing is published, so the page's status is expected to read
    // Waiting for audio.
    postJson(stream + "/go-live", Json::object(), creator.token);
    ASSERT_EQ(postJson(stream + "/scripture", Json{{"ref", "John 3:16"}}, creator.token).status,
              200);
    auto song = postJson(
        stream + "/songs",
        Json{{"title", "Be Thou My Vision"},
             {"body", "Be Thou my vision, O Lord of my heart\n\nNaught be all else to me"}},
        creator.token);

    // The page opens only after the verse is set; waitFor gives it up to 20 s to appear.
    HeadlessBrowser browser(origin() + "/listen/" + creator.streams[0]);
    ASSERT_TRUE(browser.started());
    const auto limit = std::chrono::seconds(20);
    EXPECT_TRUE(
        browser.waitFor("document.getElementById('board-text').textContent.startsWith('For God so "
                        "loved the world')",
                        limit));
    EXPECT_EQ(browser.evaluate("document.getElementById('board-caption').textContent"),
              "John 3:16");
    EXPECT_EQ(browser.evaluate("document.getElementById('status').textContent"),
              "Waiting for audio");

    const std::string cue =
        stream + "/songs/" + std::to_string(song.body["song"]["id"].get<int>()) + "/cue";
    // Index 1 picks the second of the two parts the body splits into at its blank line, hence the
    // caption 2 / 2.
    ASSERT_EQ(postJson(cue, Json{{"slide_index", 1}}, creator.token).status, 200);
    EXPECT_TRUE(browser.waitFor(
        "document.getElementById('board-text').textContent === 'Naught be all else to me'", limit));
    EXPECT_EQ(browser.evaluate("document.getElementById('board-caption').textContent"),
              "Be Thou My Vision — 2 / 2");
    EXPECT_EQ(browser.evaluate("document.body.innerText.includes('For God so loved')"), false)
        << "the slide replaced the verse";

    const std::string png = browser.screenshot();
    ASSERT_GT(png.size(), 1000u);
    // The eight bytes every PNG file begins with.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    std::filesystem::create_directories(DEVSERVICE_TEST_OUTPUT_DIR);
    std::ofstream(std::filesystem::path(DEVSERVICE_TEST_OUTPUT_DIR) / "listen-page.png",
                  std::ios::binary)
        << png;
}

// What the studio publishes reaches a listener who presses Listen: the
// page's own WebRTC statistics show packets and sound energy arriving.
TEST_F(ServiceListenBrowser, ListenerHearsWhatTheStudioPublishes) {
    Creator creator = newCreator();
    const std::string stream = "/api/v1/streams/" + creator.streams[0];
    const std::string whipUrl =
        postJson(stream + "/go-live", Json::object(), creator.token).body["publish"]["whip_url"];
    TonePublisher publisher;
    auto published = toReply(
        client().Post(whipUrl.substr(origin().size()), publisher.offer(), "application/sdp"));
    ASSERT_EQ(published.status, 201) << published.raw;
    // The raw SDP answer completes the publisher's side of the connection.
    publisher.answer(published.raw);

    HeadlessBrowser browser(origin() + "/listen/" + creator.streams[0]);
    ASSERT_TRUE(browser.started());
    EXPECT_TRUE(browser.waitFor("document.getElementById('status').textContent === 'On air'",
                                std::chrono::seconds(20)));
    // evaluate sends userGesture, so the click counts as the listener's own act.
    browser.evaluate("document.getElementById('play').click()");
    const std::string received = R"((async () => {
        if (!window.listenPeer) return false;
        let packets = 0, energy = 0;
        (await listenPeer.getStats()).forEach((s) => {
          if (s.type === "inbound-rtp" && s.kind === "audio") {
            packets = s.packetsReceived || 0; energy = s.totalAudioEnergy || 0;
          }
        });
        return packets > 100 && energy > 0;
      })())";
    // Over 100 packets and a nonzero totalAudioEnergy show sound arriving, not just a connection.
    // On failure the player state text is printed.
    EXPECT_TRUE(browser.waitFor(received, std::chrono::seconds(30)))
        << browser.evaluate("document.getElementById('player-state').textContent");
    EXPECT_EQ(browser.evaluate("document.getElementById('player-state').textContent"),
              "Listening live.");

    const std::string png = browser.screenshot();
    std::filesystem::create_directories(DEVSERVICE_TEST_OUTPUT_DIR);
    std::ofstream(std::filesystem::path(DEVSERVICE_TEST_OUTPUT_DIR) / "listen-page-playing.png",
                  std::ios::binary)
        << png;
}

}  // namespace
}  // namespace devservice::testing
