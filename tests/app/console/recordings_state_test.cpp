#include "app/console/recording/recordings_state.h"
#include "app/console/recording/timeline_files.h"
#include "tests/app/console/fake_recorder.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A music folder holding recordings as the studio leaves them: one finished
// with its timeline, one cut short (no finished timeline).
struct RecordingsFixture : ::testing::Test {
    QTemporaryDir music;
    std::shared_ptr<consoletest::FakeRecorder> recorder = std::make_shared<consoletest::FakeRecorder>();
    std::vector<Question> asked;
    bool answer = false;
    QStringList opened;
    std::unique_ptr<RecordingsState> state;

    QString recording(const QString& stream, const QString& name, std::optional<RecordingFacts> facts,
                      QList<TimelineEntry> entries = {}) {
        const QString folder = music.filePath("Veltrane Studio/" + stream);
        QDir().mkpath(folder);
        const QString path = folder + "/" + name + ".opus";
        QFile audio(path);
        audio.open(QIODevice::WriteOnly);
        audio.write(QByteArray(2048, 'o'));
        audio.close();
        if (facts) TimelineFiles::of(path, *facts, entries).save();
        return path;
    }
    void make() {
        state = std::make_unique<RecordingsState>(RecordingsDependencies{
            recorder, music.path(), [this](const QString& folder) { opened << folder; },
            [this](Question question) -> QCoro::Task<bool> {
                asked.push_back(question);
                co_return answer;
            }});
        testsupport::await(state->refresh());
    }
};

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
    file.setFileTime(kEaster.addDays(-21), QFileDevice::FileModificationTime);
    file.close();
    make();
    const auto& items = state->fields().items;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].title, "Easter");
    EXPECT_EQ(items[0].stream, "Main Hall");
    EXPECT_EQ(items[0].duration, 3600s);
    EXPECT_EQ(items[0].bytes, 2048);
    EXPECT_EQ(items[1].title, "Palm Sunday");
    EXPECT_EQ(items[1].duration, 0ms);  // cut short: the recorder could not tell either
    EXPECT_EQ(items[2].title, "Main Hall");
    EXPECT_EQ(items[3].title, "Vespers");
    EXPECT_EQ(items[3].stream, "Chapel");
    EXPECT_TRUE(items[3].timeline.isEmpty());
}

TEST_F(RecordingsFixture, DeleteAsksFirstAndTakesTheTimelineWithIt) {
    const QString path = recording("Main Hall", "2025-04-20 10-30 Easter",
                                   RecordingFacts{"s1", "Main Hall", 5, "Easter", "a.opus", kEaster, 60s, true});
    make();
    state->select(0);
    testsupport::await(state->deleteSelected());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].name, "delete-recording");
    EXPECT_TRUE(QFile::exists(path));  // no: kept

    answer = true;
    testsupport::await(state->deleteSelected());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(timelinePathOf(path)));
    EXPECT_TRUE(state->fields().items.isEmpty());
    EXPECT_EQ(state->fields().status, "Recording deleted.");
}

TEST_F(RecordingsFixture, AnExportShowsProgressTakesAFreeNameAndCanBeCancelled) {
    const QString path = recording("Main Hall", "2025-04-20 10-30 Easter",
                                   RecordingFacts{"s1", "Main Hall", 5, "Easter", "a.opus", kEaster, 120s, true},
                                   {{0ms, kEaster, TimelineKind::Started, "Easter"},
                                    {60s, kEaster, TimelineKind::Verse, "John 3:16"}});
    QFile earlier(path.chopped(5) + ".mp3");
    earlier.open(QIODevice::WriteOnly);
    earlier.close();
    make();
    state->select(0);

    auto exporting = state->exportMp3();
    ASSERT_EQ(recorder->exports.size(), 1u);
    auto& job = *recorder->exports.back();
    EXPECT_TRUE(job.to.endsWith("2025-04-20 10-30 Easter (2).mp3")) << job.to.toStdString();
    ASSERT_EQ(job.tags.chapters.size(), 2u);
    EXPECT_EQ(job.tags.chapters[1].title, "John 3:16");
    job.progress(0.4);
    EXPECT_EQ(state->fields().exportProgress, 0.4);
    job.finish();
    testsupport::await(std::move(exporting));
    EXPECT_FALSE(state->fields().exportProgress);
    EXPECT_EQ(state->fields().status, "Exported 2025-04-20 10-30 Easter (2).mp3");

    auto again = state->exportMp3();
    state->cancelExport();
    testsupport::await(std::move(again));
    EXPECT_EQ(state->fields().status, "Export cancelled — nothing was kept.");

    state->openFolder();
    EXPECT_EQ(opened, QStringList{QFileInfo(path).absolutePath()});
}

}  // namespace
