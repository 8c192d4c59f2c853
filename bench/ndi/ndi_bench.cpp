// NDI stills: the change hash of an unchanged 1080p picture, its JPEG encode
// beside libjpeg-turbo's own tjbench on the same picture, and with --soak N a
// 60 fps changing 1080p source received for N seconds through the host
// service and the app's bridge, watching memory and the frames that arrive.

#include "app/services/ndi_bridge.h"
#include "host/ndi/frame_change_hash.h"
#include "host/ndi/jpeg_encoder.h"
#include "host/ndi/ndi_receiver_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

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
int soak(int seconds) {
    QTemporaryDir dir;
    const QString journal = dir.filePath("journal");
    qputenv("VELTRANE_NDI_STANDIN_SOURCES", "MOTION (60 fps)|changing|size=1920x1080|fps=60");
    qputenv("VELTRANE_NDI_STANDIN_JOURNAL", QFile::encodeName(journal));

    struct Window : QObject {
        NdiReceiverService* service = nullptr;
        bool event(QEvent* e) override {
            return (service && service->handleEvent(e)) || QObject::event(e);
        }
    } window;
    engine::Messenger native, app;
    engine::Messenger::pair(native, app);
    NdiReceiverService service(native, &window, NdiServiceOptions{{QStringLiteral(NDI_STANDIN)}});
    window.service = &service;
    NdiBridge bridge(app);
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--soak") == 0) return soak(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWithTjbench();
    return 0;
}
