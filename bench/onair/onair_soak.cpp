// A long time on air against the stand-in service, as on a Sunday: the
// microphone (a test tone) and a playlist track sent to listeners, published
// by the studio's own mixer engine with nothing pinned. Prints the false
// alarms (any publish state but connected while the network is fine), the
// growth of resident memory and threads, the engine's CPU, and then the
// recovery after a 20 s outage made by taking this process's own loopback
// down (a network namespace of its own, as the end-to-end tests make).
//
//   onair_soak [--minutes N] [--mic-only]     (default 30; --mic-only: no
//   playlist track, to tell what the track's playing holds from the rest)
#include "app/services/mixer/windows_studio_mixer.h"
#include "bench/process_usage.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/webrtc_gst/gst_webrtc_stack.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/async.h"
#include "tests/support/devservice_process.h"
#include "tests/support/own_network.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace std::chrono;
using Clock = steady_clock;

namespace {

// A field of /proc/self/status ("VmRSS", "Threads"), as a number.
long procStatus(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// What malloc has handed out and not had back: growth here is memory held,
// growth of RSS alone is the allocator's keeping.
long heapInUseKiB() { return long(mallinfo2().uordblks / 1024); }

// The 1-minute load average, what the machine asked of its cores meanwhile.
std::string loadAverage() {
    char text[64] = {};
    if (FILE* load = std::fopen("/proc/loadavg", "r")) {
        std::fgets(text, sizeof text, load);
        std::fclose(load);
    }
    return std::string(text, std::strcspn(text, " \n"));
}

void spin(milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The demo account on the stand-in: signs in, opens the first stream's event
// and tells whether the service hears the stream.
class Service {
public:
    explicit Service(int port) : port_(port) {}

    std::string goLive() {
        const nlohmann::json login{{"email", testsupport::DevServiceProcess::kDemoEmail.toStdString()},
                                   {"password", testsupport::DevServiceProcess::kDemoPassword.toStdString()},
                                   {"device_name", "onair soak"}};
        auto signedIn = call("POST", "/api/v1/auth/login", login.dump());
        if (!signedIn.contains("token")) return {};
        token_ = signedIn["token"].get<std::string>();
        auto home = call("GET", "/api/v1/creator/home");
        if (!home["streams"].is_array() || home["streams"].empty()) return {};
        stream_ = home["streams"][0]["uuid"].get<std::string>();
        auto live = call("POST", "/api/v1/streams/" + stream_ + "/go-live", "{}");
        return live["publish"].value("whip_url", std::string());
    }
    bool hearing() { return call("GET", "/listen/" + stream_ + "/state").value("on_air", false); }

private:
    nlohmann::json call(const char* method, const std::string& path, const std::string& body = {}) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(1);
        client.set_read_timeout(3);
        if (!token_.empty()) client.set_bearer_token_auth(token_);
        auto result = std::string(method) == "GET" ? client.Get(path) : client.Post(path, body, "application/json");
        if (!result || result->status / 100 != 2) return nlohmann::json::object();
        auto parsed = nlohmann::json::parse(result->body, nullptr, false);
        return parsed.is_object() ? parsed : nlohmann::json::object();
    }
    int port_;
    std::string token_;
    std::string stream_;
};

// The engine's publish states, as they came.
struct PublishLog {
    std::vector<std::pair<Clock::time_point, std::string>> states;
    void take(const Json& message) {
        if (message.value("type", std::string()) == "publish")
            states.emplace_back(Clock::now(), message.value("state", std::string()));
    }
    std::optional<Clock::time_point> first(const std::string& state, Clock::time_point after) const {
        for (const auto& [at, s] : states)
            if (at >= after && s == state) return at;
        return std::nullopt;
    }
};

}  // namespace

int soak(int argc, char** argv) {
    int minutes = 30;
    bool playlist = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--minutes" && i + 1 < argc) minutes = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--mic-only") playlist = false;
    }
    std::string why;
    const bool ownNetwork = testsupport::ownnetwork::enter(&why);
    if (!ownNetwork) std::printf("no network of its own (%s): the outage is skipped\n", why.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);

    testsupport::DevServiceProcess process;
    if (!process.running()) {
        std::printf("the stand-in service did not start\n");
        return 1;
    }
    Service service(process.port());
    const std::string whipUrl = service.goLive();
    if (whipUrl.empty()) {
        std::printf("the stand-in service gave no WHIP address\n");
        return 1;
    }

    // The hardware is stood in for; ICE picks its own addresses, as on a
    // machine with a LAN card (when this process has a network of its own).
    gstmedia::MediaConfig config;
    // The tone comes in 40 ms blocks, as the studio captures a microphone.
    config.micPipeline = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5 samplesperbuffer=1920");
    config.audioSink = QStringLiteral("fakesink sync=true");
    auto stack = std::make_shared<gstmedia::GstWebRtcStack>(config);
    std::weak_ptr<engine::WebRtcStack> weakStack = stack;
    auto players = std::make_shared<gstmedia::GstAudioPlayerFactory>(
        config, [weakStack] { return weakStack.lock() ? weakStack.lock()->audioMix() : nullptr; });
    QTemporaryDir dir;
    PublishLog log;
    auto mixer = std::make_shared<WindowsStudioMixer>(
        [&log](const Json& message) { log.take(message); },
        MixerDependencies{stack, players, dir.path(), QStringLiteral("stun.invalid")});

    testsupport::await(mixer->armMic());
    if (playlist) {
        const QString track = dir.filePath(QStringLiteral("playlist.mp3"));
        std::printf("writing a %d min playlist track…\n", minutes + 1);
        std::fflush(stdout);
        testsupport::writeToneFile(track, (minutes + 1) * 600);
        testsupport::await(mixer->queueTrack(std::nullopt, std::nullopt, "t", std::nullopt, "Tone", track));
        mixer->setPlaylistToListeners(true);
        testsupport::await(mixer->play("t"));
    }
    testsupport::await(mixer->goLive(QString::fromStdString(whipUrl)), 30s);
    const auto live = Clock::now();
    spin(5s);

    std::printf("on air for %d min (%s), load average at start %s\n", minutes,
                playlist ? "microphone and playlist to listeners" : "microphone only", loadAverage().c_str());
    const long rssStart = procStatus("VmRSS");
    const long heapStart = heapInUseKiB();
    const long threadsStart = procStatus("Threads");
    const double cpuStart = cpuSeconds();
    const auto soakStart = Clock::now();
    int deaf = 0;
    int looks = 0;
    double cpuBefore = cpuStart;
    auto minuteStart = soakStart;
    for (int minute = 1; minute <= minutes; ++minute) {
        for (int i = 0; i < 6; ++i) {
            spin(10s);
            ++looks;
            deaf += !service.hearing();
        }
        const auto now = Clock::now();
        const double cpuNow = cpuSeconds();
        const double cpu = (cpuNow - cpuStart) / duration<double>(now - soakStart).count();
        const double cpuMinute = (cpuNow - cpuBefore) / duration<double>(now - minuteStart).count();
        cpuBefore = cpuNow;
        minuteStart = now;
        std::printf("  %3d min: RSS %6ld KiB, heap in use %6ld KiB, threads %3ld, CPU %4.1f %% of one core "
                    "(this minute %4.1f %%), service deaf at %d of %d looks, load %s\n",
                    minute, procStatus("VmRSS"), heapInUseKiB(), procStatus("Threads"), cpu * 100, cpuMinute * 100,
                    deaf, looks, loadAverage().c_str());
        std::fflush(stdout);
    }
    int alarms = 0;
    for (const auto& [at, state] : log.states)
        if (at > live && state != "connected") ++alarms;
    std::printf("false alarms: %d; RSS %+ld KiB, heap in use %+ld KiB, threads %+ld over the soak\n", alarms,
                procStatus("VmRSS") - rssStart, heapInUseKiB() - heapStart, procStatus("Threads") - threadsStart);

    if (ownNetwork) {
        const auto cut = Clock::now();
        testsupport::ownnetwork::setLoopback(false);
        spin(20s);
        testsupport::ownnetwork::setLoopback(true);
        const auto back = Clock::now();
        const auto lost = log.first("reconnecting", cut);
        std::optional<Clock::time_point> heard;
        while (!heard && Clock::now() - back < 60s) {
            if (service.hearing()) heard = Clock::now();
            else spin(100ms);
        }
        const auto connected = log.first("connected", back);
        auto seconds = [](auto from, auto to) { return duration<double>(to - from).count(); };
        std::printf("20 s outage: lost after %s s; connected again %s s and heard by the service %s s after the "
                    "network came back\n",
                    lost ? QByteArray::number(seconds(cut, *lost), 'f', 1).constData() : "(never)",
                    connected ? QByteArray::number(seconds(back, *connected), 'f', 1).constData() : "(never)",
                    heard ? QByteArray::number(seconds(back, *heard), 'f', 1).constData() : "(never, 60 s)");
    }
    testsupport::await(mixer->dispose());
    return 0;
}

int main(int argc, char** argv) {
    try {
        return soak(argc, argv);
    } catch (const std::exception& e) {
        std::printf("the soak stopped: %s\n", e.what());
        return 1;
    }
}
