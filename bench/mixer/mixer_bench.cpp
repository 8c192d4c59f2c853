// Figures for the mixer: go-live to first packet at a loopback WHIP endpoint
// (first and later publications in one process), CPU and memory while
// publishing, and the cost of one level report from engine to bridge.
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "engine/messenger.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/webrtc_gst/gst_webrtc_stack.h"
#include "tests/app/services/mixer/whip_endpoint.h"
#include "tests/support/async.h"
#include "tests/support/fake_facilities.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

using namespace std::chrono;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

void benchGoLive() {
    gstmedia::MediaConfig config;
    config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    config.audioSink = QStringLiteral("fakesink sync=true");
    config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    testsupport::WhipEndpoint endpoint;
    const long rssStart = residentKiB();
    auto mixer = std::make_shared<WindowsStudioMixer>(
        [](const Json&) {}, MixerDependencies{std::make_shared<gstmedia::GstWebRtcStack>(config),
                                              std::make_shared<gstmedia::GstAudioPlayerFactory>(config), QString(),
                                              QStringLiteral("127.0.0.1")});
    testsupport::await(mixer->armMic());
    spin(500ms);
    const long rssArmed = residentKiB();

    std::printf("go-live to first packet on loopback (STUN host 127.0.0.1 does not answer, so every\n"
                "offer waits the full 2 s ICE gathering limit):\n");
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

    spin(1s);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spin(10s);
    const double cpuShare = (cpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    std::printf("while publishing (10 s, this process also runs the answering peer and the meters):\n");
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
    benchLevels();
    benchGoLive();
    return 0;
}
