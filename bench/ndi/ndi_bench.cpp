// NDI stills: the change hash of an unchanged 1080p picture, its JPEG encode
// beside libjpeg-turbo's own tjbench on the same picture, and with --soak N a
// 60 fps changing 1080p source received for N seconds through the host
// service and the app's bridge, watching memory and the frames that arrive;
// with --ui-stall N the UI thread's longest wait over N cycles of listing,
// connecting and disconnecting.

#include "app/services/ndi_bridge.h"
#include "host/ndi/frame_change_hash.h"
#include "host/ndi/jpeg_encoder.h"
#include "host/ndi/ndi_receiver_service.h"
#include "tests/support/ndi_standin_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A slide over a photo-like patch: smooth gradient, flat text bars, and a
// noisy quarter that JPEG has to work for.
std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> bgrx(std::size_t(kWidth) * kHeight * 4);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &bgrx[(std::size_t(y) * kWidth + x) * 4];
            p[0] = std::uint8_t(60 + y * 120 / kHeight);
            p[1] = std::uint8_t(20 + x * 60 / kWidth);
            p[2] = 30;
            p[3] = 0xFF;
            const bool bar = x > 160 && x < 1400 && (y / 60) % 3 == 1 && y > 200 && y < 700;
            if (bar) p[0] = p[1] = p[2] = 225;
            if (x > 1200 && y > 650) {
                noise = noise * 1664525u + 1013904223u;
                p[0] = std::uint8_t(noise >> 24);
                p[1] = std::uint8_t(p[0] / 2 + 40);
                p[2] = std::uint8_t(255 - p[0] / 3);
            }
        }
    }
    return bgrx;
}

const std::vector<std::uint8_t>& sharedPicture() {
    static const std::vector<std::uint8_t> pixels = picture();
    return pixels;
}

void changeHashUnchanged1080p(benchmark::State& state) {
    const auto& pixels = sharedPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(frameChangeHash(pixels.data(), kWidth, kHeight, kWidth * 4));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(changeHashUnchanged1080p);

void jpegEncode1080p(benchmark::State& state) {
    const auto& pixels = sharedPicture();
    JpegEncoder encoder;
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = encoder.encodeBgrx(pixels.data(), kWidth, kHeight, kWidth * 4).size();
    state.counters["jpeg_kB"] = double(bytes) / 1024;
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(jpegEncode1080p)->Unit(benchmark::kMillisecond);

// Our encoder and tjbench on the same picture, in the same run.
void compareWithTjbench() {
    QTemporaryDir dir;
    const QString ppm = dir.filePath("still.ppm");
    QFile file(ppm);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray("P6\n") + QByteArray::number(kWidth) + ' ' + QByteArray::number(kHeight) +
               "\n255\n");
    const auto& pixels = sharedPicture();
    QByteArray rgb;
    rgb.reserve(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        rgb.append(char(pixels[i + 2])).append(char(pixels[i + 1])).append(char(pixels[i]));
    file.write(rgb);
    file.close();

    // Taken in turns, best of three each, so that other load on the machine
    // weighs on both alike.
    double theirs = 0, ours = 0;
    JpegEncoder encoder;
    for (int round = 0; round < 3; ++round) {
        QProcess tjbench;
        tjbench.start(QStringLiteral("tjbench"),
                      {ppm, "72", "-subsamp", "420", "-bgrx", "-componly", "-nowrite", "-quiet",
                       "-benchtime", "2", "-warmup", "0.5"});
        if (!tjbench.waitForFinished(60000) || tjbench.exitCode() != 0) {
            std::printf("tjbench: not run (install libjpeg-turbo-progs)\n");
            return;
        }
        for (const QByteArray& line : tjbench.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            if (columns.size() >= 8 && columns[0] == "BGRX")
                theirs = std::max(theirs, columns[7].toDouble());
        }
        QElapsedTimer timer;
        timer.start();
        long encodes = 0;
        while (timer.elapsed() < 2000) {
            benchmark::DoNotOptimize(
                encoder.encodeBgrx(pixels.data(), kWidth, kHeight, kWidth * 4));
            ++encodes;
        }
        ours = std::max(ours,
                        double(encodes) * kWidth * kHeight / (double(timer.nsecsElapsed()) / 1e3));
    }
    std::printf(
        "1080p JPEG encode, best of 3: ours %.1f Mpixel/s (%.2f ms), tjbench %.1f Mpixel/s: "
        "ours at %.0f %%\n",
        ours, kWidth * kHeight / ours / 1e3, theirs, theirs > 0 ? 100 * ours / theirs : 0.0);
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).simplified().split(' ')[0].toLong();
    return 0;
}

// The host's service and the app's bridge on one event loop, as in the studio.
struct HostAndApp {
    testsupport::NdiStandInHost host;
    NdiReceiverService& service = host.service;
    NdiBridge bridge{host.app};
};

int soak(int seconds) {
    QTemporaryDir dir;
    const QString journal = dir.filePath("journal");
    qputenv("VELTRANE_NDI_STANDIN_SOURCES", "MOTION (60 fps)|changing|size=1920x1080|fps=60");
    qputenv("VELTRANE_NDI_STANDIN_JOURNAL", QFile::encodeName(journal));

    HostAndApp studio;
    NdiReceiverService& service = studio.service;
    NdiBridge& bridge = studio.bridge;
    long frames = 0;
    bridge.setFrameListener([&](const NdiFrame&) { ++frames; });
    bridge.connect(QStringLiteral("MOTION (60 fps)"));

    long firstKb = 0, maxKb = 0, lastFrames = 0;
    int tick = 0;
    QTimer every;
    every.setInterval(1000);
    QObject::connect(&every, &QTimer::timeout, [&] {
        ++tick;
        const long kb = residentKb();
        if (tick == 5) firstKb = kb;  // after the encoder and buffers settle
        maxKb = std::max(maxKb, kb);
        std::printf("%3d s: %ld frames/s delivered, RSS %ld kB\n", tick, frames - lastFrames, kb);
        std::fflush(stdout);
        lastFrames = frames;
        if (tick >= seconds) QCoreApplication::quit();
    });
    every.start();
    QCoreApplication::exec();
    service.shutDown();

    QFile f(journal);
    f.open(QIODevice::ReadOnly);
    long captured = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("recv_destroy"))
            captured = line.split(' ').at(line.split(' ').size() - 2).toLong();
    std::printf(
        "soak %d s: %ld pictures captured, %ld stills delivered; RSS %ld kB at 5 s, at most %ld "
        "kB\n",
        seconds, captured, frames, firstKb, maxKb);
    return 0;
}

// The UI thread's longest wait while the operator uses NDI: `cycles` times
// list the sources, connect, receive for a while and disconnect, through the
// channel as the studio does, with a 1 ms ticker measuring the UI thread's gaps.
int uiStall(int cycles) {
    qputenv("VELTRANE_NDI_STANDIN_SOURCES",
            "STAGE (Slides)|slides|size=1920x1080|fps=30|hold=200;CAMERA|changing|size=1280x720|fps=30");
    HostAndApp studio;
    NdiReceiverService& service = studio.service;
    NdiBridge& bridge = studio.bridge;

    // Each gap between ticks, and the part of it the UI thread was held up by
    // its own doing: the gap less the time it waited for a core, which a
    // loaded machine adds and no code of ours can take away.
    std::vector<qint64> gaps, ownGaps;
    QElapsedTimer sinceTick;
    qint64 lastQueued = 0;
    const auto queuedNs = [] {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly)) return qint64(0);
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() : qint64(0);
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 queued = queuedNs();
        if (sinceTick.isValid()) {
            gaps.push_back(sinceTick.nsecsElapsed());
            ownGaps.push_back(sinceTick.nsecsElapsed() - (queued - lastQueued));
        }
        lastQueued = queued;
        sinceTick.restart();
    });
    ticker.start();

    // The same time with nothing to do first: what the machine alone costs.
    const auto worst = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v.back(), v[v.size() * 999 / 1000]);
    };
    std::pair<qint64, qint64> idleWorst{0, 0};
    auto run = [&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(cycles * 450));
        idleWorst = worst(ownGaps);
        gaps.clear();
        ownGaps.clear();
        for (int i = 0; i < cycles; ++i) {
            co_await bridge.refreshStatus();
            co_await bridge.listSources();
            const QString name = i % 2 ? QStringLiteral("CAMERA") : QStringLiteral("STAGE (Slides)");
            co_await bridge.connect(name);
            co_await QCoro::sleepFor(std::chrono::milliseconds(400));
            co_await bridge.disconnect();
        }
        QCoreApplication::quit();
    };
    auto task = run();
    QCoreApplication::exec();
    service.shutDown();

    std::sort(gaps.begin(), gaps.end());
    std::sort(ownGaps.begin(), ownGaps.end());
    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    std::printf("NDI UI stall over %d cycles of list, connect, 400 ms receiving, disconnect "
                "(%zu ticks of 1 ms): longest gap %.1f ms, 99.9th %.1f ms; less waiting for a core: "
                "longest %.1f ms, 99.9th %.1f ms; the same time idle before: longest %.1f ms, 99.9th %.1f ms\n",
                cycles, gaps.size(), ms(gaps.back()), ms(gaps[gaps.size() * 999 / 1000]), ms(ownGaps.back()),
                ms(ownGaps[ownGaps.size() * 999 / 1000]), ms(idleWorst.first), ms(idleWorst.second));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--soak") == 0) return soak(std::atoi(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "--ui-stall") == 0) return uiStall(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWithTjbench();
    return 0;
}
