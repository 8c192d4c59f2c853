// NDI intake end to end below the console: the host's receiver service on the
// stand-in runtime, the panel's state on the app's end of the channel, the
// stand-in streaming service, and its listen page open in headless Chromium.

#include "app/console/ndi_panel_state.h"
#include "app/services/api_client.h"
#include "app/services/live_board_sync.h"
#include "tests/devservice/headless_browser.h"
#include "tests/devservice/service_fixture.h"
#include "tests/support/async.h"
#include "tests/support/ndi_standin_host.h"

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;

// Uses the service fixture as is; the test builds its own NDI host, panel and browser.
class NdiIntake : public devservice::testing::ServiceTest {};

TEST_F(NdiIntake, AChangingSourcesStillsReachTheListenPageOneUploadAtATime) {
    // The listen page is opened in a Chromium binary at this path; without it the test stops here.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium"));
    const auto creator = newCreator();
    const std::string path = "/api/v1/streams/" + creator.streams[0];
    // Puts the stream live through the service's own endpoint before any panel exists.
    postJson(path + "/go-live", Json::object(), creator.token);

    setenv("VELTRANE_NDI_STANDIN_SOURCES", "STAGE-PC (Motion)|changing|size=640x360|fps=30", 1);
    testsupport::NdiStandInHost host;

    ApiClient api(QString::fromStdString(origin() + "/api/v1"));
    api.token = QString::fromStdString(creator.token);
    LiveBoardSync board;
    NdiPanelState panel(api, QString::fromStdString(creator.streams[0]), board, NdiPlatform{&host.app, {}});
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> uploadStarts;
    bool wasUploading = false;
    // Records the elapsed time at each false-to-true edge of uploading, so each entry is the start
    // of one upload.
    QObject::connect(&panel, &NdiPanelState::changed, [&] {
        if (panel.uploading() && !wasUploading) uploadStarts.push_back(clock.elapsed());
        wasUploading = panel.uploading();
    });

    testsupport::await(panel.boot());
    ASSERT_EQ(panel.bridge().sources(), QList<NdiSource>{{"STAGE-PC (Motion)"}});
    testsupport::await(panel.connect(NdiSource{"STAGE-PC (Motion)"}));

    devservice::testing::HeadlessBrowser browser(origin() + "/listen/" + creator.streams[0]);
    ASSERT_TRUE(browser.started());
    std::set<std::string> shown;
    // Polls the page for up to 30 s, collecting each distinct src of the still once it is shown,
    // fully loaded and 640 pixels wide; three different sources prove the changing picture keeps
    // reaching the page.
    const bool changing = testsupport::waitUntil(
        [&] {
            const auto src = browser.evaluate(
                "(() => { const s = document.getElementById('board-still');"
                " return s.style.display === 'block' && s.complete && s.naturalWidth === 640"
                " ? s.src : ''; })()");
            if (src.is_string() && !src.get<std::string>().empty()) shown.insert(src.get<std::string>());
            return shown.size() >= 3;
        },
        30s);
    EXPECT_TRUE(changing) << shown.size() << " stills seen";
    EXPECT_EQ(browser.evaluate("document.getElementById('board-caption').textContent"),
              "STAGE-PC (Motion)");
    EXPECT_EQ(board.mode(), LiveBoardMode::Ndi);

    // The loop compares consecutive starts: starts at 0, 480 and 1010 ms give gaps of 480 and 530,
    // both at least 450.
    ASSERT_GE(uploadStarts.size(), 3u);
    for (std::size_t i = 1; i < uploadStarts.size(); ++i)
        EXPECT_GE(uploadStarts[i] - uploadStarts[i - 1], 450) << "upload " << i;

    const std::string png = browser.screenshot();
    // NDI_TEST_OUTPUT_DIR is a macro, so the folder is fixed at build time; the screenshot is
    // saved there as a record of the page.
    std::filesystem::create_directories(NDI_TEST_OUTPUT_DIR);
    std::ofstream(std::filesystem::path(NDI_TEST_OUTPUT_DIR) / "ndi-listen-page.png",
                  std::ios::binary)
        << png;
}

}  // namespace
