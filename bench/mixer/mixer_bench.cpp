// Figures for the mixer: go-live to first packet at a loopback WHIP endpoint
// (first and later publications in one process, with a STUN server that
// answers and with one that does not), CPU and memory while publishing the
// microphone and the playlist, and the cost of one level report from engine
// to bridge.
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/windows_studio_mixer.h"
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
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// Answers STUN binding requests on a loopback address, as a public STUN
// server answers from the internet, so that gathering ends as it does there.
class StunResponder {
public:
    explicit StunResponder(const char* address) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(19302);
        inet_pton(AF_INET, address, &local.sin_addr);
        timeval wait{0, 100000};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        if (bound_) thread_ = std::thread([this] { serve(); });
    }
    ~StunResponder() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        ::close(socket_);
    }
    bool bound() const { return bound_; }

private:
    void serve() {
        std::uint8_t in[1500];
        while (running_) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(socket_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 20 || in[0] != 0x00 || in[1] != 0x01) continue;  // binding requests only
            // Binding success with XOR-MAPPED-ADDRESS: the address the request came from.
            std::uint8_t out[32] = {0x01, 0x01, 0x00, 0x0c};
            std::memcpy(out + 4, in + 4, 16);  // magic cookie and transaction id
            const std::uint8_t attribute[] = {0x00, 0x20, 0x00, 0x08, 0x00, 0x01};
            std::memcpy(out + 20, attribute, sizeof attribute);
            const std::uint16_t port = ntohs(from.sin_port) ^ 0x2112;
            out[26] = port >> 8;
            out[27] = port & 0xff;
            const std::uint32_t host = ntohl(from.sin_addr.s_addr) ^ 0x2112A442u;
            for (int i = 0; i < 4; ++i) out[28 + i] = std::uint8_t(host >> (24 - 8 * i));
            sendto(socket_, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int socket_ = -1;
    bool bound_ = false;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

void benchGoLive(const char* stunHost, bool answering) {
    gstmedia::MediaConfig config;
    config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    config.audioSink = QStringLiteral("fakesink sync=true");
    config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    std::optional<StunResponder> stun;
    if (answering && !stun.emplace(stunHost).bound()) {
        std::printf("STUN responder: %s:19302 is taken, skipped\n", stunHost);
        return;
    }
    testsupport::WhipEndpoint endpoint;
    const long rssStart = residentKiB();
    auto stack = std::make_shared<gstmedia::GstWebRtcStack>(config);
    std::weak_ptr<engine::WebRtcStack> weakStack = stack;
    auto players = std::make_shared<gstmedia::GstAudioPlayerFactory>(
        config, [weakStack] { return weakStack.lock() ? weakStack.lock()->audioMix() : nullptr; });
    QTemporaryDir dir;
    auto mixer = std::make_shared<WindowsStudioMixer>(
        [](const Json&) {}, MixerDependencies{stack, players, dir.path(), QString::fromLatin1(stunHost)});
    testsupport::await(mixer->armMic());
    spin(500ms);
    const long rssArmed = residentKiB();

    std::printf(answering ? "go-live to first packet on loopback, STUN answering on %s:\n"
                          : "go-live to first packet on loopback, STUN on %s silent (the 2 s gathering limit):\n",
                stunHost);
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

    if (!answering) {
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
    benchLevels();
    benchGoLive("127.0.0.2", true);
    benchGoLive("127.0.0.3", false);
    return 0;
}
