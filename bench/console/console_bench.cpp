// Two figures for the console, in-process on the offscreen platform against
// the stand-in service, with a test tone as the microphone and a silent
// output: the time from a successful sign-in to the console's first complete
// frame (home, stream, armed microphone, library and saved queue drawn), and
// the studio's share of one core while it idles with the microphone armed
// and the meters moving.
#include "app/console/console_state.h"
#include "app/panels/meters/meter_clock.h"
#include "app/screens/app_bundle.h"
#include "app/screens/console_screen.h"
#include "app/services/auth_state.h"
#include "app/theme.h"
#include "bench/process_usage.h"
#include "engine/facilities.h"
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"
#include "engine/runtime/settings_preferences.h"
#include "engine/runtime/standard_folders.h"
#include "plugins/audio_player_gst/plugin.h"
#include "plugins/webrtc_gst/plugin.h"
#include "tests/support/async.h"
#include "tests/support/devservice_process.h"
#include "tests/support/fake_facilities.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
               : QStringLiteral("unknown");
}

// Runs the event loop for a while; unlike a polling wait it adds no wake-ups
// of its own to what is measured.
void idle(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU ticks so far of each thread of this process, by thread id, with its name.
struct ThreadTimes {
    std::map<QString, std::pair<QString, long>> ticks;

    static ThreadTimes now() {
        ThreadTimes times;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QString line = QString::fromLatin1(stat.readAll());
            // The name stands in parentheses and may hold spaces.
            const qsizetype open = line.indexOf(QLatin1Char('('));
            const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
            const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
            if (open < 0 || fields.size() < 13) continue;
            times.ticks[tid] = {line.mid(open + 1, close - open - 1),
                                fields[11].toLong() + fields[12].toLong()};  // utime, stime
        }
        return times;
    }
};

// The busiest threads between two snapshots, as shares of one core.
void printThreads(const ThreadTimes& before, const ThreadTimes& after, double seconds) {
    std::vector<std::pair<double, QString>> shares;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& [tid, entry] : after.ticks) {
        const auto old = before.ticks.find(tid);
        const long ticks = entry.second - (old == before.ticks.end() ? 0 : old->second.second);
        if (ticks > 0) shares.emplace_back(ticks / tick / seconds * 100, entry.first);
    }
    std::sort(shares.rbegin(), shares.rend());
    std::printf("  by thread (%zu threads):", after.ticks.size());
    for (const auto& [share, name] : shares) std::printf(" %s %.2f %%;", qPrintable(name), share);
    std::printf("\n");
}

// Counts the paint events of each widget class, and the UI thread's CPU time
// spent in them, while counting is on: the idle figure then shows what was
// drawn for it and at what cost, less blurred by other load than the total.
struct BenchApplication : QApplication {
    using QApplication::QApplication;
    struct Paints {
        int count = 0;
        double cpuMs = 0;
    };
    std::map<QString, Paints> paints;
    bool counting = false;

    bool notify(QObject* object, QEvent* event) override {
        if (!counting || event->type() != QEvent::Paint) return QApplication::notify(object, event);
        const double before = threadCpuMs();
        const bool done = QApplication::notify(object, event);
        Paints& p = paints[QString::fromLatin1(object->metaObject()->className())];
        ++p.count;
        p.cpuMs += threadCpuMs() - before;
        return done;
    }
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
};

struct Studio {
    engine::Messenger messenger;
    engine::Facilities facilities;

    Studio() {
        facilities.provide<engine::Preferences>(std::make_shared<engine::SettingsPreferences>());
        facilities.provide<engine::SecureStorage>(
            std::make_shared<testsupport::FakeSecureStorage>());
        facilities.provide<engine::Folders>(std::make_shared<engine::StandardFolders>());
        const std::pair<const char*, engine::PluginRegisterFunction> plugins[] = {
            {"webrtc_stack", webrtcStackRegisterWithRegistrar},
            {"audio_player", audioPlayerRegisterWithRegistrar},
        };
        for (const auto& [name, registerWith] : plugins) {
            engine::PluginRegistrar registrar(name, messenger, facilities);
            registerWith(registrar);
        }
        // The console itself, not the first-run tour over it.
        facilities.get<engine::Preferences>()->setBool(
            QStringLiteral("studio_tutorial_v1_completed"), true);
    }
};

// Milliseconds from the end of the sign-in to the console's first complete
// frame; the console is handed over for the caller to keep or drop.
double signInToFirstFrame(Studio& studio, AuthState& auth, std::unique_ptr<ConsoleScreen>& screen) {
    screen.reset();
    testsupport::await(auth.login(testsupport::DevServiceProcess::kDemoEmail,
                                  testsupport::DevServiceProcess::kDemoPassword));
    QElapsedTimer clock;
    clock.start();
    screen = std::make_unique<ConsoleScreen>(
        auth, AppBundle{studio.messenger, studio.facilities, QString()});
    StudioTheme::apply(*screen);
    screen->resize(1280, 720);
    screen->show();
    double ms = -1;
    QEventLoop loop;
    const auto check = [&] {
        const ConsoleState::Fields& f = screen->state().fields();
        // The tour check runs last in start-up: everything is loaded by then.
        if (ms >= 0 || f.loading || !f.tourChecked) return;
        screen->repaint();
        ms = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    };
    QObject::connect(&screen->state(), &ConsoleState::changed, &loop, check);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    check();
    if (ms < 0) loop.exec();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Syllables of a tone, about four a second, every third one quieter, so
    // that the meters move as they do for speech. The tone comes from a
    // table: computing sin() per sample would cost more than a real
    // capture's copy and be counted as the studio's. It hands over 40 ms
    // periods, as the studio asks of a real input.
    setenv("VELTRANE_MIC_PIPELINE",
           "audiotestsrc is-live=true wave=ticks freq=440 sine-periods-per-tick=44 "
           "tick-interval=230000000 marker-tick-period=3 marker-tick-volume=0.5 volume=0.3 "
           "samplesperbuffer=1920",
           1);
    setenv("VELTRANE_AUDIO_SINK", "fakesink sync=true", 1);
    BenchApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 6;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    std::printf("load average before: %s\n", qPrintable(loadAverage()));

    testsupport::DevServiceProcess service;
    if (!service.running()) return std::fprintf(stderr, "the stand-in service did not start\n"), 1;
    setenv("VELTRANE_API_BASE_URL", qPrintable(service.baseUrl()), 1);
    Studio studio;
    AuthState auth(studio.facilities.get<engine::Preferences>(),
                   studio.facilities.get<engine::SecureStorage>(), service.baseUrl());

    std::unique_ptr<ConsoleScreen> screen;
    std::vector<double> warm;
    double cold = -1;
    for (int i = 0; i < runs; ++i) {
        const double ms = signInToFirstFrame(studio, auth, screen);
        if (ms < 0)
            return std::fprintf(stderr, "run %d: the console never finished loading\n", i + 1), 1;
        (i == 0 ? cold : warm.emplace_back()) = ms;
    }
    std::sort(warm.begin(), warm.end());
    std::printf(
        "sign-in to first complete console frame: first %.0f ms; then over %zu runs median %.0f "
        "ms, "
        "min %.0f ms, max %.0f ms\n",
        cold, warm.size(), warm[warm.size() / 2], warm.front(), warm.back());

    // Idle with the microphone armed ("Allow mic"): only the meters move.
    testsupport::await(screen->state().chassis().enableMic());
    MixerBridge& mixer = screen->state().mixer();
    if (!mixer.micArmed()) return std::fprintf(stderr, "the microphone is not armed\n"), 1;
    int reports = 0;
    double loudest = 0;
    QObject::connect(&mixer, &MixerBridge::levelsChanged, [&] {
        ++reports;
        loudest = std::max(loudest, mixer.micLevel());
    });
    idle(std::chrono::seconds(2));  // settle
    reports = 0;
    const double cpuBefore = cpuSeconds();
    const ThreadTimes threadsBefore = ThreadTimes::now();
    app.counting = true;
    const int ticksBefore = MeterClock::shared().ticks();
    // Each wake-up of the UI thread costs a turn of the event loop.
    int wakeUps = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [&] { ++wakeUps; });
    QElapsedTimer wall;
    wall.start();
    idle(std::chrono::seconds(idleSeconds));
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double share = (cpuSeconds() - cpuBefore) / seconds * 100;
    std::printf(
        "idle, microphone armed, meters moving: %.1f %% of one core over %.0f s "
        "(%.1f level reports a second, loudest mic level %.2f)\n",
        share, seconds, reports / seconds, loudest);
    printThreads(threadsBefore, ThreadTimes::now(), seconds);
    app.counting = false;
    std::printf("  UI thread wake-ups a second: %.1f; meter ticks a second: %.1f; "
                "paints a second (CPU ms a second in them):",
                wakeUps / seconds, (MeterClock::shared().ticks() - ticksBefore) / seconds);
    for (const auto& [name, paints] : app.paints)
        std::printf(" %s %.1f (%.2f);", qPrintable(name), paints.count / seconds,
                    paints.cpuMs / seconds);
    std::printf("\n");
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    screen.reset();
    return 0;
}
