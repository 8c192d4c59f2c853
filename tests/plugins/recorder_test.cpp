/*
 * Runs GstRecorder on a real StudioGraph whose microphone is a live 440 Hz test tone, and checks
 * the files it writes by decoding them. The cases are a recording with a pause and chapters,
 * refusal of an existing path, and MP3 export with progress, chapters and cancellation. The
 * fixture captures the microphone in SetUp, gives it to the desk, and stops it in TearDown.
 * Results of recorder calls are taken with testsupport::await.
 */
#include "engine/platform_exception.h"
#include "plugins/recorder_gst/gst_recorder.h"
#include "plugins/webrtc_gst/studio_graph.h"
#include "tests/plugins/recording_media.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The real desk with a 440 Hz tone as the microphone, and the recorder on it.
struct RecorderFixture : ::testing::Test {
    // With fakesink sync=true, the desk runs at real-time pace without an audio device, so
    // recording positions grow with wall-clock time.
    std::shared_ptr<gstmedia::StudioGraph> desk = gstmedia::StudioGraph::create([] {
        gstmedia::MediaConfig config;
        config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
        config.audioSink = QStringLiteral("fakesink sync=true");
        return config;
    }());
    // The recorder reaches the desk through this callback; desk is declared first, so it is built
    // before recorder.
    gstmedia::GstRecorder recorder{[this] { return desk; }};
    std::shared_ptr<gstmedia::CaptureTrack> mic;
    QTemporaryDir folder;

    void SetUp() override {
        mic = testsupport::await(desk->capture(QString()));
        desk->setMicTrack(mic);
        desk->setMic({1.0, false, 0.0});
    }
    void TearDown() override { testsupport::await(mic->stop()); }
    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // This uses waitUntil's default timeout; false means the position never reached length.
    bool recordedFor(const engine::Recording& recording, std::chrono::milliseconds length) {
        return testsupport::waitUntil([&] { return recording.position() >= length; });
    }
};

// What listeners hear goes into the file, paused stretches left out, and the
// chapters come out of it as a player reads them.
TEST_F(RecorderFixture, RecordsTheProgrammeLeavingOutPausesWithItsChapters) {
    // The path includes a Main subfolder that is not created beforehand.
    const QString file = path("Main/2025-01-05 10-00 Sunday.opus");
    auto recording = testsupport::await(recorder.record(file, {QStringLiteral("Sunday"), {}, {}, {}, {}}));
    ASSERT_TRUE(recordedFor(*recording, 1500ms));
    recording->setPaused(true);
    const auto atPause = recording->position();
    // A predicate that is never true makes this a one-second wait; while paused, the position may
    // grow by less than 100 ms in that time.
    testsupport::waitUntil([] { return false; }, 1s);
    EXPECT_LT(recording->position() - atPause, 100ms);
    recording->setPaused(false);
    ASSERT_TRUE(recordedFor(*recording, 3000ms));
    engine::RecordingTags tags{QStringLiteral("Sunday"), QStringLiteral("Grace Church"), QStringLiteral("Main"),
                               QStringLiteral("2025-01-05"),
                               {{0ms, 1500ms, QStringLiteral("Sunday")}, {1500ms, 3000ms, QStringLiteral("John 3:16")}}};
    // The position just before finish is the reference for both the decoded length and the
    // recorder's own duration, each within 250 ms.
    const auto length = recording->position();
    testsupport::await(recording->finish(tags));

    const std::string name = QFile::encodeName(file).toStdString();
    EXPECT_NEAR(testsupport::decodedSeconds(name), length.count() / 1000.0, 0.25);
    // Over 80 % of the energy must be at 440 Hz, measured block by block, so the pause's phase
    // jump costs little.
    EXPECT_GT(testsupport::toneShare(name, 440), 0.8);
    const auto chapters = testsupport::playerChapters(name);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[1], std::make_pair(1.5, std::string("John 3:16")));
    const auto told = testsupport::await(recorder.duration(file));
    ASSERT_TRUE(told);
    EXPECT_NEAR(told->count(), length.count(), 250);
}

TEST_F(RecorderFixture, NeverOverwritesAFile) {
    const QString file = path("taken.opus");
    QFile taken(file);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep");
    taken.close();
    try {
        // Reaching the line after await is itself the failure; the refusal must arrive as a
        // PlatformException with code "exists".
        testsupport::await(recorder.record(file, {}));
        ADD_FAILURE() << "an existing file was taken";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code(), "exists");
    }
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "keep");
}

// The export decodes the recording into an MP3 whose ID3 chapters players
// read; a cancelled export leaves nothing behind.
TEST_F(RecorderFixture, ExportsAnMp3WithChaptersAndCancelsCleanly) {
    const QString file = path("service.opus");
    auto recording = testsupport::await(recorder.record(file, {}));
    ASSERT_TRUE(recordedFor(*recording, 2000ms));
    testsupport::await(recording->finish({}));
    engine::RecordingTags tags{QStringLiteral("Sunday"), QStringLiteral("Grace Church"), QStringLiteral("Main"),
                               QStringLiteral("2025-01-05"),
                               {{0ms, 1000ms, QStringLiteral("Sunday")}, {1000ms, 2000ms, QStringLiteral("Be Still — slide 1 of 3")}}};

    // exportMp3 returns a job at once; progress arrives through onProgress, and the last value
    // reported must be exactly 1.0.
    auto job = recorder.exportMp3(file, path("service.mp3"), tags);
    double progress = -1;
    job->onProgress([&](double value) { progress = value; });
    testsupport::await(job->done());
    EXPECT_EQ(progress, 1.0);
    const auto chapters = testsupport::playerChapters(QFile::encodeName(path("service.mp3")).toStdString());
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[1], std::make_pair(1.0, std::string("Be Still — slide 1 of 3")));
    // A finished export leaves no .part file beside the MP3.
    EXPECT_FALSE(QFile::exists(path("service.mp3.part")));

    auto cancelled = recorder.exportMp3(file, path("cancelled.mp3"), tags);
    // Cancelled straight away, done() must fail with PlatformException, leaving neither the output
    // nor its .part file.
    cancelled->cancel();
    EXPECT_THROW(testsupport::await(cancelled->done()), engine::PlatformException);
    EXPECT_FALSE(QFile::exists(path("cancelled.mp3")));
    EXPECT_FALSE(QFile::exists(path("cancelled.mp3.part")));
}

}  // namespace
