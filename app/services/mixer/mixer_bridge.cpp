/*
 * Connects the console's screens to a native mixer engine that the given factory makes on first
 * use. Commands go straight to the engine and update one shared state. The engine's JSON messages,
 * whether from its emitter or from hostMessage calls on the method channel, are parsed into that
 * same state. notify emits changed only when the state differs from what was last told, while
 * meter levels have their own levelsChanged signal. Coroutines watch the bridge through a QPointer
 * and leave state alone if it was destroyed while they waited.
 */
#include "app/services/mixer/mixer_bridge.h"

#include "app/models/failure.h"
#include "app/models/json_read.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "engine/detached.h"
#include "engine/facilities/completion.h"
#include "engine/facilities/preferences.h"
#include "engine/method_channel.h"
#include "engine/platform_exception.h"

#include <QTimer>
#include <QPointer>
#include <algorithm>

namespace {

// With each levels message the held master peak falls to 92% of itself unless the new master level
// is higher: a peak of 0.5 under a master of 0.2 becomes 0.46, then 0.4232.
constexpr double kPeakDecay = 0.92;

// A missing level reads as 0, and every value is held to 0..1, so 1.3 meters as 1 and -0.2 as 0.
double level(const Json& message, const char* key) {
    return std::clamp(jsonread::optReal(message, key).value_or(0.0), 0.0, 1.0);
}

// Runs `work` to its end whoever waits, and reports how it ended.
QCoro::Task<> settle(std::shared_ptr<MixerEngine> engine, QString whipUrl, engine::Completion<> outcome) {
    try {
        co_await engine->goLive(whipUrl);
        outcome.resolve();
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

QCoro::Task<> expire(MixerBridge::Delay delay, std::chrono::milliseconds limit, engine::Completion<> outcome) {
    // Fails the completion goLive awaits once limit has passed, so goLive ends by then even if the
    // engine's publish never finishes.
    co_await delay(limit);
    outcome.fail(std::make_exception_ptr(
        AppException(QStringLiteral("Go live timed out — WHIP publish did not finish. Try again."))));
}

QCoro::Task<> wind(std::shared_ptr<MixerEngine> engine) {
    // Publication is ended before the engine is disposed.
    co_await engine->stopPublish();
    co_await engine->dispose();
}

}  // namespace

QCoro::Task<> realMixerDelay(std::chrono::milliseconds time) {
    // The Delay used when none is given: a precise single-shot timer resolves the completion this
    // coroutine awaits.
    engine::Completion<> elapsed;
    QTimer::singleShot(time, Qt::PreciseTimer, [elapsed] { elapsed.resolve(); });
    co_await elapsed;
}

MixerBridge::MixerBridge(engine::Messenger& messenger, engine::Preferences& preferences, EngineFactory makeEngine,
                         Delay delay, QObject* parent)
    : QObject(parent),
      messenger_(messenger),
      preferences_(preferences),
      makeEngine_(std::move(makeEngine)),
      delay_(delay ? std::move(delay) : Delay(realMixerDelay)) {}

MixerBridge::~MixerBridge() {
    // A console closed without dispose still ends the publication and frees the engine.
    if (!disposed_) dispose();
}

void MixerBridge::notify() {
    // The whole state is compared with the last one told, so a setter that writes the same values
    // emits nothing.
    if (state_ == notified_) return;
    notified_ = state_;
    emit changed();
}

void MixerBridge::setLevels(Levels levels) {
    // Kept apart from state_ so the frequent meter updates wake only levelsChanged listeners, not
    // every changed listener.
    if (levels == levels_) return;
    levels_ = levels;
    emit levelsChanged();
}

MixerBridge::EngineFactory MixerBridge::desktopEngine(const engine::Facilities& facilities) {
    return [dependencies = MixerDependencies::fromFacilities(facilities)](MixerEmitter emitter) {
        return std::make_shared<WindowsStudioMixer>(std::move(emitter), dependencies);
    };
}

std::shared_ptr<MixerEngine> MixerBridge::ensureEngine() {
    if (!engine_) {
        QPointer<MixerBridge> self(this);
        // Engine messages are dumped to text and go through onHostMessage, the same path as
        // channel messages. Once the bridge is destroyed they are dropped.
        engine_ = makeEngine_([self](const Json& message) {
            if (self) self->onHostMessage(QString::fromStdString(message.dump()));
        });
    }
    return engine_;
}

void MixerBridge::ensureListening() {
    if (state_.listening) return;
    state_.listening = true;
    QPointer<MixerBridge> self(this);
    engine::MethodChannel(messenger_, kChannel)
        .setMethodCallHandler([self](const engine::codec::MethodCall& call, std::shared_ptr<engine::MethodResult> result) {
            const auto* text = call.arguments.getIf<std::string>();
            if (self && call.method == "hostMessage" && text) self->onHostMessage(QString::fromStdString(*text));
            // The call is answered with success even when it is ignored, as with another method
            // name or a non-text argument.
            result->success();
        });
}

void MixerBridge::onHostMessage(const QString& text) {
    const Json message = Json::parse(text.toStdString(), nullptr, false);
    // Text that does not parse to a JSON object is dropped before any state is touched.
    if (!message.is_object()) return;
    try {
        const QString type = jsonread::text(message, "type", QString());
        // Speech messages end here: they change no state and skip notify.
        if (type == QLatin1String("scriptureSpeech") || type == QLatin1String("scriptureSpeechStatus") ||
            type == QLatin1String("scriptureSpeechError"))
            return;
        if (type == QLatin1String("ready")) {
            state_.engineReady = true;
            state_.statusMessage = QStringLiteral("Native mixer ready");
        } else if (type == QLatin1String("levels")) {
            Levels next;
            next.master = level(message, "master");
            next.mic = level(message, "mic");
            next.playlist = level(message, "playlist");
            next.masterPeak = next.master > levels_.masterPeak ? next.master : levels_.masterPeak * kPeakDecay;
            next.momentaryLufs = jsonread::optReal(message, "momentaryLufs");
            next.shortTermLufs = jsonread::optReal(message, "shortTermLufs");
            // About 20 a second: only the meters listen to these.
            setLevels(next);
            // Silence is judged from each levels message. The return then skips notify, since
            // state_ has not changed.
            watchSilence(next.momentaryLufs);
            return;
        } else if (type == QLatin1String("mic")) {
            // The engine lost its microphone by itself (unplugged, failed).
            if (!jsonread::optBool(message, "armed").value_or(true)) {
                state_.micArmed = false;
                setLevels({levels_.master, levels_.masterPeak, 0, levels_.playlist, levels_.momentaryLufs,
                           levels_.shortTermLufs});
            }
        } else if (type == QLatin1String("tracks")) {
            state_.tracks = jsonread::strictList<MixerTrack>(message, "tracks");
        } else if (type == QLatin1String("devices")) {
            // The list and the selection are both read before either is stored, so a key of the
            // wrong type drops the message without a half update.
            auto inputs = jsonread::strictList<AudioInputDevice>(message, "inputs");
            state_.selectedInputId = jsonread::optText(message, "selected");
            state_.inputs = std::move(inputs);
        } else if (type == QLatin1String("outputs")) {
            auto outputs = jsonread::strictList<AudioInputDevice>(message, "outputs");
            state_.selectedOutputId = jsonread::optText(message, "selected");
            state_.outputs = std::move(outputs);
        } else if (type == QLatin1String("status")) {
            state_.statusMessage = jsonread::optText(message, "message");
            state_.error.reset();
        } else if (type == QLatin1String("publish")) {
            const QString state = jsonread::text(message, "state", QStringLiteral("idle"));
            const auto text = jsonread::optText(message, "message");
            const bool hasText = text && !text->isEmpty();
            // The attempt count is reset for every publish state, so only reconnecting carries
            // one. A missing attempt reads as 1, and 0 is raised to 1.
            state_.reconnectAttempt = 0;
            if (state == QLatin1String("reconnecting")) {
                state_.publishState = MixerPublishState::Reconnecting;
                state_.reconnectAttempt = int(std::clamp<qint64>(jsonread::optInt(message, "attempt").value_or(1), 1, 1000000));
                state_.error.reset();
            } else if (state == QLatin1String("failed")) {
                state_.publishState = MixerPublishState::Failed;
                state_.error = hasText ? *text : QStringLiteral("WHIP publish failed. Check network and try Go live again.");
            } else if (state == QLatin1String("connecting") || state == QLatin1String("connected")) {
                state_.publishState = state == QLatin1String("connecting") ? MixerPublishState::Connecting
                                                                     : MixerPublishState::Connected;
                state_.error.reset();
                // A connecting or connected message with text replaces the status; without text
                // the old status stays.
                if (hasText) state_.statusMessage = text;
            } else {
                // Idle and any unknown state land here, and the error is left as it was.
                state_.publishState = MixerPublishState::Idle;
            }
        } else if (type == QLatin1String("ice")) {
            jsonread::optText(message, "state");  // read for its type only: nothing is kept
        } else if (type == QLatin1String("error")) {
            if (auto text = jsonread::optText(message, "message"); text && !text->isEmpty()) state_.error = text;
        }
    } catch (const AppException&) {
        return;  // a key of the wrong type: the message is dropped whole
    }
    notify();
}

QCoro::Task<> MixerBridge::startEngine() {
    ensureListening();
    auto engine = ensureEngine();
    // The engine is marked not ready and listeners are told before start is awaited. If start
    // throws, the state stays not ready with the starting message.
    state_.engineReady = false;
    state_.statusMessage = QStringLiteral("Starting native mixer…");
    notify();
    QPointer<MixerBridge> self(this);
    co_await engine->start();
    if (!self) co_return;
    state_.engineReady = true;
    state_.statusMessage = QStringLiteral("Native mixer ready");
    notify();
}

QCoro::Task<> MixerBridge::listDevices() {
    auto engine = ensureEngine();
    co_await engine->listDevices();
}

QCoro::Task<> MixerBridge::listOutputs() {
    auto engine = ensureEngine();
    co_await engine->listOutputs();
}

QCoro::Task<> MixerBridge::reloadDevices() {
    auto engine = ensureEngine();
    co_await engine->reloadDevices();
}

QCoro::Task<QString> MixerBridge::refreshMicPermissionStatus() {
    ensureListening();
    // The permission text comes from the engine as it is. ensureMicAccess treats "authorized" and
    // "denied" specially.
    state_.micPermission = ensureEngine()->refreshMicPermission();
    notify();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QString(state_.micPermission);
}

QCoro::Task<bool> MixerBridge::ensureMicAccess(bool prompt) {
    QPointer<MixerBridge> self(this);
    // Authorized answers true without a prompt, and denied never prompts. Any other status prompts
    // only when asked to and while the bridge still exists; otherwise the answer is false.
    const QString permission = co_await refreshMicPermissionStatus();
    if (permission == QLatin1String("authorized")) co_return true;
    if (self && permission != QLatin1String("denied") && prompt) co_return co_await requestMicAccess();
    co_return false;
}

QCoro::Task<bool> MixerBridge::requestMicAccess() {
    ensureListening();
    auto engine = ensureEngine();
    QPointer<MixerBridge> self(this);
    const bool granted = co_await engine->requestMicAccess();
    if (!self) co_return granted;
    state_.micPermission = engine->refreshMicPermission();
    // The armed flag follows the answer, so a refusal disarms the microphone.
    state_.micArmed = granted;
    notify();
    co_return granted;
}

QCoro::Task<> MixerBridge::armMic() {
    auto engine = ensureEngine();
    QPointer<MixerBridge> self(this);
    // The mic is marked armed and the error cleared only after the engine accepts. A failure
    // propagates and leaves the state as it was.
    co_await engine->armMic(std::nullopt);
    if (!self) co_return;
    state_.micPermission = engine->refreshMicPermission();
    state_.micArmed = true;
    state_.error.reset();
    notify();
}

QCoro::Task<> MixerBridge::setInputDevice(QString id) {
    auto engine = ensureEngine();
    const bool none = id == QLatin1String("none");
    const auto previousInput = state_.selectedInputId;
    // The choice shows at once, before the engine answers. previousInput is what a failed switch
    // restores.
    state_.selectedInputId = id;
    if (none) {
        // Off at once: the meter too, before the engine has even answered.
        state_.micArmed = false;
        setLevels({levels_.master, levels_.masterPeak, 0, levels_.playlist, levels_.momentaryLufs,
                   levels_.shortTermLufs});
    }
    notify();
    QPointer<MixerBridge> self(this);
    try {
        co_await engine->setInputDevice(id);
    } catch (...) {
        // A capture that failed leaves the microphone as it was: armed or not.
        if (self) {
            state_.selectedInputId = previousInput;
            notify();
        }
        throw;
    }
    if (!self) co_return;
    state_.micArmed = !none;
    state_.micPermission = engine->refreshMicPermission();
    notify();
    // The device is saved only after the engine took it, and "none" removes the key so no device
    // is remembered.
    if (none)
        preferences_.remove(kMicDeviceKey);
    else
        preferences_.setString(kMicDeviceKey, id);
}

std::optional<QString> MixerBridge::savedMicDeviceId() const { return preferences_.getString(kMicDeviceKey); }

QCoro::Task<> MixerBridge::setOutputDevice(QString id) {
    auto engine = ensureEngine();
    state_.selectedOutputId = id;
    notify();
    co_await engine->setOutputDevice(id);
}

void MixerBridge::setGains(std::optional<double> master, std::optional<double> playlist,
                           std::optional<double> mic) {
    // A none argument leaves that gain unchanged in state: setGains(0.5, nullopt, nullopt) changes
    // only the master gain.
    ensureEngine()->setGains(master, playlist, mic);
    if (master) state_.mix.masterGain = *master;
    if (playlist) state_.mix.playlistGain = *playlist;
    if (mic) state_.mix.micGain = *mic;
    notify();
}

void MixerBridge::setCues(std::optional<bool> playlist, std::optional<bool> mic) {
    ensureEngine()->setCues(playlist, mic);
    if (playlist) state_.mix.playlistCued = *playlist;
    if (mic) state_.mix.micCued = *mic;
    notify();
}

void MixerBridge::setMutes(std::optional<bool> playlist, std::optional<bool> mic) {
    ensureEngine()->setMutes(playlist, mic);
    if (playlist) state_.mix.playlistMuted = *playlist;
    if (mic) state_.mix.micMuted = *mic;
    notify();
}

void MixerBridge::setMono(bool mono) {
    ensureEngine()->setMono(mono);
    state_.mix.mono = mono;
    notify();
}

void MixerBridge::setStreamUuid(QString streamUuid) {
    streamUuid_ = std::move(streamUuid);
    // Each stream keeps its own choice under kPlaylistToListenersKey plus its uuid. An empty uuid,
    // or nothing saved, means off, and the engine is told on every call.
    const bool on = !streamUuid_.isEmpty() &&
                    preferences_.getBool(kPlaylistToListenersKey + streamUuid_).value_or(false);
    ensureEngine()->setPlaylistToListeners(on);
    state_.mix.playlistToListeners = on;
    notify();
}

void MixerBridge::setPlaylistToListeners(bool on) {
    // Without a stream the choice reaches the engine and the state but is not remembered.
    if (!streamUuid_.isEmpty()) preferences_.setBool(kPlaylistToListenersKey + streamUuid_, on);
    ensureEngine()->setPlaylistToListeners(on);
    state_.mix.playlistToListeners = on;
    notify();
}

void MixerBridge::watchSilence(const std::optional<double>& momentaryLufs) {
    // No reading counts as quiet, as does one under kSilenceLufs. Only a change between quiet and
    // not quiet goes on.
    const bool quiet = !momentaryLufs || *momentaryLufs < kSilenceLufs;
    if (quiet == quiet_) return;
    quiet_ = quiet;
    // Each change starts a new spell number, so an alarm armed for an older spell finds a
    // different number and does nothing. Quiet makes spell n and arms an alarm, sound makes n+1,
    // and quiet again makes n+2, so the first alarm wakes to n ≠ n+2 and only the second can fire.
    ++quietSpell_;
    if (quiet) {
        engine::runDetached(raiseSilenceAlarm(quietSpell_), "The silence alarm");
    } else if (state_.programmeSilent) {
        state_.programmeSilent = false;
        notify();
    }
}

QCoro::Task<> MixerBridge::raiseSilenceAlarm(quint64 quietSpell) {
    QPointer<MixerBridge> self(this);
    // The wait goes through delay_. The alarm fires only if the bridge still exists and the same
    // quiet spell still holds.
    co_await delay_(kSilenceAlarm);
    if (!self || quietSpell != quietSpell_) co_return;
    state_.programmeSilent = true;
    notify();
}

QCoro::Task<std::optional<QString>> MixerBridge::queueTrack(LibraryAsset asset, std::optional<QString> localPath) {
    // The track id comes from the asset id: asset 17 is queued as "asset-17".
    const QString trackId = QStringLiteral("asset-%1").arg(asset.id());
    co_return co_await queueRaw(asset.id(), trackId, localPath, asset.title(), asset.url(), asset.originalFilename(),
                                asset.mimeType());
}

QCoro::Task<std::optional<QString>> MixerBridge::queueRaw(std::optional<qint64> assetId, QString trackId,
                                                          std::optional<QString> localPath, QString title, QString url,
                                                          std::optional<QString> filename,
                                                          std::optional<QString> mimeType) {
    auto engine = ensureEngine();
    const QString source = localPath && !localPath->isEmpty() ? *localPath : url;
    co_return co_await engine->queueTrack(assetId, filename, trackId, mimeType, title, source);
}

QCoro::Task<> MixerBridge::play(QString trackId) {
    auto engine = ensureEngine();
    co_await engine->play(trackId);
}

QCoro::Task<> MixerBridge::pause(QString trackId) {
    auto engine = ensureEngine();
    co_await engine->pause(trackId);
}

QCoro::Task<> MixerBridge::remove(QString trackId) {
    auto engine = ensureEngine();
    co_await engine->remove(trackId);
}

QCoro::Task<> MixerBridge::clearTracks() {
    auto engine = ensureEngine();
    co_await engine->clearTracks();
}

QCoro::Task<> MixerBridge::goLive(QString whipUrl) {
    auto engine = ensureEngine();
    // Connecting shows before the publish starts, and any earlier error is cleared.
    state_.publishState = MixerPublishState::Connecting;
    state_.error.reset();
    notify();

    // The engine's work is not cancelled at the limit: it may still report later.
    engine::Completion<> outcome;
    // QCoro tasks start running at the call, so both start now and report only through outcome.
    settle(engine, whipUrl, outcome);
    expire(delay_, kGoLiveLimit, outcome);
    QPointer<MixerBridge> self(this);
    std::exception_ptr failure;
    try {
        co_await outcome;
    } catch (...) {
        failure = std::current_exception();
    }
    // If the bridge is gone, the result is passed on untouched and no state is written.
    if (!self) {
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    if (!failure) {
        state_.publishState = MixerPublishState::Connected;
        state_.error.reset();
        notify();
        co_return;
    }
    state_.publishState = MixerPublishState::Failed;
    try {
        std::rethrow_exception(failure);
    } catch (const engine::PlatformException& platform) {
        const QString message = platform.message() && !platform.message()->empty()
                                    ? QString::fromStdString(*platform.message())
                                    : QStringLiteral("WHIP publish failed. Check network and try again.");
        state_.error = message;
        notify();
        throw AppException(message);
    } catch (const std::exception& other) {
        QString text = failureTextForm(other);
        // The first "Exception: " (11 characters) is cut from the text form, so "Exception: Go
        // live timed out…" shows as "Go live timed out…". The original failure is still what gets
        // rethrown.
        const auto at = text.indexOf(QLatin1String("Exception: "));
        if (at >= 0) text.remove(at, 11);
        state_.error = text;
        notify();
        throw;
    }
}

QCoro::Task<> MixerBridge::stopPublish() {
    auto engine = ensureEngine();
    QPointer<MixerBridge> self(this);
    co_await engine->stopPublish();
    if (!self) co_return;
    state_.publishState = MixerPublishState::Idle;
    notify();
}

void MixerBridge::clearError() {
    state_.error.reset();
    notify();
}

QCoro::Task<> MixerBridge::stopScriptureListen() {
    try {
        co_await engine::MethodChannel(messenger_, kChannel).invoke("stopScriptureListen");
    } catch (...) {
        // Nobody serves the channel on the desktop; the scripture panel stops either way.
    }
}

void MixerBridge::dispose() {
    disposed_ = true;
    // Neither is waited for: the engine finishes on its own after the console is gone.
    if (engine_) wind(engine_);
    // The handler is removed only if one was set, and the cleared flag lets ensureListening
    // register it again.
    if (state_.listening) messenger_.removeHandler(kChannel);
    state_.listening = false;
}
