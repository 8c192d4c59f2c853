// Figures for the mixer: go-live to first packet at a loopback WHIP endpoint
// (first and later publications in one process, cold and with the microphone
// armed a while before, as an operator does), CPU and memory while publishing
// the microphone and the playlist, and the cost of one level report from
// engine to bridge.
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "bench/process_usage.h"
#include "engine/messenger.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/webrtc_gst/gst_webrtc_stack.h"
#include "tests/app/services/mixer/whip_endpoint.h"
#include "tests/support/async.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/fake_facilities.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace std::chrono;

namespace {

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Lets the event loop run idle for a while, without polling.
void spin(milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Go-live as the operator lives it: the microphone armed `armedFor` before
// Go live (0: at once, the cold path), each publication timed from Go live.
void benchGoLive(seconds armedFor, bool publishingFigures) {
    gstmedia::MediaConfig config;
    config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    config.audioSink = QStringLiteral("fakesink sync=true");
    config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    testsupport::WhipEndpoint endpoint;
    const long rssStart = residentKiB();
    auto stack = std::make_shared<gstmedia::GstWebRtcStack>(config);
    std::weak_ptr<engine::WebRtcStack> weakStack = stack;
    auto players = std::make_shared<gstmedia::GstAudioPlayerFactory>(
        config, [weakStack] { return weakStack.lock() ? weakStack.lock()->audioMix() : nullptr; });
    QTemporaryDir dir;
    auto mixer = std::make_shared<WindowsStudioMixer>(
        [](const Json&) {}, MixerDependencies{stack, players, dir.path(), QStringLiteral("stun.invalid")});
    testsupport::await(mixer->armMic());
    if (armedFor > 0s) spin(armedFor);
    const long rssArmed = residentKiB();

    std::printf("go-live to first packet on loopback, microphone armed %lld s before (%s):\n",
                static_cast<long long>(armedFor.count()), armedFor > 0s ? "armed" : "cold");
    for (int publication = 0; publication < 4; ++publication) {
        const auto start = steady_clock::now();
        testsupport::await(mixer->goLive(QString::fromStdString(endpoint.url())));
        const auto connected = steady_clock::now();
        testsupport::waitUntil([&] { return endpoint.packets(publication) > 0; }, 10s);
        const auto firstPacket = steady_clock::now();
        const auto posted = endpoint.posts().back().at;
        auto ms = [&](auto t) { return duration<double, std::milli>(t - start).count(); };
        std::printf("  publication %d: offer POSTed %7.1f ms, connected %7.1f ms, first packet %7.1f ms\n",
                    publication + 1, ms(posted), ms(connected), ms(firstPacket));
        if (publication < 3) testsupport::await(mixer->stopPublish());
    }

    if (!publishingFigures) {
        testsupport::await(mixer->dispose());
        return;
    }
    // The playlist too: a long tone sent to listeners alongside the microphone.
    const QString track = dir.filePath(QStringLiteral("tone.wav"));
    testsupport::writeToneFile(track, 200);
    testsupport::await(mixer->queueTrack(std::nullopt, std::nullopt, "t", std::nullopt, "Tone", track));
    mixer->setPlaylistToListeners(true);
    testsupport::await(mixer->play("t"));
    spin(1s);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spin(10s);
    const double cpuShare = (cpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    std::printf("while publishing microphone and playlist (10 s; this process also runs the answering\n"
                "peer, which decodes everything it receives):\n");
    std::printf("  CPU %.1f %% of one core\n", cpuShare * 100);
    std::printf("  resident memory: %ld KiB at start, %ld KiB armed, %ld KiB publishing\n", rssStart, rssArmed,
                residentKiB());
    testsupport::await(mixer->dispose());
}

// One level report as it travels: built by the engine, encoded as JSON text,
// decoded and folded by the bridge, listeners told.
void benchLevels() {
    engine::Messenger messenger;
    testsupport::FakePreferences preferences;
    MixerBridge bridge(messenger, preferences, [](MixerEmitter) -> std::shared_ptr<MixerEngine> { return nullptr; });
    int notified = 0;
    QObject::connect(&bridge, &MixerBridge::changed, [&] { ++notified; });
    constexpr int kReports = 200000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kReports; ++i) {
        const double v = (i % 100) / 100.0;
        const Json report{{"type", "levels"}, {"master", v}, {"mic", 1 - v}, {"playlist", v}};
        bridge.onHostMessage(QString::fromStdString(report.dump()));
    }
    const double perReport = timer.nsecsElapsed() / 1000.0 / kReports;
    std::printf("level reports: %.2f us each, engine to bridge; at 20 per second %.4f %% of one core (%d folded)\n",
                perReport, perReport * 20 / 1e6 * 100, notified);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    // GStreamer makes its DTLS certificate once per process: each go-live
    // path is measured in a process of its own.
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--go-live")) {
        const int armedFor = arguments[2].toInt();
        benchGoLive(seconds(armedFor), armedFor > 0);
        return 0;
    }
    benchLevels();
    for (const char* armedFor : {"0", "5"}) {
        std::fflush(stdout);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--go-live"), QString::fromLatin1(armedFor)});
        run.waitForFinished(-1);
    }
    return 0;
}
