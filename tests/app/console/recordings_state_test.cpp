/*
 * Tests RecordingsState, the list of recordings kept in a music folder. It covers listing newest
 * first with facts from each timeline or else from the file name and folder, playing on the
 * headphones, deleting after a question, MP3 export with progress and cancel, and opening the
 * folder. The fixture writes audio and timelines with TimelineFiles. make() builds the state and
 * awaits its first refresh, and questions get the answer field's value. FakePlayer keeps its
 * position and state in plain fields that tests set directly, and complete() reports the end
 * through the callback the state registered.
 */
#include "app/console/recording/recordings_state.h"
#include "app/console/recording/timeline_files.h"
#include "tests/app/console/fake_recorder.h"
#include "engine/platform_exception.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using ProcessingState = engine::AudioPlayer::ProcessingState;

// A player as the plug-in's behaves: loading tells the length, a seek ends
// "completed", release ends every callback.
struct FakePlayer : engine::AudioPlayer {
    // This is the duration load reports.
    std::chrono::milliseconds length = 120s;
    std::chrono::milliseconds at{0};
    bool playing = false;
    bool released = false;
    // When set, load throws a PlatformException with this text, and the state puts that text in
    // its status.
    std::optional<QString> loadFailure;
    ProcessingState state = ProcessingState::Idle;
    std::function<void(ProcessingState)> stateChanged;

    // The path is ignored: load only marks the player Ready and returns length.
    QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString) override {
        if (loadFailure) throw engine::PlatformException("load", loadFailure->toStdString());
        state = ProcessingState::Ready;
        co_return length;
    }
    // A seek leaves the player Ready, so a seek after the end takes it out of Completed.
    QCoro::Task<> seek(std::chrono::milliseconds position) override {
        at = position;
        state = ProcessingState::Ready;
        co_return;
    }
    QCoro::Task<> play() override {
        playing = true;
        co_return;
    }
    QCoro::Task<> pause() override {
        playing = false;
        co_return;
    }
    QCoro::Task<> setVolume(double) override { co_return; }
    ProcessingState processingState() const override { return state; }
    std::chrono::milliseconds position() const override { return at; }
    void onProcessingStateChanged(std::function<void(ProcessingState)> callback) override { stateChanged = callback; }
    void onDurationChanged(std::function<void(std::chrono::milliseconds)>) override {}
    void setLevelListener(engine::AudioLevelListener) override {}
    void onFailure(std::function<void(QString)>) override {}
    QCoro::Task<> release() override {
        released = true;
        // With the callback dropped, a complete() after release reaches no one.
        stateChanged = {};
        co_return;
    }
    // Acts out reaching the end: it stops, sets the position to length and tells the registered
    // listener Completed.
    void complete() {
        playing = false;
        at = length;
        state = ProcessingState::Completed;
        if (stateChanged) stateChanged(state);
    }
};

// Only headphone players may be made. createPlayer fails the test but still hands back a
// headphones player, so the test goes on.
struct FakePlayers : engine::AudioPlayerFactory {
    std::vector<std::shared_ptr<FakePlayer>> made;
    std::shared_ptr<engine::AudioPlayer> createPlayer() override {
        ADD_FAILURE() << "a recording played into the playlist strip could reach listeners";
        return createHeadphonesPlayer();
    }
    std::shared_ptr<engine::AudioPlayer> createHeadphonesPlayer() override {
        made.push_back(std::make_shared<FakePlayer>());
        return made.back();
    }
};

// A music folder holding recordings as the studio leaves them: one finished
// with its timeline, one cut short (no finished timeline).
struct RecordingsFixture : ::testing::Test {
    QTemporaryDir music;
    std::shared_ptr<consoletest::FakeRecorder> recorder = std::make_shared<consoletest::FakeRecorder>();
    std::shared_ptr<FakePlayers> players = std::make_shared<FakePlayers>();
    // asked collects every question the state puts, and answer is what each of them gets.
    std::vector<Question> asked;
    bool answer = false;
    // Every folder the state asked to open.
    QStringList opened;
    // Built by make(), so a test can write files and replace players first.
    std::unique_ptr<RecordingsState> state;

    // Writes a 2048-byte .opus file under Veltrane Studio/<stream> and, when facts are given,
    // saves its timeline beside it. It returns the audio path.
    QString recording(const QString& stream, const QString& name, std::optional<RecordingFacts> facts,
                      QList<TimelineEntry> entries = {}) {
        const QString folder = music.filePath("Veltrane Studio/" + stream);
        QDir().mkpath(folder);
        const QString path = folder + "/" + name + ".opus";
        QFile audio(path);
        audio.open(QIODevice::WriteOnly);
        audio.write(QByteArray(2048, 'o'));
        audio.close();
        // Without facts no timeline is written, which is the lost-timeline case.
        if (facts) TimelineFiles::of(path, *facts, entries).save();
        return path;
    }
    void make() {
        state = std::make_unique<RecordingsState>(RecordingsDependencies{
            recorder, players, music.path(), [this](const QString& folder) { opened << folder; },
            [this](Question question) -> QCoro::Task<bool> {
                asked.push_back(question);
                co_return answer;
            }});
        // Awaited so that the items are listed before any test reads them.
        testsupport::await(state->refresh());
    }
};

// The other recordings in the listing test start 7, 14 and 21 days earlier, so newest first is
// Easter, Palm Sunday, Main Hall, Vespers.
const QDateTime kEaster(QDate(2025, 4, 20), QTime(10, 30));

TEST_F(RecordingsFixture, ListsNewestFirstWithWhatTheTimelineTells) {
    recording("Main Hall", "2025-04-20 10-30 Easter",
              RecordingFacts{"s1", "Main Hall", 5, "Easter", "2025-04-20 10-30 Easter.opus", kEaster, 3600s, true},
              {{0ms, kEaster, TimelineKind::Started, "Easter"}, {90s, kEaster, TimelineKind::Verse, "John 3:16"}});
    recording("Main Hall", "2025-04-13 10-30 Palm Sunday",
              RecordingFacts{"s1", "Main Hall", 4, "Palm Sunday", "x.opus", kEaster.addDays(-7), 0ms, false});
    // An event without a title, named after its stream.
    recording("Main Hall", "2025-04-06 10-30 Main Hall",
              RecordingFacts{"s1", "Main Hall", 3, "", "y.opus", kEaster.addDays(-14), 60s, true});
    // Its timeline lost: the file's name and folder tell what they can.
    const QString bare = recording("Chapel", "2025-03-30 09-00 Vespers", std::nullopt);
    QFile file(bare);
    file.open(QIODevice::ReadWrite);
    // With no timeline, this file's modification time is set three weeks before kEaster, which
    // matches the date in its name.
    file.setFileTime(kEaster.addDays(-21), QFileDevice::FileModificationTime);
    file.close();
    make();
    const auto& items = state->fields().items;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].title, "Easter");
    EXPECT_EQ(items[0].stream, "Main Hall");
    EXPECT_EQ(items[0].duration, 3600s);
    // bytes is the size of the audio file, the 2048 bytes recording() wrote.
    EXPECT_EQ(items[0].bytes, 2048);
    EXPECT_EQ(items[1].title, "Palm Sunday");
    EXPECT_EQ(items[1].duration, 0ms);  // cut short: the recorder could not tell either
    // An empty event title falls back to the stream name.
    EXPECT_EQ(items[2].title, "Main Hall");
    // Title from the file name after its date and time, and stream from the folder.
    EXPECT_EQ(items[3].title, "Vespers");
    EXPECT_EQ(items[3].stream, "Chapel");
    EXPECT_TRUE(items[3].timeline.isEmpty());
}

TEST_F(RecordingsFixture, PlaysOnTheHeadphonesMovesThroughItAndJumpsToAChapter) {
    recording("Main Hall", "2025-04-20 10-30 Easter",
              RecordingFacts{"s1", "Main Hall", 5, "Easter", "a.opus", kEaster, 120s, true},
              {{0ms, kEaster, TimelineKind::Started, "Easter"}, {60s, kEaster, TimelineKind::Verse, "John 3:16"}});
    make();
    state->select(0);
    ASSERT_EQ(state->chapters().size(), 2);
    // The first play makes one headphones player, loads the file and starts it.
    testsupport::await(state->playOrPause());
    ASSERT_EQ(players->made.size(), 1u);
    FakePlayer& player = *players->made[0];
    EXPECT_TRUE(player.playing);
    ASSERT_TRUE(state->fields().playback);
    EXPECT_TRUE(state->fields().playback->playing);
    // 120 s is what load reported.
    EXPECT_EQ(state->fields().playback->duration, 120s);

    // The position follows the player while it plays.
    player.at = 30s;
    EXPECT_TRUE(testsupport::waitUntil([&] { return state->fields().playback->position == 30s; }));
    // Chapter 1 is the verse at 60 s, and a jump while playing keeps playing.
    testsupport::await(state->jumpToChapter(1));
    EXPECT_EQ(player.at, 60s);
    EXPECT_TRUE(player.playing);
    testsupport::await(state->playOrPause());
    EXPECT_FALSE(player.playing);
    EXPECT_FALSE(state->fields().playback->playing);
    // Moved while paused: it stays paused, where it was put.
    testsupport::await(state->seek(90s));
    EXPECT_EQ(player.at, 90s);
    EXPECT_FALSE(player.playing);

    // Played to its end, it plays again from the start; one player all along.
    testsupport::await(state->playOrPause());
    player.complete();
    EXPECT_FALSE(state->fields().playback->playing);
    EXPECT_EQ(state->fields().playback->position, 120s);
    // Play from the end seeks back to 0 before playing and reuses the same player.
    testsupport::await(state->playOrPause());
    EXPECT_EQ(player.at, 0ms);
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(players->made.size(), 1u);

    // Destroying the state releases its player.
    state.reset();
    EXPECT_TRUE(player.released);
}

TEST_F(RecordingsFixture, ARecordingThatCannotBePlayedSaysWhy) {
    recording("Main Hall", "2025-04-20 10-30 Easter",
              RecordingFacts{"s1", "Main Hall", 5, "Easter", "a.opus", kEaster, 120s, true});
    // Every player this makes fails to load with the sentence below.
    struct FailingPlayers : FakePlayers {
        std::shared_ptr<engine::AudioPlayer> createHeadphonesPlayer() override {
            auto player = std::make_shared<FakePlayer>();
            player->loadFailure = QStringLiteral("No audio file there.");
            made.push_back(player);
            return player;
        }
    };
    auto failing = std::make_shared<FailingPlayers>();
    // Set before make(), which hands players to the state.
    players = failing;
    make();
    state->select(0);
    testsupport::await(state->playOrPause());
    // After a failed load there is no playback, and the status joins a fixed prefix to the
    // exception's text. The failed player is still released.
    EXPECT_FALSE(state->fields().playback);
    EXPECT_EQ(state->fields().status, "The recording could not be played: No audio file there.");
    ASSERT_EQ(failing->made.size(), 1u);
    EXPECT_TRUE(failing->made[0]->released);
}

TEST_F(RecordingsFixture, DeleteAsksFirstAndTakesTheTimelineWithIt) {
    const QString path = recording("Main Hall", "2025-04-20 10-30 Easter",
                                   RecordingFacts{"s1", "Main Hall", 5, "Easter", "a.opus", kEaster, 60s, true});
    make();
    state->select(0);
    // Playing first, so the test can check that only an accepted delete stops playback.
    testsupport::await(state->playOrPause());
    testsupport::await(state->deleteSelected());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].name, "delete-recording");
    EXPECT_TRUE(QFile::exists(path));  // no: kept

    // A refused delete leaves the player running.
    EXPECT_FALSE(players->made[0]->released);

    // answer is read at each question, so the second delete is accepted.
    answer = true;
    testsupport::await(state->deleteSelected());
    EXPECT_TRUE(players->made[0]->released);  // it no longer plays what is gone
    EXPECT_FALSE(QFile::exists(path));
    // The timeline at timelinePathOf goes with the audio.
    EXPECT_FALSE(QFile::exists(timelinePathOf(path)));
    EXPECT_TRUE(state->fields().items.isEmpty());
    EXPECT_EQ(state->fields().status, "Recording deleted.");
}

TEST_F(RecordingsFixture, AnExportShowsProgressTakesAFreeNameAndCanBeCancelled) {
    const QString path = recording("Main Hall", "2025-04-20 10-30 Easter",
                                   RecordingFacts{"s1", "Main Hall", 5, "Easter", "a.opus", kEaster, 120s, true},
                                   {{0ms, kEaster, TimelineKind::Started, "Easter"},
                                    {60s, kEaster, TimelineKind::Verse, "John 3:16"}});
    // An .mp3 with the same base name already exists (chopped(5) drops ".opus"), so the export has
    // to take the next free name, the one ending in (2).
    QFile earlier(path.chopped(5) + ".mp3");
    earlier.open(QIODevice::WriteOnly);
    earlier.close();
    make();
    state->select(0);

    // The task is held rather than awaited, so the test can drive progress while it runs. The job
    // already reaches the recorder before the first await.
    auto exporting = state->exportMp3();
    ASSERT_EQ(recorder->exports.size(), 1u);
    auto& job = *recorder->exports.back();
    EXPECT_TRUE(job.to.endsWith("2025-04-20 10-30 Easter (2).mp3")) << job.to.toStdString();
    // The export's tags carry the timeline's two entries as chapters.
    ASSERT_EQ(job.tags.chapters.size(), 2u);
    EXPECT_EQ(job.tags.chapters[1].title, "John 3:16");
    // progress reports a fraction, shown as exportProgress until finish clears it.
    job.progress(0.4);
    EXPECT_EQ(state->fields().exportProgress, 0.4);
    job.finish();
    testsupport::await(std::move(exporting));
    EXPECT_FALSE(state->fields().exportProgress);
    EXPECT_EQ(state->fields().status, "Exported 2025-04-20 10-30 Easter (2).mp3");

    auto again = state->exportMp3();
    // Cancelled before the job finishes: the task still completes, and the status reports that
    // nothing was kept.
    state->cancelExport();
    testsupport::await(std::move(again));
    EXPECT_EQ(state->fields().status, "Export cancelled — nothing was kept.");

    // openFolder passes the selected recording's folder to the opener given in make().
    state->openFolder();
    EXPECT_EQ(opened, QStringList{QFileInfo(path).absolutePath()});
}

}  // namespace
