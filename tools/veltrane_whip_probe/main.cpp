// Publishes a test tone or the default microphone to a WHIP URL through the
// studio's own mixer engine and reports each publish state as it happens,
// timed from go-live. --armed-for arms the microphone that many seconds
// before going live, as an operator does; without it, go-live follows at once.
//
//   veltrane_whip_probe URL [--seconds N] [--armed-for SECONDS] [--tone HZ | --mic]

#include "app/services/mixer/mixer_bridge.h"
#include "engine/facilities.h"
#include "engine/facilities/preferences.h"
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"
#include "plugins/webrtc_gst/plugin.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <map>

namespace {

// The probe remembers nothing between runs.
class NoPreferences : public engine::Preferences {
public:
    // Each read answers "not set" and each write is dropped, so the bridge always starts from its
    // defaults.
    std::optional<QString> getString(const QString&) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    void setString(const QString&, const QString&) override {}
    void setBool(const QString&, bool) override {}
    void remove(const QString&) override {}
};

// Defaults give a ten-second, 440 Hz tone publish that goes live right after arming.
struct Options {
    QString url;
    int seconds = 10;
    int armedFor = 0;
    std::optional<int> toneHz = 440;
};

// Walks the arguments after the program name; a flag whose value is missing, an unknown flag or a
// second URL makes the whole parse fail, as does having no URL at all.
std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        bool ok = true;
        if (argument == QLatin1String("--seconds") && i + 1 < arguments.size()) {
            options.seconds = arguments[++i].toInt(&ok);
            ok = ok && options.seconds > 0;
        } else if (argument == QLatin1String("--armed-for") && i + 1 < arguments.size()) {
            options.armedFor = arguments[++i].toInt(&ok);
            ok = ok && options.armedFor >= 0;
        } else if (argument == QLatin1String("--tone") && i + 1 < arguments.size()) {
            options.toneHz = arguments[++i].toInt(&ok);
            // The tone must lie strictly between 0 and 24000 Hz, so "--tone 0" or "--tone 24000"
            // is rejected.
            ok = ok && *options.toneHz > 0 && *options.toneHz < 24000;
        } else if (argument == QLatin1String("--mic")) {
            // --mic and --tone can both be given; whichever comes last decides, since each
            // overwrites toneHz.
            options.toneHz.reset();
        } else if (options.url.isEmpty() && !argument.startsWith(QLatin1String("--"))) {
            options.url = argument;
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    if (options.url.isEmpty()) return std::nullopt;
    return options;
}

const char* stateName(MixerPublishState state) {
    switch (state) {
    case MixerPublishState::Idle: return "idle";
    case MixerPublishState::Connecting: return "connecting";
    case MixerPublishState::Connected: return "connected";
    case MixerPublishState::Reconnecting: return "reconnecting";
    case MixerPublishState::Failed: return "failed";
    }
    // Reached only for a state value outside the listed cases.
    return "?";
}

// Arms first, then waits armedFor seconds, then goes live; an exception from arming or going live
// ends the run with code 1 and the bridge's error text, or a generic message if it has none.
QCoro::Task<int> run(MixerBridge& bridge, Options options, QElapsedTimer& clock) {
    try {
        co_await bridge.armMic();
        // This time counts from the clock's start in main, so it covers arming alone.
        std::printf("armed in %.3f s\n", clock.elapsed() / 1000.0);
        co_await QCoro::sleepFor(std::chrono::seconds(options.armedFor));
        // Restarting here makes every later state line count from go-live rather than from program
        // start.
        clock.start();
        std::printf("%8.3f s  go live\n", 0.0);
        std::fflush(stdout);
        co_await bridge.goLive(options.url);
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(bridge.error().value_or(QStringLiteral("Go live failed."))));
        co_return 1;
    }
    // Publishing runs for the requested seconds before it is stopped.
    co_await QCoro::sleepFor(std::chrono::seconds(options.seconds));
    co_await bridge.stopPublish();
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: veltrane_whip_probe URL [--seconds N] [--armed-for SECONDS] [--tone HZ | --mic]\n");
        return 2;
    }
    // Replaces the microphone pipeline with a live sine source at the chosen frequency; under
    // --mic the variable is left alone.
    if (options->toneHz)
        qputenv("VELTRANE_MIC_PIPELINE",
                QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.4").arg(*options->toneHz).toUtf8());

    engine::Messenger messenger;
    engine::Facilities facilities;
    engine::PluginRegistrar registrar("webrtc_stack", messenger, facilities);
    webrtcStackRegisterWithRegistrar(registrar);
    NoPreferences preferences;
    MixerBridge bridge(messenger, preferences, MixerBridge::desktopEngine(facilities));

    QElapsedTimer clock;
    clock.start();
    // The last printed state and attempt pair; empty at first, so the first change signal always
    // prints.
    std::optional<std::pair<MixerPublishState, int>> shown;
    QObject::connect(&bridge, &MixerBridge::changed, [&] {
        const auto now = std::make_pair(bridge.publishState(), bridge.reconnectAttempt());
        // The change signal can fire with neither value changed, and such repeats are skipped; a
        // new reconnect attempt prints even in the same state.
        if (shown == now) return;
        shown = now;
        std::printf("%8.3f s  %s", clock.elapsed() / 1000.0, stateName(now.first));
        if (now.first == MixerPublishState::Reconnecting) std::printf(", attempt %d", now.second);
        std::printf("\n");
        std::fflush(stdout);
    });

    // Stays 1 if the event loop ends before the task reports a code.
    int exitCode = 1;
    auto task = run(bridge, *options, clock);
    // When the task finishes, its code becomes the exit code and the event loop stops.
    QCoro::connect(std::move(task), &app, [&](int code) {
        exitCode = code;
        app.quit();
    });
    app.exec();
    // Runs after the event loop has returned, before the bridge and the engine objects leave
    // scope.
    bridge.dispose();
    return exitCode;
}
