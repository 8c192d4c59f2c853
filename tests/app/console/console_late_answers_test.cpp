// Operations that overlap: answers that come back after the operator moved
// on, and failures that arrive when the service has already moved.

#include "tests/app/console/console_fixture.h"

#include <QDir>
#include <QFile>

using consoletest::ConsoleFixture;
using consoletest::kMidweek;
using consoletest::kSunday;
using consoletest::streamJson;
using testsupport::await;
using testsupport::waitUntil;

namespace {

using std::chrono::milliseconds;


// Fixture for operations that overlap: slow answers let a test start one call, act while it is in
// flight, and await it after.
struct LateAnswers : ConsoleFixture {
    // Standing by on s1 (or the remembered stream) with the mic armed.
    void standBy() {
        // Both streams are answered quietly, so either one can be selected during a test.
        home({kSunday, kMidweek});
        quietStream("s1");
        quietStream("s2");
        await(make().bootstrap());
        ASSERT_TRUE(state->session().goLiveAllowed());
    }
    // Registers a JSON answer under the /api/v1 prefix that arrives after the delay (300 ms unless
    // given), leaving time to switch or cancel in between.
    void slow(const std::string& method, const std::string& path, int status, std::string body,
              milliseconds delay = milliseconds(300)) {
        server.on(method, "/api/v1" + path, {status, std::move(body), "application/json", {}, delay});
    }
    // Serves a library asset's file as audio/mpeg with body "ID3audio-<id>". The delay lets one
    // entry of a restore lag behind the others.
    void serveFile(const std::string& stream, int id, milliseconds delay = milliseconds(0)) {
        server.on("GET", "/api/v1/streams/" + stream + "/library/" + std::to_string(id) + "/file",
                  {200, "ID3audio-" + std::to_string(id), "audio/mpeg", {}, delay});
    }
    // Ids of the queue persisted for the stream uuid, in saved order.
    QStringList savedIds(const QString& uuid) const {
        QStringList ids;
        for (const auto& e : state->queueStore().load(uuid)) ids << e.id;
        return ids;
    }
    // Ids of the tracks the mixer currently holds, in mixer order.
    QStringList mixerTracks() const {
        QStringList ids;
        for (const auto& t : state->mixer().tracks()) ids << t.id();
        return ids;
    }
    // True if any request went to the path; the /api/v1 prefix is added here, so callers pass the
    // short path.
    bool asked(const std::string& path) const {
        for (const auto& r : server.requests())
            if (r.path == "/api/v1" + path) return true;
        return false;
    }
    // Writes a small file whose body starts with "ID3" into a "picked" folder and returns its full
    // path. EXPECT is used rather than ASSERT because gtest's ASSERT macros need a void function.
    QString writeFile(const QString& name) const {
        QDir().mkpath(folders->dir.filePath("picked"));
        QFile file(folders->dir.filePath("picked/" + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3 picked");
        return file.fileName();
    }
};

}  // namespace

// s2 is remembered while the home's open event belongs to s1, so start-up lands on s2 without
// taking s1's event or a pending resume.
TEST_F(LateAnswers, StartUpOnARememberedStreamHoldsNoEventOfAnother) {
    remember("s2");
    home({streamJson("s1", "Sunday Service", "live"), kMidweek},
         R"("can_broadcast":true,"open_event":{"id":9,"status":"live","url":"http://l/9"})");
    quietStream("s2");
    await(make().bootstrap());
    EXPECT_EQ(s().stream->uuid(), "s2");
    EXPECT_FALSE(s().event) << "the home's open event is s1's";
    EXPECT_FALSE(s().resumePending);

    answer("POST", "/streams/s2/go-live", 200, R"({"publish":{"whip_url":"http://w/2"}})");
    await(state->session().goLive());
    // An empty body carries no event_id, so the service is asked for a new event, not to resume
    // s1's event 9.
    EXPECT_EQ(lastBodyTo("/streams/s2/go-live"), "{}");
    EXPECT_TRUE(s().onAir);
}

TEST_F(LateAnswers, ASwitchWhileGoingLiveIsRefusedAndTheBroadcastStaysWithItsStream) {
    standBy();
    slow("POST", "/streams/s1/go-live", 200, R"({"publish":{"whip_url":"http://w/1"}})");
    // Not awaited yet: the switch below runs while go-live is still in flight.
    auto going = state->session().goLive();
    await(state->selectStream(QStringLiteral("s2")));
    EXPECT_EQ(shownError(), "End or pause the current broadcast before switching channels.");
    await(std::move(going));
    EXPECT_EQ(s().stream->uuid(), "s1");
    EXPECT_TRUE(s().onAir);
    // The refused stream is not remembered, so a restart would not land on it either.
    EXPECT_EQ(auth.streamUuid(), std::nullopt) << "the refused choice is not remembered";

    // Pausing is not a moment to switch either: Pause would land on the other stream.
    slow("POST", "/streams/s1/pause", 200, R"({"stream":)" + kSunday + "}");
    auto pausing = state->session().pause();
    await(state->selectStream(QStringLiteral("s2")));
    await(std::move(pausing));
    EXPECT_EQ(s().stream->uuid(), "s1");
    // The pause finished on s1, and s1 holds the pending resume.
    EXPECT_TRUE(s().resumePending);
}

TEST_F(LateAnswers, AnUploadThatFinishesAfterASwitchStaysWithItsStream) {
    standBy();
    picker->answers.push_back(engine::PickedFile{"Hymn.mp3", writeFile("Hymn.mp3")});
    slow("POST", "/streams/s1/library", 201, R"({"asset":{"id":7,"title":"Hymn.mp3","url":"http://cdn/7.mp3"}})");
    auto uploading = state->playlist().upload();
    // Waits until the upload is really in flight, so the switch happens mid-upload and not before
    // it.
    ASSERT_TRUE(waitUntil([&] { return state->playlist().fields().uploading; }));
    await(state->selectStream(QStringLiteral("s2")));
    await(std::move(uploading));
    EXPECT_TRUE(engine->queued.empty()) << "nothing of s1 plays on s2";
    EXPECT_TRUE(savedIds("s2").isEmpty());
    EXPECT_EQ(savedIds("s1"), QStringList{"asset-7"}) << "it waits in its own stream's queue";
    // The late upload's completion does not replace the switch's status, and the uploading flag is
    // cleared anyway.
    EXPECT_EQ(status(), "Switched to Midweek Prayer.");
    EXPECT_FALSE(state->playlist().fields().uploading);
}

TEST_F(LateAnswers, WhatIsQueuedOrRemovedDuringARestoreStaysSo) {
    standBy();
    // Asset 1's file is slow and asset 5's is immediate. Entry "x" carries only an https URL and
    // no asset id, so it goes to the mixer at once.
    serveFile("s1", 1, milliseconds(300));
    serveFile("s1", 5);
    state->queueStore().save("s1", {{"x", "Streamed", "https://cdn/x.mp3"}, {"asset-1", "One", "http://cdn/1.mp3", 1}});
    auto restoring = state->playlist().restoreSavedQueue("s1");
    ASSERT_EQ(mixerTracks(), QStringList{"x"});  // the first entry is in; the second downloads
    await(state->playlist().removeQueued("x"));
    await(state->playlist().queueAsset(LibraryAsset::fromJson(
        Json{{"id", 5}, {"title", "Five"}, {"url", "http://cdn/5.mp3"}, {"original_filename", "five.mp3"}})));
    await(std::move(restoring));
    // Trace: "x" removed while restoring, asset-5 queued during it, asset-1 arriving last; the
    // mixer ends with asset-5 then asset-1.
    EXPECT_EQ(mixerTracks(), (QStringList{"asset-5", "asset-1"}));
    // The saved queue keeps the restored entry first and appends the newly queued one, and the
    // removed "x" stays out of both lists.
    EXPECT_EQ(savedIds("s1"), (QStringList{"asset-1", "asset-5"}));
}

TEST_F(LateAnswers, ARestoreLeavesWhatAlreadyPlaysAndWhatIsRemovedMeanwhile) {
    // Queued after a switch but before its restore read the saved queue: the
    // track is both playing and saved.
    standBy();
    serveFile("s1", 1, milliseconds(300));
    serveFile("s1", 5);
    const LibraryAsset five = LibraryAsset::fromJson(
        Json{{"id", 5}, {"title", "Five"}, {"url", "http://cdn/5.mp3"}, {"original_filename", "five.mp3"}});
    await(state->playlist().queueAsset(five));
    // Puts asset-1 ahead of the already-saved asset-5, so asset-5 is both playing and saved when
    // the restore starts.
    state->queueStore().save("s1", {{"asset-1", "One", "http://cdn/1.mp3", 1}, state->queueStore().load("s1")[0]});
    // Marks where the engine's queue log stood, so only later queue calls are counted.
    const auto queuedBefore = engine->queued.size();
    auto restoring = state->playlist().restoreSavedQueue("s1");
    await(state->playlist().removeQueued("asset-5"));  // while asset-1 downloads
    await(std::move(restoring));
    // Removing asset-5 during the restore sticks: the restore does not bring it back from the
    // saved list.
    EXPECT_EQ(mixerTracks(), QStringList{"asset-1"}) << "the removed track came back";
    EXPECT_EQ(savedIds("s1"), QStringList{"asset-1"});

    await(state->playlist().queueAsset(five));
    await(state->playlist().restoreSavedQueue("s1"));
    int fives = 0;
    // Counts asset-5 queue calls since the mark: queueAsset gives one, and the second restore must
    // add none for a track already playing, so the count is 1.
    for (std::size_t i = queuedBefore; i < engine->queued.size(); ++i) fives += engine->queued[i].trackId == "asset-5";
    EXPECT_EQ(fives, 1) << "a playing track was queued again";
    EXPECT_EQ(savedIds("s1"), (QStringList{"asset-1", "asset-5"}));
}

TEST_F(LateAnswers, ASwitchDuringARestoreKeepsEachStreamsTracksApart) {
    standBy();
    serveFile("s1", 1, milliseconds(300));
    serveFile("s1", 2);
    const QList<PlaylistQueueEntry> sunday = {{"asset-1", "One", "http://cdn/1.mp3", 1},
                                              {"asset-2", "Two", "http://cdn/2.mp3", 2}};
    state->queueStore().save("s1", sunday);
    state->queueStore().save("s2", {{"y", "Psalm", "https://cdn/y.mp3"}});
    auto restoring = state->playlist().restoreSavedQueue("s1");
    // The switch lands while asset-1's file is still delayed, so s1's restore has to stop partway.
    await(state->selectStream(QStringLiteral("s2")));
    await(std::move(restoring));
    EXPECT_EQ(mixerTracks(), QStringList{"y"}) << "s2's own restore ran, s1's stopped";
    EXPECT_EQ(savedIds("s1"), (QStringList{"asset-1", "asset-2"}));
    EXPECT_EQ(savedIds("s2"), QStringList{"y"});
    // None of s1's asset files was fetched under s2's paths after the switch.
    EXPECT_FALSE(asked("/streams/s2/library/1/file"));
    EXPECT_FALSE(asked("/streams/s2/library/2/file"));
    // The restoring flag is cleared once both restores are done.
    EXPECT_FALSE(state->playlist().fields().restoring);
}

TEST_F(LateAnswers, ALateGalleryAnswerOfTheOldStreamIsDropped) {
    standBy();
    // Both answers are slow and belong to s1. They arrive after the switch to s2 and must not fill
    // s2's gallery or library.
    slow("GET", "/streams/s1/gallery", 200, R"({"images":[{"id":5,"url":"","type":"image"}]})");
    slow("GET", "/streams/s1/library", 200, R"({"assets":[{"id":3,"title":"Hymn","url":"u"}]})");
    auto gallery = state->gallery().refreshGallery();
    auto library = state->playlist().refreshLibrary();
    await(state->selectStream(QStringLiteral("s2")));
    await(std::move(gallery));
    await(std::move(library));
    EXPECT_TRUE(state->gallery().items().isEmpty());
    EXPECT_TRUE(state->playlist().fields().library.isEmpty());
}

TEST_F(LateAnswers, PauseOrEndThatCannotStopThePublicationSaysSo) {
    // Each pass starts from a fresh engine and a fresh stand-by, so stopFails and the call log of
    // one pass do not leak into the other.
    for (const std::string how : {"pause", "end"}) {
        engine = std::make_shared<consoletest::FakeMixerEngine>();
        standBy();
        answer("POST", "/streams/s1/go-live", 200, R"({"publish":{"whip_url":"http://w/1"},"event":{"id":4,"status":"live"}})");
        await(state->session().goLive());
        ASSERT_TRUE(s().onAir);
        engine->stopFails = true;
        answer("POST", "/streams/s1/" + how, 200, R"({"stream":)" + kSunday + "}");
        await(how == "pause" ? state->session().pause() : state->session().end());
        // The service call succeeded, so the console leaves the air even though the publication
        // would not stop. Only pause keeps a resume pending.
        EXPECT_FALSE(s().onAir) << how << ": the service is no longer live";
        EXPECT_EQ(s().resumePending, how == "pause") << how;
        EXPECT_EQ(shownError(), "The publication would not stop.") << how;
        EXPECT_FALSE(s().busy) << how;
    }
}

// The home answers 503, so start-up is offline with s1 remembered; a failing device list must
// still end with the mic armed.
TEST_F(LateAnswers, OfflineStartArmsTheMicEvenWhenListingDevicesFails) {
    engine->listFails = true;
    remember("s1");
    answer("GET", "/creator/home", 503, "");
    await(make().bootstrap());
    EXPECT_TRUE(engine->calls.contains("armMic")) << engine->calls.join(' ').toStdString();
    EXPECT_TRUE(state->mixer().micArmed());
}

TEST_F(LateAnswers, AnUploadOnAirLeavesPauseAndEndFree) {
    standBy();
    answer("POST", "/streams/s1/go-live", 200, R"({"publish":{"whip_url":"http://w/1"},"event":{"id":4,"status":"live"}})");
    await(state->session().goLive());
    picker->answers.push_back(engine::PickedFile{"Hymn.mp3", writeFile("Hymn.mp3")});
    slow("POST", "/streams/s1/library", 201, R"({"asset":{"id":7,"title":"Hymn.mp3","url":"http://cdn/7.mp3"}})",
         milliseconds(600));
    auto uploading = state->playlist().upload();
    ASSERT_TRUE(waitUntil([&] { return state->playlist().fields().uploading; }));
    // The console as a whole reports busy during the upload, while the session's own busy flag
    // stays false so Pause and End remain usable.
    EXPECT_TRUE(state->busy());
    EXPECT_FALSE(s().busy) << "Pause and End follow the broadcast alone";
    answer("POST", "/streams/s1/pause", 200, R"({"stream":)" + kSunday + "}");
    await(state->session().pause());
    EXPECT_TRUE(s().resumePending);
    // The pause does not interrupt the upload, which is still running when the pause returns.
    EXPECT_TRUE(state->playlist().fields().uploading);
    await(std::move(uploading));
}

// Signs in, then the home answers 401: the user is dropped, and start-up goes no further than
// that, so no engine call is made and no mixer exists.
TEST_F(LateAnswers, ASessionThatEndsAtStartUpStartsNoMixer) {
    answer("POST", "/auth/login", 200, R"({"token":"t-1","user":{"id":1,"name":"Ada","organizations":[]}})");
    await(auth.login(QStringLiteral("ada@example.org"), QStringLiteral("pw")));
    ASSERT_TRUE(auth.user());
    remember("s1");
    answer("GET", "/creator/home", 401, R"({"message":"Unauthenticated."})");
    await(make().bootstrap());
    EXPECT_FALSE(auth.user());
    EXPECT_TRUE(engine->calls.isEmpty()) << engine->calls.join(' ').toStdString();
    EXPECT_FALSE(state->mixer().hasEngine());
}
