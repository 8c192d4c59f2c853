/*
 * Drives the playlist side of the mixer: queuing local and downloaded files, playing, pausing,
 * requeuing, removing and volume. The fixture adds a scripted HTTP server and helpers that write
 * tone files and read the latest tracks report. Downloads land in the fixture's cache folder, and
 * the tests check which files are left there after success and after each kind of failure. The
 * last test swaps in players that only record their volume, so the fader, cue and mute rules can
 * be checked without audio.
 */
#include "tests/app/services/mixer/deskless_stack.h"
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/scripted_server.h"

#include <QFile>

using namespace std::chrono_literals;

namespace {

struct PlaylistFixture : testsupport::MixerFixture {
    testsupport::ScriptedServer server;

    // The length is given in tenths of a second, for example 4 gives a 0.4 s tone.
    QString tone(const QString& name, int tenths, int rate = 44100) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeToneFile(path, tenths, rate));
        return path;
    }
    QByteArray bytesOf(const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Queues with no asset id, mime type or other optional fields, under the given title.
    QCoro::Task<QString> queue(QString id, QString source, QString title = QStringLiteral("Hymn")) {
        return mixer->queueTrack(std::nullopt, std::nullopt, id, std::nullopt, title, source);
    }
    QStringList ids() const {
        QStringList list;
        // Ids are listed in the order of the newest tracks report.
        for (const auto& track : lastTracks()) list << QString::fromStdString(track["id"]);
        return list;
    }
    Json track(const QString& id) const {
        for (const auto& t : lastTracks())
            if (t["id"] == id.toStdString()) return t;
        // Returns a null Json when the id is absent from the newest report.
        return {};
    }
};

TEST_F(PlaylistFixture, QueuesPlaysCompletesAndPauses) {
    const QString file = tone("walk-in.wav", 4);
    // A local file is queued in place, so the returned path is the file itself.
    EXPECT_EQ(testsupport::await(mixer->queueTrack(9, std::nullopt, "asset-9", std::nullopt, "Walk-in", file)), file);
    const auto reports = ofType("tracks");
    ASSERT_GE(reports.size(), 2u);
    // The first report lists the track as not ready; the later one has it ready with its duration
    // in seconds.
    EXPECT_EQ(reports[0]["tracks"][0]["ready"], false);
    EXPECT_EQ(track("asset-9"), Json::parse(R"({"id":"asset-9","title":"Walk-in","assetId":9,"ready":true,)"
                                            R"("playing":false,"currentTime":0,"duration":0.4})"));

    testsupport::await(mixer->play("asset-9"));
    EXPECT_EQ(track("asset-9")["playing"], true);
    EXPECT_TRUE(ofType("status").empty());  // not live: nothing to say about listeners
    // The 0.4 s tone should finish within 5 s, and finishing clears playing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return track("asset-9")["playing"] == false; }, 5s));

    testsupport::await(mixer->play("asset-9"));  // from the start again
    EXPECT_EQ(track("asset-9")["playing"], true);
    testsupport::await(mixer->pause("asset-9"));
    EXPECT_EQ(track("asset-9")["playing"], false);
    // Pausing an unknown id completes without error, while playing one fails with the
    // not-in-playlist sentence.
    testsupport::await(mixer->pause("unknown"));

    EXPECT_EQ(failureOf(mixer->play("unknown")),
              "Exception: That track is not in the playlist. Press Queue, then Play.");
    testsupport::await(mixer->remove("asset-9"));
    // Removing an id that is already gone also completes without error.
    testsupport::await(mixer->remove("asset-9"));
    EXPECT_TRUE(lastTracks().empty());
}

// Playback that breaks after it started (an output gone, a damaged file)
// takes the track out of play and says so.
TEST_F(PlaylistFixture, PlaybackThatFailsWhilePlayingIsReportedAndNotReady) {
    auto config = standIns();
    // The identity element raises an error after 20 buffers, so playback fails only after it has
    // started.
    config.audioSink = QStringLiteral("identity error-after=20 ! fakesink sync=true");
    mixer = std::make_shared<WindowsStudioMixer>(
        [this](const Json& m) { messages.push_back(m); },
        dependencies(nullptr, std::make_shared<gstmedia::GstAudioPlayerFactory>(config)));
    // A 5 s tone is still playing when the failure arrives.
    testsupport::await(queue(QStringLiteral("asset-1"), tone("long.wav", 50)));
    testsupport::await(mixer->play(QStringLiteral("asset-1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ofType("error").empty(); }, 5s));
    const std::string sentence = ofType("error").back()["message"];
    // The sentence starts with the track's title and ends with the advice to queue again.
    EXPECT_EQ(sentence.rfind("Playback of “Hymn” stopped: ", 0), 0u) << sentence;
    EXPECT_NE(sentence.find(". Queue it again, then Play."), std::string::npos) << sentence;
    EXPECT_EQ(track(QStringLiteral("asset-1"))["ready"], false);
    EXPECT_EQ(track(QStringLiteral("asset-1"))["playing"], false);
    // The failed track stays listed but not ready, and playing it again is refused.
    EXPECT_EQ(failureOf(mixer->play(QStringLiteral("asset-1"))),
              "Exception: That track is not in the playlist. Press Queue, then Play.");
}

TEST_F(PlaylistFixture, DurationIsReportedInSecondsForALongFile) {
    // 1835 tenths is 183.5 s, which is the duration the report must show.
    const QString file = tone("sermon.wav", 1835, 8000);  // 3 min 3.5 s
    testsupport::await(queue("asset-1", file));
    EXPECT_EQ(track("asset-1")["duration"], 183.5);
    EXPECT_EQ(track("asset-1")["currentTime"], 0);
}

TEST_F(PlaylistFixture, RequeueKeepsThePlaceAndAFailedRequeueLeaves) {
    const QString a = tone("a.ogg", 3), b = tone("b.mp3", 3);
    testsupport::await(queue("a", a));
    testsupport::await(queue("b", b));
    // Requeuing an existing id keeps its position and updates the title.
    testsupport::await(queue("a", a, "Again"));
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(track("a")["title"], "Again");
    testsupport::await(mixer->play("a"));

    // A requeue that fails removes the track, even though it was playing.
    EXPECT_EQ(failureOf(queue("a", dir.filePath("gone.mp3"))),
              "Exception: Could not queue that track. Exception: That audio file is no longer on this computer.");
    EXPECT_EQ(ids(), (QStringList{"b"}));
    testsupport::await(mixer->clearTracks());
    EXPECT_TRUE(lastTracks().empty());
}

TEST_F(PlaylistFixture, DownloadsIntoTheCacheOnceAndRefetchesEmptyFiles) {
    const QByteArray mp3 = bytesOf(tone("hymn.mp3", 3));
    // Closing after each answer spares the server's stop a keep-alive wait.
    server.on("GET", "/library/Hymn.MP3", {200, mp3.toStdString(), "audio/mpeg", {{"Connection", "close"}}});
    // The cached name takes its extension from the URL path in lower case and drops the query
    // string; the unlisted mime type does not change it.
    const QString url = QString::fromStdString(server.url("/library/Hymn.MP3?sig=abc"));
    const QString cached = cacheFolder() + "/vt-track-asset-7.mp3";

    EXPECT_EQ(testsupport::await(mixer->queueTrack(7, std::nullopt, "asset-7", "audio/unlisted", "Hymn", url)), cached);
    EXPECT_EQ(bytesOf(cached), mp3);
    testsupport::await(mixer->queueTrack(7, std::nullopt, "asset-7", std::nullopt, "Hymn", url));
    // A second queue of the same asset reuses the cached file without a request.
    EXPECT_EQ(server.requests().size(), 1u);  // the cached file is used as it is

    // An empty cached file does not count as cached and is downloaded again.
    QFile(cached).resize(0);
    testsupport::await(mixer->queueTrack(7, std::nullopt, "asset-7", std::nullopt, "Hymn", url));
    EXPECT_EQ(server.requests().size(), 2u);
    // The download request carries no authorization header.
    EXPECT_FALSE(server.last()->header("authorization"));
    EXPECT_EQ(track("asset-7")["ready"], true);
}

TEST_F(PlaylistFixture, DownloadFailuresLeaveNoTrackAndNoFile) {
    server.on("GET", "/missing", {404, "", "", {{"Connection", "close"}}});
    server.on("GET", "/empty", {200, "", "audio/mpeg", {{"Connection", "close"}}});
    EXPECT_EQ(failureOf(queue("asset-1", QString::fromStdString(server.url("/missing")))),
              "Exception: Could not queue that track. Exception: Could not download that track (HTTP 404).");
    EXPECT_EQ(failureOf(queue("asset-2", QString::fromStdString(server.url("/empty")))),
              "Exception: Could not queue that track. Exception: Downloaded track was empty.");
    EXPECT_TRUE(lastTracks().empty());
    // A failed download leaves neither a track nor a file in the cache.
    EXPECT_TRUE(QDir(cacheFolder()).entryList(QDir::Files).isEmpty());
}

// A body cut off before its announced end must never be cached as a whole
// track: the next queueing would play the broken file for good.
TEST_F(PlaylistFixture, CutOffDownloadIsNotCachedAndIsFetchedAgain) {
    const QByteArray mp3 = bytesOf(tone("hymn.mp3", 3));
    // The last field makes the server stop after half the body.
    server.on("GET", "/cut", {200, mp3.toStdString(), "audio/mpeg", {}, {}, std::size_t(mp3.size() / 2)});
    const QString url = QString::fromStdString(server.url("/cut"));
    EXPECT_TRUE(failureOf(queue("asset-5", url)).startsWith(
        "Exception: Could not queue that track. Exception: The track download broke off: "));
    // Hidden files are included in the check, so no partial file may remain either.
    EXPECT_TRUE(QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A redirect to the whole file is followed, and the file is cached.
    server.on("GET", "/moved", {302, "", "", {{"Location", "/whole"}}});
    server.on("GET", "/whole", {200, mp3.toStdString(), "audio/mpeg"});
    // Queuing the same id through the redirect caches the whole file.
    const QString cached = testsupport::await(queue("asset-5", QString::fromStdString(server.url("/moved"))));
    EXPECT_EQ(bytesOf(cached), mp3);
}

// Players that only remember their volume.
struct VolumeProbe : engine::AudioPlayerFactory {
    struct Player : engine::AudioPlayer {
        // -1 marks a player that has never been given a volume.
        double volume = -1;
        QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString) override { co_return 1000ms; }
        QCoro::Task<> seek(std::chrono::milliseconds) override { co_return; }
        QCoro::Task<> play() override { co_return; }
        QCoro::Task<> pause() override { co_return; }
        QCoro::Task<> setVolume(double v) override {
            volume = v;
            co_return;
        }
        ProcessingState processingState() const override { return ProcessingState::Ready; }
        std::chrono::milliseconds position() const override { return {}; }
        void onProcessingStateChanged(std::function<void(ProcessingState)>) override {}
        void onDurationChanged(std::function<void(std::chrono::milliseconds)>) override {}
        void setLevelListener(engine::AudioLevelListener) override {}
        void onFailure(std::function<void(QString)>) override {}
        QCoro::Task<> release() override { co_return; }
    };
    // Only playlist players are recorded; headphone players are left out of the checks.
    std::vector<std::shared_ptr<Player>> players;
    std::shared_ptr<engine::AudioPlayer> createPlayer() override {
        players.push_back(std::make_shared<Player>());
        return players.back();
    }
    std::shared_ptr<engine::AudioPlayer> createHeadphonesPlayer() override { return std::make_shared<Player>(); }
};

// Without a desk, each player gets the monitoring law itself; with one, the
// desk gets it for the whole playlist.
TEST_F(PlaylistFixture, VolumeFollowsFadersCueAndMute) {
    auto probe = std::make_shared<VolumeProbe>();
    mixer = std::make_shared<WindowsStudioMixer>([](const Json&) {},
                                                 dependencies(std::make_shared<testsupport::DesklessStack>(), probe));
    const QString file = tone("a.wav", 1);
    testsupport::await(queue("a", file));
    testsupport::await(queue("b", file));
    // Queuing alone sets no volume.
    EXPECT_EQ(probe->players[0]->volume, -1);  // the player's own default until a fader moves

    // Unset fields leave that control as it is, so each step builds on the ones before it.
    const struct {
        std::optional<double> master, playlist;
        std::optional<bool> cue, mute;
        double expected;
    } steps[] = {
        {0.5, 0.8, std::nullopt, std::nullopt, 0.14},
        {std::nullopt, std::nullopt, true, std::nullopt, 0.4},
        {std::nullopt, std::nullopt, std::nullopt, true, 0.0},
        {std::nullopt, std::nullopt, std::nullopt, false, 0.4},
        {1.5, 1.2, std::nullopt, std::nullopt, 1.0},
        {std::nullopt, std::nullopt, false, std::nullopt, 0.63},
    };
    for (const auto& step : steps) {
        mixer->setGains(step.master, step.playlist);
        mixer->setCues(step.cue);
        mixer->setMutes(step.mute);
        for (const auto& player : probe->players) EXPECT_NEAR(player->volume, step.expected, 1e-9);
        // The mixer's reported playlist volume must match what every player was given.
        EXPECT_NEAR(mixer->playlistVolume(), step.expected, 1e-9);
    }
}

}  // namespace
