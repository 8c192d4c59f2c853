#include "tests/devservice/headless_browser.h"
#include "tests/devservice/service_fixture.h"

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
    postJson(stream + "/go-live", Json::object(), creator.token);
    ASSERT_EQ(postJson(stream + "/scripture", Json{{"ref", "John 3:16"}}, creator.token).status,
              200);
    auto song = postJson(
        stream + "/songs",
        Json{{"title", "Be Thou My Vision"},
             {"body", "Be Thou my vision, O Lord of my heart\n\nNaught be all else to me"}},
        creator.token);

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
    ASSERT_EQ(postJson(cue, Json{{"slide_index", 1}}, creator.token).status, 200);
    EXPECT_TRUE(browser.waitFor(
        "document.getElementById('board-text').textContent === 'Naught be all else to me'", limit));
    EXPECT_EQ(browser.evaluate("document.getElementById('board-caption').textContent"),
              "Be Thou My Vision — 2 / 2");
    EXPECT_EQ(browser.evaluate("document.body.innerText.includes('For God so loved')"), false)
        << "the slide replaced the verse";

    const std::string png = browser.screenshot();
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    std::filesystem::create_directories(DEVSERVICE_TEST_OUTPUT_DIR);
    std::ofstream(std::filesystem::path(DEVSERVICE_TEST_OUTPUT_DIR) / "listen-page.png",
                  std::ios::binary)
        << png;
}

}  // namespace
}  // namespace devservice::testing
