// Figures for the recording: the share of one core it adds to the studio's
// desk while the programme runs (the desk alone against the desk recording,
// in turns, so that other load on the machine falls on both alike), and the
// bytes it writes per minute. Usage: recording_bench [seconds per turn, 30].
#include "bench/process_usage.h"
#include "plugins/recorder_gst/gst_recorder.h"
#include "plugins/webrtc_gst/studio_graph.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace std::chrono;

namespace {

// The share of one core this process used while `run` ran for `time`.
template <class Run>
double coreShare(seconds time, Run run) {
    const double cpu = cpuSeconds();
    const auto start = steady_clock::now();
    run(time);
    return 100 * (cpuSeconds() - cpu) / duration<double>(steady_clock::now() - start).count();
}

void idle(seconds time) { testsupport::waitUntil([] { return false; }, time); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const seconds turn(argc > 1 ? std::atoi(argv[1]) : 30);
    gstmedia::MediaConfig config;
    // Pink noise is as hard on the encoder as music and speech.
    config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=pink-noise volume=0.3");
    config.audioSink = QStringLiteral("fakesink sync=true");
    auto desk = gstmedia::StudioGraph::create(config);
    gstmedia::GstRecorder recorder{[desk] { return desk; }};
    auto mic = testsupport::await(desk->capture(QString()));
    desk->setMicTrack(mic);
    desk->setMic({1.0, false, 0.0});
    idle(seconds(3));

    QTemporaryDir folder;
    double alone = 0, recording = 0;
    qint64 bytes = 0;
    double recorded = 0;
    for (int round = 0; round < 2; ++round) {
        alone += coreShare(turn, idle);
        recording += coreShare(turn, [&](seconds time) {
            auto file = testsupport::await(
                recorder.record(folder.filePath(QStringLiteral("bench-%1.opus").arg(round)), {}));
            // Counted from a moment in, so the fixed header is left out.
            idle(seconds(2));
            const qint64 bytesBefore = file->bytesWritten();
            const auto before = file->position();
            idle(time - seconds(2));
            bytes += file->bytesWritten() - bytesBefore;
            recorded += duration<double>(file->position() - before).count();
            testsupport::await(file->finish({}));
        });
    }
    alone /= 2;
    recording /= 2;
    std::printf("desk alone:        %5.2f %% of one core\n", alone);
    std::printf("desk recording:    %5.2f %% of one core\n", recording);
    std::printf("added by recording: %5.2f %% of one core (aim < 1 %%)\n", recording - alone);
    std::printf("written: %.0f kB per minute (%.1f MB per hour)\n", bytes / recorded * 60 / 1000,
                bytes / recorded * 3600 / 1e6);
    testsupport::await(mic->stop());
    return 0;
}
