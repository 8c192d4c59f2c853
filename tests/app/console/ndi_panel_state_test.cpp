/*
 * Tests the NDI panel state against a scripted fake host, a real HTTP server on loopback that
 * answers the cue endpoint, and a clock the test sets by hand. Each test gets a panel on stream
 * s-1. By default the host answers connect, disconnect, status and listSources, and the server
 * accepts posting and deleting the NDI cue; tests override those answers before acting. stillAt()
 * moves the clock and pushes a frame, then waits until the panel reports it, so upload spacing can
 * be checked in exact milliseconds. uploads() counts POSTs to the cue path from the server's log.
 */
#include "app/console/ndi_panel_state.h"
#include "app/services/api_client.h"
#include "app/services/api_exception.h"
#include "app/services/live_board_sync.h"
#include "tests/app/services/fake_ndi_host.h"
#include "tests/support/async.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

using engine::Value;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

// The scripted routes and the upload counter both use this path, so they must agree.
const char* const kCuePath = "/api/v1/streams/s-1/ndi";
// A successful cue answer naming source A and an image URL.
const char* const kCueAnswer = R"j({"ndi":{"source":"A","image_url":"http://x/1.jpg"}})j";

// The panel state against a scripted host, a real HTTP service on loopback
// and a clock the test moves.
class NdiPanel : public ::testing::Test {
protected:
    // Default answers are in place before the panel exists; tests replace them later with on() or
    // fail().
    NdiPanel() {
        api.token = QStringLiteral("tok");
        host.on("connect", FakeNdiHost::map({{"ok", Value(true)}}));
        host.on("disconnect", FakeNdiHost::map({{"ok", Value(true)}}));
        host.on("status", FakeNdiHost::map({{"available", Value(true)},
                                            {"message", Value("NDI runtime ready")}}));
        host.on("listSources", FakeNdiHost::sourcesAnswer({"A", "B"}));
        server.on("POST", kCuePath, {200, kCueAnswer});
        server.on("DELETE", kCuePath, {200, "{}"});
        // The clock lambda returns nowUs in microseconds, which is why stillAt scales its
        // milliseconds by 1000.
        state = std::make_unique<NdiPanelState>(
            api, QStringLiteral("s-1"), board,
            NdiPlatform{&host.app, [this](const QString& url) { opened << url; }},
            [this] { return nowUs; });
        // Counts frameArrived signals so stillAt can wait until its frame has been handled.
        QObject::connect(state.get(), &NdiPanelState::frameArrived, [this] { ++framesSeen; });
    }

    std::size_t uploads() const {
        std::size_t n = 0;
        // Adds one for each recorded POST to the cue path; DELETEs from clear() are not counted.
        for (const auto& r : server.requests()) n += r.method == "POST" && r.path == kCuePath;
        return n;
    }
    // A still from the host at `ms` on the panel's clock.
    void stillAt(qint64 ms) {
        // stillAt(200), for example, sets the panel's clock to 200000 µs.
        nowUs = ms * 1000;
        const std::size_t before = framesSeen;
        host.sendFrame(FakeNdiHost::jpeg(), "A");
        // Waits until the count passes its old value, so the panel has handled this frame before
        // the test checks uploading.
        ASSERT_TRUE(testsupport::waitUntil([&] { return framesSeen > before; }));
    }
    bool settled() {
        // True once no upload is in progress within waitUntil's default time, false if one is
        // still running then.
        return testsupport::waitUntil([&] { return !state->uploading(); });
    }

    FakeNdiHost host;
    testsupport::ScriptedServer server;
    ApiClient api{QString::fromStdString(server.url("/api/v1"))};
    LiveBoardSync board;
    qint64 nowUs = 0;
    QStringList opened;
    std::unique_ptr<NdiPanelState> state;
    std::size_t framesSeen = 0;
};

}  // namespace

TEST_F(NdiPanel, BootWordsTheStatusFromTheHost) {
    const struct {
        const char* name;
        Value listing;
        const char* status;
    } cases[] = {
        {"host message",
         FakeNdiHost::sourcesAnswer({"A"}, "Install NDI Tools / NDI Runtime, then restart Studio."),
         "Install NDI Tools / NDI Runtime, then restart Studio."},
        {"no sources", FakeNdiHost::sourcesAnswer({}),
         "No NDI sources yet — enable NDI in EasyWorship, vMix, or OBS."},
        {"sources", FakeNdiHost::sourcesAnswer({"A"}), "Pick a source to show on listen."},
    };
    // Before boot, the panel shows its searching sentence.
    EXPECT_EQ(state->status(), "Looking for NDI sources…");
    // Each case replaces the listing and boots again on the same panel, so boot rewrites the
    // status every time; a message from the host wins over the source list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.on("listSources", c.listing);
        await(state->boot());
        EXPECT_EQ(state->status(), c.status);
        EXPECT_TRUE(state->hostChecked());
    }
    // With the host gone, the panel says NDI is missing from this build and the bridge reports
    // itself unavailable.
    host.vanish();
    await(state->boot());
    EXPECT_EQ(state->status(), "NDI is not available in this Studio build.");
    EXPECT_FALSE(state->bridge().available());
}

TEST_F(NdiPanel, ConnectSaysWhatIsReceivedOrWhyNot) {
    const struct {
        const char* name;
        bool showOnListen;
        // An empty outer optional means connect succeeds; an empty inner one means the host
        // refuses without a message, and the panel then says just "Could not connect."
        std::optional<std::optional<std::string>> refusal;  // the host's message, if it refuses
        const char* status;
    } cases[] = {
        {"on listen", true, std::nullopt, "Receiving A — showing on listen"},
        {"preview only", false, std::nullopt, "Receiving A — preview only"},
        {"refused", true, std::optional<std::string>("Could not connect to that NDI source."),
         "Could not connect to that NDI source."},
        {"refused in silence", true, std::optional<std::string>(), "Could not connect."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal)
            host.fail("connect", "ndi_connect", *c.refusal);
        else
            host.on("connect", FakeNdiHost::map({{"ok", Value(true)}}));
        // showOnListen decides which of the two success sentences appears.
        state->setShowOnListen(c.showOnListen);
        // The task is started but not awaited, so the connecting flag and sentence can be checked
        // while it is still running.
        auto connecting = state->connect(NdiSource{"A"});
        EXPECT_TRUE(state->connecting());
        EXPECT_EQ(state->status(), "Connecting to A…");
        await(std::move(connecting));
        EXPECT_FALSE(state->connecting());
        EXPECT_EQ(state->status(), c.status);
    }
}

// At 0 the first still uploads; at 200 only 200 ms have passed, so it is dropped; at 500 it goes.
// With a 300 ms slow reply, the still at 1000 starts an upload and the one at 1600 arrives while
// it is still waiting, so it is dropped although 600 ms have passed on the panel's clock. That
// makes three uploads in all.
TEST_F(NdiPanel, StillsAreSentOneAtATimeAndAtLeast450MsApart) {
    await(state->connect(NdiSource{"A"}));
    stillAt(0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(uploads(), 1u);
    stillAt(200);  // too soon: dropped, not queued
    EXPECT_FALSE(state->uploading());
    stillAt(500);
    ASSERT_TRUE(settled());
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(state->status(), "Showing A on listen");
    EXPECT_EQ(board.mode(), LiveBoardMode::Ndi);

    // While one is on its way, later stills wait for nothing.
    server.on("POST", kCuePath, {200, kCueAnswer, "application/json", {}, 300ms});
    stillAt(1000);
    EXPECT_TRUE(state->uploading());
    stillAt(1600);
    ASSERT_TRUE(settled());
    EXPECT_EQ(uploads(), 3u);
}

TEST_F(NdiPanel, PreviewOnlyShowsStillsWithoutSendingThem) {
    // With showOnListen off, frames are kept as the last frame but nothing is posted; turning it
    // back on changes only the sentence.
    state->setShowOnListen(false);
    await(state->connect(NdiSource{"A"}));
    stillAt(0);
    stillAt(1000);
    EXPECT_TRUE(state->bridge().lastFrame().has_value());
    EXPECT_EQ(uploads(), 0u);
    EXPECT_EQ(state->status(), "Receiving A — preview only");
    state->setShowOnListen(true);
    EXPECT_EQ(state->status(), "Receiving A — showing on listen");
}

TEST_F(NdiPanel, AnotherPanelTakingTheListenPageIsSaidUntilTheNextStill) {
    await(state->connect(NdiSource{"A"}));
    stillAt(0);
    ASSERT_TRUE(settled());
    // markSong stands for another panel putting a song on the shared board, which the NDI panel
    // hears through it.
    board.markSong();
    EXPECT_EQ(state->status(), "No NDI on listen");
    board.markCleared();  // another panel clearing its own item changes nothing here
    EXPECT_EQ(state->status(), "No NDI on listen");
    // The next still is uploaded again and takes the board back to NDI mode.
    stillAt(1000);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->status(), "Showing A on listen");
    EXPECT_EQ(board.mode(), LiveBoardMode::Ndi);
}

TEST_F(NdiPanel, ServiceRefusalsShowTheServicesSentence) {
    // Both refusals carry a message field, which the panel shows word for word as its status.
    server.on("POST", kCuePath, {422, R"({"message":"That still is too large for the listen page."})"});
    server.on("DELETE", kCuePath, {423, R"({"message":"The listen page is locked by another studio."})"});

    await(state->connect(NdiSource{"A"}));
    stillAt(0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->status(), "That still is too large for the listen page.");
    // A refused upload leaves the board's mode unset.
    EXPECT_EQ(board.mode(), std::nullopt);

    await(state->clear());
    EXPECT_EQ(state->status(), "The listen page is locked by another studio.");
    // After a refused clear, a successful one resets the board; marking it NDI first shows that
    // the mode really is cleared.
    server.on("DELETE", kCuePath, {200, "{}"});
    board.markNdi();
    await(state->clear());
    EXPECT_EQ(state->status(), "NDI cleared from listen");
    EXPECT_EQ(board.mode(), std::nullopt);
}

TEST_F(NdiPanel, AQuietSourceIsReportedAndItsReturnToo) {
    await(state->connect(NdiSource{"A"}));
    // Builds a status push for a connected A with the given signal flag and message.
    const auto status = [](bool signal, const char* message) {
        return FakeNdiHost::map({{"available", Value(true)},
                                 {"connected", Value(true)},
                                 {"source", Value("A")},
                                 {"message", Value(message)},
                                 {"signal", Value(signal)}});
    };
    host.send("status", status(false, "No picture from A — check that it is on and sending NDI."));
    // Status pushes arrive asynchronously, so the test waits for signalLost to flip before reading
    // the sentence.
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->bridge().signalLost(); }));
    EXPECT_EQ(state->status(), "No picture from A — check that it is on and sending NDI.");
    host.send("status", status(true, "Receiving A"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !state->bridge().signalLost(); }));
    EXPECT_EQ(state->status(), "Receiving A — showing on listen");
}

TEST_F(NdiPanel, ToolsPageAndClosingThePanel) {
    // The tools page goes through the platform's open-URL callback, recorded in opened.
    state->openNdiTools();
    EXPECT_EQ(opened, QStringList{state->ndiToolsUrl()});
    await(state->connect(NdiSource{"A"}));
    // Destroying the panel while connected must send exactly one disconnect to the host.
    state.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.count("disconnect") == 1; }));
}

TEST_F(NdiPanel, ARefusedConnectShowsWhatTheHostIsLeftWith) {
    await(state->connect(NdiSource{"A"}));
    ASSERT_TRUE(state->bridge().connected());
    // The host ends the old connection before it tries the new one.
    host.fail("connect", "ndi_connect", "Could not connect to that NDI source.");
    // After the refusal, the host reports no connection and an empty source.
    host.on("status", FakeNdiHost::map({{"available", Value(true)},
                                        {"connected", Value(false)},
                                        {"source", Value("")},
                                        {"message", Value("NDI runtime ready")}}));
    await(state->connect(NdiSource{"B"}));
    EXPECT_EQ(state->status(), "Could not connect to that NDI source.");
    // The panel must follow the host's status after a refused connect, not its own earlier
    // connection to A.
    EXPECT_FALSE(state->bridge().connected()) << "A is no longer LIVE";
}

TEST_F(NdiPanel, AChannelThatDoesNotAnswerIsNotShownAsTheHostsSentence) {
    // vanish stops the host channel answering; the panel then names the source instead of
    // repeating a host sentence.
    host.vanish();
    await(state->connect(NdiSource{"A"}));
    EXPECT_EQ(state->status(), "Could not connect to A.");
}

TEST_F(NdiPanel, WhatWasOnItsWayAtDisconnectSaysNothingAfter) {
    await(state->connect(NdiSource{"A"}));
    // An upload in flight when Disconnect is pressed.
    server.on("POST", kCuePath, {200, kCueAnswer, "application/json", {}, 300ms});
    stillAt(0);
    ASSERT_TRUE(state->uploading());
    await(state->disconnect());
    const QString afterDisconnect = state->status();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->status(), afterDisconnect);
    EXPECT_NE(board.mode(), LiveBoardMode::Ndi);

    // A still the host sent just before it heard the disconnect starts nothing.
    await(state->connect(NdiSource{"A"}));
    const std::size_t before = uploads();
    // 5 s on the panel's clock is far past the spacing, so only the disconnect can keep this still
    // from uploading.
    nowUs = 5'000'000;
    host.sendFrame(FakeNdiHost::jpeg(), "A");
    await(state->disconnect());  // the still was delivered before the answer
    EXPECT_FALSE(state->uploading());
    // Waits 300 ms for any POST and expects none; the disconnect also drops the panel's last
    // frame.
    EXPECT_FALSE(testsupport::waitUntil([&] { return uploads() > before; }, 300ms));
    EXPECT_FALSE(state->bridge().lastFrame());
}
