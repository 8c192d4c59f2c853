// Library, queue memory, uploads, picked files, the microphone and the
// chassis' controls.

#include "app/console/console_text.h"
#include "tests/app/console/console_fixture.h"

#include <QDir>
#include <QFile>

using consoletest::ConsoleFixture;
using consoletest::streamJson;
using testsupport::await;

namespace {

std::string asset(int id, const std::string& title) {
    return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title +
           R"(","url":"http://cdn/)" + std::to_string(id) + R"(.mp3","original_filename":")" + title + R"(.mp3"})";
}

// Every test starts from a bootstrapped console whose home lists the single stream s1, titled
// Sunday, on which quietStream has been called; all queue, upload and mic calls below act on s1.
struct Playlist : ConsoleFixture {
    void SetUp() override {
        home({streamJson("s1", "Sunday")});
        quietStream("s1");
        await(make().bootstrap());
    }
    // Reads back what the queue store keeps for s1, which is what a later restoreSavedQueue starts
    // from.
    QList<PlaylistQueueEntry> saved() const { return state->queueStore().load("s1"); }
    QStringList savedIds() const {
        QStringList ids;
        for (const auto& e : saved()) ids << e.id;
        return ids;
    }
    // Answers the library file download for this id with the body ID3audio-<id>; each such GET
    // shows up in server.requests(), which is how tests count downloads.
    void serveFile(int id, int status = 200) {
        server.on("GET", "/api/v1/streams/s1/library/" + std::to_string(id) + "/file",
                  {status, "ID3audio-" + std::to_string(id), "audio/mpeg"});
    }
    // The path where queueing is expected to cache a downloaded asset, e.g. id 1 gives
    // <application support>/VeltraneStudio/playlist/vt-track-asset-1.mp3.
    QString cachePath(int id) const {
        return folders->applicationSupport() + QStringLiteral("/VeltraneStudio/playlist/vt-track-asset-%1.mp3").arg(id);
    }
    // Goes through LibraryAsset::fromJson, so the asset reaches queueAsset exactly as parsed from
    // a service answer.
    LibraryAsset libraryAsset(int id, const std::string& title) const {
        return LibraryAsset::fromJson(Json::parse(asset(id, title)));
    }
    // Creates the picked subfolder of the test folder, writes the bytes there and returns the full
    // path; a failed open is reported, but the path is still returned.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(folders->dir.filePath("picked"));
        QFile file(folders->dir.filePath("picked/" + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
};

}  // namespace

// Queue ids take the form asset-<id>; queueing asset 1 again after asset 2 leaves one entry each,
// ordered asset-2 then asset-1, so the saved entry moves to the end instead of doubling.
TEST_F(Playlist, QueueingDownloadsOnceAndRemembersTheAssetLast) {
    serveFile(1);
    serveFile(2);
    await(state->playlist().queueAsset(libraryAsset(1, "Hymn")));
    EXPECT_EQ(status(), "Queued “Hymn”.");
    EXPECT_EQ(engine->queued.back().source, cachePath(1));
    EXPECT_TRUE(QFile::exists(cachePath(1)));
    await(state->playlist().queueAsset(libraryAsset(2, "Psalm")));
    // Two downloads so far; the count must not grow when asset 1 is queued again from its cache
    // file.
    const auto downloads = server.requests().size();
    await(state->playlist().queueAsset(libraryAsset(1, "Hymn")));  // the cached file is reused
    EXPECT_EQ(server.requests().size(), downloads);
    EXPECT_EQ(savedIds(), (QStringList{"asset-2", "asset-1"}));
    EXPECT_EQ(saved().back().localPath, cachePath(1));
    EXPECT_EQ(saved().back().assetId, 1);
}

TEST_F(Playlist, QueueFailuresReadAsOperatorSentences) {
    serveFile(3);
    // The engine refuses asset-3, so the shown error pairs the queue sentence with the reason and
    // nothing is saved.
    engine->failingTracks << "asset-3";
    await(state->playlist().queueAsset(libraryAsset(3, "Gone")));
    EXPECT_EQ(shownError(), "Could not queue that track. That audio file is gone.");
    EXPECT_TRUE(saved().isEmpty());

    await(state->playlist().playQueued("missing"));
    EXPECT_EQ(shownError(), "That track is not in the playlist. Press Queue, then Play.");
    // restartQueued hands the id to the engine as play:asset-1 with no error, although nothing was
    // queued in this test.
    await(state->playlist().restartQueued("asset-1"));
    EXPECT_FALSE(error());
    EXPECT_TRUE(engine->calls.contains("play:asset-1"));
}

// Five saved entries, each a different case: a local file that exists, a local file that is gone,
// a track the engine refuses, a url with no asset id, and an entry with nothing to play from.
TEST_F(Playlist, RestoreQueuesWhatItCanAndKeepsTheRestForNextTime) {
    const QString kept = writeFile("kept.mp3", "ID3kept");
    serveFile(2);  // its local file was deleted: downloaded again into the same path
    // Each entry reads id, title, url, asset id, local path; x-5 has no url, asset id or path.
    QList<PlaylistQueueEntry> entries = {
        {"asset-1", "Kept", "", 1, kept},
        {"asset-2", "Deleted", "http://cdn/2.mp3", 2, folders->dir.filePath("deleted.mp3")},
        {"asset-3", "Failing", "http://cdn/3.mp3", 3, std::nullopt},
        {"x-4", "Streamed", "https://cdn/4.mp3", std::nullopt, std::nullopt},
        {"x-5", "Unusable", "", std::nullopt, std::nullopt},
    };
    serveFile(3);
    engine->failingTracks << "asset-3";
    state->queueStore().save("s1", entries);

    await(state->playlist().restoreSavedQueue("s1"));
    // Three of five: the kept file, the downloaded one and the streamed one; asset-3 failed and
    // x-5 was dropped.
    EXPECT_EQ(status(), "Restored 3 saved tracks.");
    EXPECT_FALSE(state->playlist().fields().restoring);
    ASSERT_EQ(engine->queued.size(), 3u);
    EXPECT_EQ(engine->queued[0].source, kept);
    EXPECT_EQ(engine->queued[1].source, cachePath(2));
    EXPECT_EQ(engine->queued[2].source, "https://cdn/4.mp3");  // no asset id: from its url
    // Restored first, the failed one after them; the unusable one is gone.
    EXPECT_EQ(savedIds(), (QStringList{"asset-1", "asset-2", "x-4", "asset-3"}));
    // The downloaded entry now remembers its cache path in place of the deleted one.
    EXPECT_EQ(saved()[1].localPath, cachePath(2));
}

// With b refused, a and c count as restored and the store keeps b, moved behind them.
TEST_F(Playlist, RestoreOfThreeWithOneFailingCountsTwo) {
    state->queueStore().save("s1", {{"a", "A", "https://cdn/a.mp3"}, {"b", "B", "https://cdn/b.mp3"},
                                    {"c", "C", "https://cdn/c.mp3"}});
    engine->failingTracks << "b";
    await(state->playlist().restoreSavedQueue("s1"));
    EXPECT_EQ(status(), "Restored 2 saved tracks.");
    EXPECT_EQ(savedIds(), (QStringList{"a", "c", "b"}));

    // The one that failed is tried again next time; those playing go on playing.
    engine->failingTracks.clear();
    // The second restore queues only b: a and c, already queued, are not queued again, so queued
    // grows by exactly one and the status uses the singular.
    const auto before = engine->queued.size();
    await(state->playlist().restoreSavedQueue("s1"));
    EXPECT_EQ(status(), "Restored 1 saved track.");
    ASSERT_EQ(engine->queued.size(), before + 1);
    EXPECT_EQ(engine->queued.back().trackId, "b");
    EXPECT_EQ(savedIds(), (QStringList{"a", "c", "b"}));
}

// removeQueued tells the engine to remove the track and drops its entry from the store, leaving b
// alone.
TEST_F(Playlist, RemovingForgetsTheSavedEntry) {
    state->queueStore().save("s1", {{"a", "A", "https://x/a"}, {"b", "B", "https://x/b"}});
    await(state->playlist().removeQueued("a"));
    EXPECT_TRUE(engine->calls.contains("remove:a"));
    EXPECT_EQ(savedIds(), QStringList{"b"});
}

// The upload POST answers with asset 7 and the library listing then holds it; the track is played
// from a temporary copy of the picked file, not downloaded.
TEST_F(Playlist, UploadPlaysThePickedCopyWithoutDownloadingIt) {
    const QString original = writeFile("Amazing Grace.mp3", "ID3grace");
    picker->answers.push_back(engine::PickedFile{"Amazing Grace.mp3", original});
    server.on("POST", "/api/v1/streams/s1/library",
              {201, R"({"asset":{"id":7,"title":"Amazing Grace.mp3","url":"http://cdn/7.mp3"}})"});
    answer("GET", "/streams/s1/library", 200, R"({"assets":[)" + asset(7, "Amazing Grace.mp3") + "]}");
    auto uploading = state->playlist().upload();
    await(std::move(uploading));
    // The picker is offered only these six audio extensions.
    EXPECT_EQ(picker->askedExtensions.back(), (QStringList{"mp3", "wav", "m4a", "aac", "ogg", "flac"}));
    EXPECT_EQ(status(), "Uploaded & queued “Amazing Grace.mp3”.");
    EXPECT_FALSE(s().busy);
    EXPECT_EQ(state->playlist().fields().library.size(), 1);
    const QString played = engine->queued.back().source;
    EXPECT_TRUE(played.startsWith(folders->temporary() + "/vt-upload-")) << played.toStdString();
    EXPECT_TRUE(played.endsWith(".mp3"));
    EXPECT_NE(played, original);  // a private copy
    EXPECT_EQ(savedIds(), QStringList{"asset-7"});
    // No request path contains /file, proving the uploaded track was never downloaded back.
    for (const auto& r : server.requests()) EXPECT_EQ(r.path.find("/file"), std::string::npos);

    // A refusal shows the service's sentence and frees the buttons.
    picker->answers.push_back(engine::PickedFile{"x.mp3", original});
    // A 413 whose body carries a message: that message is what the operator sees.
    server.on("POST", "/api/v1/streams/s1/library", {413, R"({"message":"That file is too large."})"});
    await(state->playlist().upload());
    EXPECT_EQ(shownError(), "That file is too large.");
    EXPECT_FALSE(s().busy);

    // Nothing picked: nothing happens.
    const auto before = server.requests().size();
    await(state->playlist().upload());
    EXPECT_EQ(server.requests().size(), before);
}

// pickedCopyExtension takes the text after the last dot, the whole name when there is no dot, and
// bin when nothing follows the dot: a.b.ogg gives ogg, README gives README, trailing. gives bin.
TEST_F(Playlist, PickedCopiesKeepTheirExtensionOrFallBack) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"hymn.flac", "flac"}, {"README", "README"}, {"trailing.", "bin"}, {"a.b.ogg", "ogg"},
    };
    for (const auto& [name, extension] : cases) {
        EXPECT_EQ(consoletext::pickedCopyExtension(name), extension);
        const QString source = writeFile(name, "bytes");
        // Each picked file is copied to a new path that ends with that extension.
        const auto copy = await(state->files().persistPickedStudioFile({name, source}));
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->endsWith("." + extension)) << copy->toStdString();
        EXPECT_NE(*copy, source);
    }
    // An empty file or a failed copy falls back to the picked file itself.
    const QString empty = writeFile("empty.wav", "");
    EXPECT_EQ(await(state->files().persistPickedStudioFile({"empty.wav", empty})), empty);
    // A picked file with no path gives no copy at all.
    EXPECT_EQ(await(state->files().persistPickedStudioFile({"none.wav", ""})), std::nullopt);
}

// Each case sets the permission and, for notDetermined, the operator's answer to the request;
// asked tells whether requestMicAccess was called, armed whether the mic ended armed.
TEST_F(Playlist, ChoosingAMicrophoneAsksOnlyAnUndecidedPermission) {
    const QString denied =
        "Microphone access is denied. Enable it in System Settings → Privacy & Security → Microphone.";
    struct Case {
        QString permission, answer, id;
        bool asked, armed;
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {"authorized", "", "usb-2", false, true, std::nullopt},
        {"notDetermined", "authorized", "usb-2", true, true, std::nullopt},
        {"notDetermined", "denied", "usb-2", true, false, denied},
        {"denied", "", "usb-2", false, false, denied},
        {"denied", "", "none", false, false, std::nullopt},  // "No Input" needs no permission
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.permission + " " + c.answer + " " + c.id).toStdString());
        // Every case starts from No Input, so the armed state of the previous case does not carry
        // over.
        await(state->mixer().setInputDevice("none"));
        engine->permission = c.permission;
        engine->operatorAnswer = c.answer;
        engine->calls.clear();
        // Puts known words on the status line so the check below can show selectMic left it alone.
        state->statusLine().say("Earlier words");
        await(state->chassis().selectMic(c.id));
        EXPECT_EQ(engine->calls.contains("requestMicAccess"), c.asked);
        // The device reaches the engine exactly when no error is expected; the denied No Input
        // case still sets none.
        EXPECT_EQ(engine->calls.contains("setInputDevice:" + c.id), !c.error);
        EXPECT_EQ(state->mixer().micArmed(), c.armed);
        EXPECT_EQ(error(), c.error);
        // Choosing is not arming: no busy spell, the status line is left alone.
        EXPECT_EQ(status(), "Earlier words");
        EXPECT_FALSE(s().busy);
    }
    // Nothing chosen does nothing.
    engine->calls.clear();
    // selectMic with no id makes no engine call, not even a permission check.
    await(state->chassis().selectMic(std::nullopt));
    EXPECT_TRUE(engine->calls.isEmpty());
}

TEST_F(Playlist, AMicrophoneThatCannotBeOpenedIsToldWithoutThePlatformFrame) {
    await(state->mixer().setInputDevice("none"));
    engine->inputFailure = "Device busy";
    await(state->chassis().selectMic(QStringLiteral("usb-2")));
    EXPECT_EQ(error(), "Device busy");
    EXPECT_FALSE(state->mixer().micArmed());
    // Choosing again once it works clears the sentence.
    engine->inputFailure.reset();
    await(state->chassis().selectMic(QStringLiteral("usb-2")));
    EXPECT_EQ(error(), std::nullopt);
    EXPECT_TRUE(state->mixer().micArmed());
}

// Unlike selectMic, enableMic sets the status to Arming microphone… before the permission check; a
// denial leaves that status, clears busy and marks the mic as needing permission.
TEST_F(Playlist, ADeniedPermissionEndsAllowMicWithItsSentence) {
    engine->permission = "denied";
    await(state->mixer().setInputDevice("none"));
    await(state->chassis().enableMic());
    EXPECT_EQ(shownError(),
              "Microphone access is denied. Enable it in System Settings → Privacy & Security → Microphone.");
    EXPECT_EQ(status(), "Arming microphone…");
    EXPECT_FALSE(s().busy);
    EXPECT_TRUE(state->chassis().needsMicPermission());
}

// micFailure reduces a PlatformException with the input code to its message and drops an
// Exception: prefix; the other two rows pin its exact output for any other text.
TEST(ConsoleText, MicFailuresLoseThePlatformFrame) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"PlatformException(input, Device busy, null, null)", "Device busy"},
        {"Exception: Microphone access is denied.", "Microphone access is denied."},
        {"PlatformException(other, Oops, null, null)", "PlatformException(other, Oops"},
        {"Plain (note)", "Plain (note"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(consoletext::micFailure(text), shown);
}

TEST_F(Playlist, ChassisControlsReachTheirStripsInTheMixer) {
    // Cleared so the list compared below holds only the four pad calls.
    engine->calls.clear();
    const int gainsBefore = engine->gainCalls;
    state->chassis().onMicGain(0.5);
    EXPECT_EQ(state->mixer().mix().micGain, 0.5);
    EXPECT_EQ(engine->lastMic, 0.5);
    state->chassis().onPlaylistGain(0.25);
    state->chassis().onMasterGain(1.5);
    EXPECT_EQ(engine->gainCalls, gainsBefore + 3);
    EXPECT_EQ(engine->lastPlaylist, 0.25);
    EXPECT_EQ(engine->lastMaster, 1.5);

    state->chassis().onMicMute();
    state->chassis().onPlaylistMute();
    state->chassis().onMicCue();
    state->chassis().onPlaylistCue();
    // Each pad reaches its own strip and leaves the other as it is.
    EXPECT_EQ(engine->calls,
              (QStringList{"setMutes:none,1", "setMutes:1,none", "setCues:none,1", "setCues:1,none"}));
    const MixControls& mix = state->mixer().mix();
    EXPECT_TRUE(mix.micMuted && mix.playlistMuted && mix.micCued && mix.playlistCued);

    state->chassis().onMono(true);
    EXPECT_TRUE(state->mixer().mono());
    EXPECT_TRUE(engine->calls.contains("setMono:1"));

    await(state->chassis().onSelectOutput(QStringLiteral("spk")));
    EXPECT_TRUE(engine->calls.contains("setOutputDevice:spk"));
    await(state->chassis().onReloadDevices());
    EXPECT_TRUE(engine->calls.contains("reloadDevices"));
    EXPECT_FALSE(error());
}

// With the playlist cue on, going live adds the feedback warning to the on-air status.
TEST_F(Playlist, OnAirWithACueWarnsAboutFeedback) {
    state->chassis().onPlaylistCue();
    answer("POST", "/streams/s1/go-live", 200, R"({"publish":{"whip_url":"http://w/1"}})");
    // can_broadcast is absent here, but goLive itself does not check it.
    await(state->session().goLive());
    EXPECT_EQ(status(), "On air — cue is on; use headphones to avoid feedback.");
}
