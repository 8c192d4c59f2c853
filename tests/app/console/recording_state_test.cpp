/*
 * Drives RecordingState through setBroadcast, with a FakeRecorder, in-memory preferences, a
 * temporary music folder and a fixed clock. The tests check three things. One audio file and one
 * timeline are kept per event across a pause, with chapters for notes, the pause and the end. The
 * per-stream REC switch is stored in preferences. A disk-full stop is final for that event. The
 * state reacts asynchronously, so each step waits before it checks.
 */
#include "app/console/recording/recording_state.h"
#include "engine/platform_exception.h"
#include "tests/app/console/fake_recorder.h"
#include "tests/support/async.h"
#include "tests/support/fake_facilities.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using consoletest::FakeRecorder;
using consoletest::FakeRecording;

struct RecordingStateFixture : ::testing::Test {
    QTemporaryDir music;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    testsupport::FakePreferences preferences;
    // The clock always returns the same moment, and that moment is where the start of every
    // expected file name comes from.
    RecordingState state{{recorder, preferences, music.path(), {}, [] {
                              return QDateTime(QDate(2025, 1, 5), QTime(10, 30));
                          }}};
    // On air, with no resume pending, for event 7 titled Sunday Service. set() copies this and
    // changes only the two flags.
    RecordingBroadcast live{QStringLiteral("s-1"), QStringLiteral("Main Hall"), QStringLiteral("Grace"), 7,
                            QStringLiteral("Sunday Service"), true, false};

    // This is the newest recording the recorder has made, so at least one must have started.
    FakeRecording& recording() { return *recorder->recordings.back(); }
    void set(bool onAir, bool resumePending) {
        RecordingBroadcast b = live;
        b.onAir = onAir;
        b.resumePending = resumePending;
        state.setBroadcast(b);
        // The predicate never holds, so this simply runs the event loop for 20 ms to let the state
        // react before the test looks.
        testsupport::waitUntil([] { return false; }, 20ms);
    }
};

TEST_F(RecordingStateFixture, OneFilePerEventAcrossAPauseClosedAtEndWithItsChapters) {
    set(true, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return state.fields().recording; }));
    EXPECT_EQ(recorder->paths.front(), music.filePath("Veltrane Studio/Main Hall/2025-01-05 10-30 Sunday Service.opus"));
    // play moves the recording's clock forward: the note lands at 4 s and the pause at 5 s.
    recording().play(4s);
    state.note(TimelineKind::Verse, QStringLiteral("John 3:16"), QStringLiteral("For God so loved the world"));
    recording().play(1s);
    set(false, true);  // paused: the event stays open
    EXPECT_TRUE(recording().paused);
    // These 3 s pass while paused, and they count neither in the chapters nor in the duration.
    recording().play(3s);
    set(true, false);
    EXPECT_FALSE(recording().paused);
    recording().play(2s);
    // Ended: the session forgets the event, as it does at End.
    RecordingBroadcast ended = live;
    ended.onAir = false;
    ended.eventId.reset();
    ended.eventTitle.clear();
    // Unlike the pause, this broadcast is off air, has no resume pending and has no event.
    state.setBroadcast(ended);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recording().finished.has_value(); }));
    // Still one recording, because the resume went on in the same file.
    EXPECT_EQ(recorder->recordings.size(), 1u);
    QStringList chapters;
    for (const auto& chapter : recording().finished->chapters)
        chapters << QStringLiteral("%1 %2").arg(chapter.start.count()).arg(chapter.title);
    // Recorded time is 4 s, plus 1 s, plus 2 s after the resume, which gives the end at 7000 ms.
    // The pause and the resume share the 5000 ms chapter.
    EXPECT_EQ(chapters, (QStringList{QStringLiteral("0 Sunday Service"), QStringLiteral("4000 John 3:16"),
                                     QStringLiteral("5000 Paused; Resumed"), QStringLiteral("7000 Ended")}));
    EXPECT_FALSE(state.fields().recording);
    EXPECT_EQ(recording().finished->title, QStringLiteral("Sunday Service"));
    // The timeline lies next to the audio, finished, and names the event it recorded.
    const QString json = music.filePath("Veltrane Studio/Main Hall/2025-01-05 10-30 Sunday Service.json");
    // The timeline can still be unfinished when the audio is, so the test polls until it reads
    // back marked finished.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto read = readTimelineFile(json);
        return read && read->first.finished;
    }));
    const auto [facts, entries] = *readTimelineFile(json);
    EXPECT_EQ(facts.duration, 7s);
    EXPECT_EQ(facts.eventId, 7);
    EXPECT_EQ(facts.eventTitle, QStringLiteral("Sunday Service"));
    // Five entries against four chapters, so the pause and the resume are separate entries.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[1].text, QStringLiteral("For God so loved the world"));
    EXPECT_EQ(entries[2].kind, TimelineKind::Paused);
}

TEST_F(RecordingStateFixture, RecIsRememberedPerStreamAndOffRecordsNothing) {
    // The broadcast names stream s-1 before REC is switched off, so the switch belongs to that
    // stream.
    state.setBroadcast({QStringLiteral("s-1"), QStringLiteral("Main Hall"), {}, {}, {}, false, false});
    state.setEnabled(false);
    set(true, false);
    // 50 ms is enough for a recording that did start to reach the recorder.
    testsupport::waitUntil([] { return false; }, 50ms);
    EXPECT_TRUE(recorder->paths.empty());
    // The switch is stored under kRecordKey followed by the stream id.
    EXPECT_EQ(preferences.getBool(RecordingState::kRecordKey + QStringLiteral("s-1")), false);
}

TEST_F(RecordingStateFixture, AFullDiskStopsTheRecordingWithTheSentence) {
    set(true, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return state.fields().recording; }));
    recording().play(4s);
    // stopped is the callback the recording was handed for reporting a stop, and calling it acts
    // out a full disk.
    auto stopped = recording().stopped;
    ASSERT_TRUE(stopped);
    stopped(engine::RecordingStop::DiskFull, QStringLiteral("No space left on device"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recording().finished.has_value(); }));
    EXPECT_EQ(state.fields().stopped, RecordingState::kDiskFull);
    EXPECT_FALSE(state.fields().recording);
    // Nothing starts again by itself for this event.
    set(false, true);
    set(true, false);
    EXPECT_EQ(recorder->recordings.size(), 1u);
}

}  // namespace
