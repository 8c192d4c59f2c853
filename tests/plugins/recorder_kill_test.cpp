// A recording killed without warning (SIGKILL) plays up to within moments of
// the kill. The recording runs in a child: this test binary started again
// for the one disabled test below, which records until it is killed.
#include "plugins/recorder_gst/gst_recorder.h"
#include "plugins/webrtc_gst/studio_graph.h"
#include "tests/plugins/recording_media.h"
#include "tests/support/async.h"
#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

const char* const kTarget = "VELTRANE_RECORDER_KILL_TARGET";

}  // namespace

// Run only as the child: records the desk's tone into the named file and
// prints the position it has recorded, until it is killed.
TEST(RecorderKillChild, DISABLED_RecordsUntilKilled) {
    const QString target = qEnvironmentVariable(kTarget);
    ASSERT_FALSE(target.isEmpty());
    auto desk = gstmedia::StudioGraph::create([] {
        gstmedia::MediaConfig config;
        config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
        config.audioSink = QStringLiteral("fakesink sync=true");
        return config;
    }());
    gstmedia::GstRecorder recorder{[desk] { return desk; }};
    auto mic = testsupport::await(desk->capture(QString()));
    desk->setMicTrack(mic);
    desk->setMic({1.0, false, 0.0});
    auto recording = testsupport::await(recorder.record(target, {}));
    for (;;) {
        testsupport::waitUntil([] { return false; }, 100ms);
        std::printf("position %lld\n", static_cast<long long>(recording->position().count()));
        std::fflush(stdout);
    }
}

TEST(RecorderKill, AKilledRecordingPlaysUpToWithinTwoSecondsOfTheKill) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("killed.opus"));
    QProcess child;
    testsupport::endWithThisProcess(child);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kTarget), file);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecorderKillChild.DISABLED_RecordsUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());

    // Killed once it has recorded six seconds, mid-page.
    qint64 recorded = 0;
    const bool reached = testsupport::waitUntil(
        [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("position ")) recorded = line.mid(9).toLongLong();
            }
            return recorded >= 6200;
        },
        60s);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();
    ASSERT_TRUE(reached) << "the child recorded " << recorded << " ms";

    const double playable = testsupport::decodedSeconds(QFile::encodeName(file).toStdString());
    EXPECT_GT(playable, recorded / 1000.0 - 2.0);
    EXPECT_LE(playable, recorded / 1000.0 + 0.5);
    EXPECT_GT(testsupport::toneShare(QFile::encodeName(file).toStdString(), 440), 0.8);
}
