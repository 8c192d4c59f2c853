// "Windows" names the desktop mixer on every platform: Linux runs it on its own facilities.
#include "app/services/mixer/windows_studio_mixer.h"

#include "app/config.h"
#include "app/models/failure.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "engine/facilities.h"
#include "engine/facilities/completion.h"
#include "engine/facilities/folders.h"
#include "engine/platform_exception.h"

#include <QUrl>
#include <nlohmann/json.hpp>

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using namespace std::chrono_literals;

namespace {

// Builds the bare {"type": ...} object the emitter receives for notices that carry no payload,
// such as "ready".
Json message(const char* type) { return Json{{"type", type}}; }

Json statusMessage(const QString& text) { return Json{{"type", "status"}, {"message", text.toStdString()}}; }

// An absent text is sent as JSON null, not as an empty string, so an unset selection stays
// distinct from an empty id.
Json optionalText(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(nullptr); }

// Capture constraints in getUserMedia form. Audio uses the clean studio constraints for the chosen
// device, and video is set to false, so captured streams carry audio tracks only.
Value captureConstraints(const std::optional<QString>& deviceId) {
    return Value(ValueMap{{Value("audio"), WindowsStudioMixer::audioConstraints(deviceId)}, {Value("video"), Value(false)}});
}

}  // namespace

// Collects what the engine needs from the registry; a facility absent there stays null. Without a
// Folders facility, cacheFolder stays empty, so ensureLocalFile refuses web downloads. The delay
// is never set here, so waitForRetry falls back to real time.
MixerDependencies MixerDependencies::fromFacilities(const engine::Facilities& facilities) {
    MixerDependencies dependencies;
    dependencies.webrtc = facilities.get<engine::WebRtcStack>();
    dependencies.players = facilities.get<engine::AudioPlayerFactory>();
    if (auto folders = facilities.get<engine::Folders>())
        dependencies.cacheFolder = folders->applicationSupport() + QStringLiteral("/VeltraneStudio/playlist");
    dependencies.stunHost = config::stunHost();
    return dependencies;
}

// Nothing starts here: the desk is made on the first call to mix(), which start() makes.
WindowsStudioMixer::WindowsStudioMixer(MixerEmitter emitter, MixerDependencies dependencies)
    : emit_(std::move(emitter)), dependencies_(std::move(dependencies)) {}

// Clears every callback the engine registered on the connection, the microphone tracks, the
// players and the desk. The player listeners set in watch capture a raw this, so they must not run
// once the engine is gone while a player lives on.
WindowsStudioMixer::~WindowsStudioMixer() {
    if (peerConnection_) {
        peerConnection_->onIceGatheringStateChange({});
        peerConnection_->onConnectionStateChange({});
    }
    if (micStream_)
        for (const auto& track : micStream_->getTracks()) track->onEnded({});
    for (const auto& track : tracks_) {
        track->player->onProcessingStateChanged({});
        track->player->onDurationChanged({});
        track->player->onFailure({});
    }
    if (mix_) {
        mix_->setLevelListener({});
        mix_->setFailureListener({});
    }
}

// Turns off every voice-processing stage in both the standard and the goog-prefixed spellings. It
// asks for 2 channels at 48000 Hz as ideals, which the platform may relax instead of failing the
// capture.
Value WindowsStudioMixer::studioCleanAudioConstraints() {
    return Value(ValueMap{
        {Value("echoCancellation"), Value(false)},
        {Value("noiseSuppression"), Value(false)},
        {Value("autoGainControl"), Value(false)},
        {Value("channelCount"), Value(ValueMap{{Value("ideal"), Value(std::int32_t(2))}})},
        {Value("sampleRate"), Value(ValueMap{{Value("ideal"), Value(std::int32_t(48000))}})},
        {Value("googEchoCancellation"), Value(false)},
        {Value("googNoiseSuppression"), Value(false)},
        {Value("googAutoGainControl"), Value(false)},
        {Value("googHighpassFilter"), Value(false)},
    });
}

// No device, an empty id and "default" all leave the constraints unchanged, and the platform then
// picks its own default input. Any other id is appended as deviceId. For example, "usb-2" gives
// the nine clean keys plus deviceId "usb-2".
Value WindowsStudioMixer::audioConstraints(const std::optional<QString>& deviceId) {
    Value constraints = studioCleanAudioConstraints();
    if (deviceId && !deviceId->isEmpty() && *deviceId != QLatin1String("default")) {
        // The map is copied out, extended and wrapped back. getIf is dereferenced unchecked
        // because studioCleanAudioConstraints always returns a map.
        ValueMap map = *constraints.getIf<ValueMap>();
        map.emplace_back(Value("deviceId"), Value(deviceId->toStdString()));
        constraints = Value(std::move(map));
    }
    return constraints;
}

// This engine's own last capture result wins over the platform's answer. With no stack and no
// attempt yet, it reports notDetermined.
QString WindowsStudioMixer::refreshMicPermission() const {
    if (micPermission_) return *micPermission_;
    return dependencies_.webrtc ? dependencies_.webrtc->microphonePermission() : QStringLiteral("notDetermined");
}

// Every device, capture and publish path goes through here, so a missing stack surfaces as an
// "unavailable" PlatformException at the first such call, not at construction.
engine::WebRtcStack& WindowsStudioMixer::stack() const {
    if (!dependencies_.webrtc) throw engine::PlatformException("unavailable", "No WebRTC stack is installed.");
    return *dependencies_.webrtc;
}

// The desk is tried at most once. mixChecked_ is set before the attempt, so a desk that failed to
// start is not retried, and later calls return nullptr. Without a stack the flag stays unset and
// nullptr is returned.
engine::AudioMix* WindowsStudioMixer::mix() {
    if (mixChecked_ || !dependencies_.webrtc) return mix_.get();
    mixChecked_ = true;
    try {
        mix_ = dependencies_.webrtc->audioMix();
    } catch (const std::exception& e) {
        // A failed start is reported to the operator but not thrown, so start() still emits ready.
        emitError(QStringLiteral("The studio's mixer could not start: ") + failureTextForm(e));
    }
    if (!mix_) return nullptr;
    // Listeners hold the engine weakly: the desk outlives it.
    std::weak_ptr<WindowsStudioMixer> weak = weak_from_this();
    mix_->setLevelListener([weak](const engine::MixLevels& levels) {
        if (auto self = weak.lock()) self->emitLevels(levels);
    });
    mix_->setFailureListener([weak](QString sentence) {
        if (auto self = weak.lock()) self->emitError(sentence);
    });
    // applyMix calls mix() again. Because mixChecked_ is already true, it gets the new desk back
    // instead of recursing, and the desk starts with the current faders.
    applyMix();
    return mix_.get();
}

// Creates the desk before announcing ready, then sends the input list and the output list in that
// order. Without a stack, ready is still emitted, and listDevices then throws.
QCoro::Task<> WindowsStudioMixer::start() {
    auto self = shared_from_this();
    mix();
    emit_(message("ready"));
    emit_(statusMessage(QStringLiteral("Windows mixer ready — enable microphone")));
    co_await listDevices();
    co_await listOutputs();
}

QCoro::Task<Json> WindowsStudioMixer::inputPayload() {
    auto self = shared_from_this();
    // The two fixed choices come first; setInputDevice and audioConstraints treat "none" and
    // "default" specially.
    Json inputs = Json::array({{{"deviceId", "default"}, {"label", "System default microphone"}},
                               {{"deviceId", "none"}, {"label", "None"}}});
    const auto devices = co_await stack().enumerateDevices();
    for (const auto& device : devices) {
        // Only audio inputs are listed, and an unlabelled one is shown as "Microphone".
        if (device.kind != QLatin1String("audioinput")) continue;
        inputs.push_back({{"deviceId", device.deviceId.toStdString()},
                          {"label", device.label.isEmpty() ? std::string("Microphone") : device.label.toStdString()}});
    }
    co_return inputs;
}

QCoro::Task<> WindowsStudioMixer::listDevices() {
    auto self = shared_from_this();
    Json inputs = co_await inputPayload();
    // "selected" is null until an input has been armed or chosen.
    emit_(Json{{"type", "devices"}, {"inputs", std::move(inputs)}, {"selected", optionalText(selectedInputId_)}});
}

QCoro::Task<> WindowsStudioMixer::listOutputs() {
    auto self = shared_from_this();
    Json outputs = Json::array({{{"deviceId", "default"}, {"label", "System default"}}});
    const auto devices = co_await stack().audioOutputs();
    for (const auto& device : devices) {
        // Unlike inputs, an unlabelled output is shown by its device id.
        const QString label = device.label.isEmpty() ? device.deviceId : device.label;
        outputs.push_back({{"deviceId", device.deviceId.toStdString()}, {"label", label.toStdString()}});
    }
    emit_(Json{{"type", "outputs"}, {"outputs", std::move(outputs)}, {"selected", selectedOutputId_.toStdString()}});
}

QCoro::Task<> WindowsStudioMixer::reloadDevices() {
    auto self = shared_from_this();
    co_await listDevices();
    co_await listOutputs();
}

QCoro::Task<> WindowsStudioMixer::setOutputDevice(QString id) {
    auto self = shared_from_this();
    // The monitor moves to the new output only once it plays; until then,
    // and when it cannot, the operator keeps hearing the old one.
    if (auto* desk = mix()) co_await desk->setMonitorOutput(id);
    // Reached only if setMonitorOutput did not throw. A failed switch ends the coroutine first and
    // keeps the old selection.
    selectedOutputId_ = id;
    co_await listOutputs();
}

QCoro::Task<std::shared_ptr<engine::MediaStream>> WindowsStudioMixer::capture(std::optional<QString> deviceId) {
    auto self = shared_from_this();
    // capture leaves micStream_ alone, so a failed capture leaves the running microphone
    // untouched.
    co_await stack().initialize();
    Value constraints = captureConstraints(deviceId);
    co_return co_await stack().getUserMedia(std::move(constraints));
}

QCoro::Task<> WindowsStudioMixer::replaceMicStream(std::shared_ptr<engine::MediaStream> stream) {
    auto self = shared_from_this();
    // micStream_ points at the new stream before any await. An ended event from the old stream
    // therefore fails the identity check in onMicEnded.
    auto old = std::exchange(micStream_, stream);
    std::shared_ptr<engine::MediaStreamTrack> track;
    if (stream) {
        const auto tracks = stream->getTracks();
        // Only the first track feeds the desk, but every track is watched for its end.
        if (!tracks.empty()) track = tracks.front();
        std::weak_ptr<WindowsStudioMixer> weak = self;
        std::weak_ptr<engine::MediaStream> weakStream = stream;
        for (const auto& each : tracks)
            each->onEnded([weak, weakStream](QString reason) {
                if (auto engine = weak.lock(); engine && weakStream.lock())
                    engine->onMicEnded(weakStream.lock(), reason);
            });
    }
    // The new input is heard before the old one stops: no gap for listeners.
    if (auto* desk = mix()) desk->setMicTrack(track);
    // Old tracks lose their ended handlers before being stopped, so stopping them does not report
    // a lost microphone.
    if (old) {
        const auto tracks = old->getTracks();
        for (const auto& each : tracks) {
            each->onEnded({});
            co_await each->stop();
        }
    }
}

// Ends of a stream that is no longer current are ignored. Otherwise the stream is dropped, the
// desk's mic strip is emptied and the operator is told, for example "Device removed" becomes
// "Device removed. Choose an input in SOURCE."
void WindowsStudioMixer::onMicEnded(const std::shared_ptr<engine::MediaStream>& stream, const QString& reason) {
    if (stream != micStream_) return;
    micStream_.reset();
    if (auto* desk = mix()) desk->setMicTrack(nullptr);
    emit_(Json{{"type", "mic"}, {"armed", false}});
    emitError(reason + QStringLiteral(". Choose an input in SOURCE."));
}

void WindowsStudioMixer::emitError(const QString& sentence) {
    emit_(Json{{"type", "error"}, {"message", sentence.toStdString()}});
}

// Any failure in capturing, replacing or listing marks permission denied and returns false instead
// of throwing.
QCoro::Task<bool> WindowsStudioMixer::requestMicAccess() {
    auto self = shared_from_this();
    try {
        auto stream = co_await capture(std::nullopt);
        co_await replaceMicStream(stream);
        micPermission_ = QStringLiteral("authorized");
        emit_(statusMessage(QStringLiteral("Standby — mixer armed. Queue tracks, then go live.")));
        co_await listDevices();
        co_return true;
    } catch (...) {
        micPermission_ = QStringLiteral("denied");
        co_return false;
    }
}

// Unlike requestMicAccess, a failed capture propagates to the caller before micPermission_ or
// selectedInputId_ change.
QCoro::Task<> WindowsStudioMixer::armMic(std::optional<QString> deviceId) {
    auto self = shared_from_this();
    auto stream = co_await capture(deviceId);
    co_await replaceMicStream(stream);
    micPermission_ = QStringLiteral("authorized");
    // An explicit device becomes the selection. Arming without one keeps an earlier selection, or
    // records "default" the first time.
    if (deviceId)
        selectedInputId_ = deviceId;
    else if (!selectedInputId_)
        selectedInputId_ = QStringLiteral("default");
    Json inputs = co_await inputPayload();
    emit_(Json{{"type", "devices"}, {"inputs", std::move(inputs)}, {"selected", optionalText(selectedInputId_)}});
}

QCoro::Task<> WindowsStudioMixer::setInputDevice(QString id) {
    auto self = shared_from_this();
    // "none" releases the current stream and captures nothing; goLive then refuses to arm behind
    // the operator's back.
    if (id == QLatin1String("none")) {
        selectedInputId_ = id;
        co_await replaceMicStream(nullptr);
        co_return;
    }
    // The new input is captured and running before the old one goes; when it
    // fails, the old one keeps sounding and the failure reaches the caller.
    co_await armMic(id);
}

// Stops publishing, then releases the players, then the microphone, awaiting each step before the
// next.
QCoro::Task<> WindowsStudioMixer::dispose() {
    auto self = shared_from_this();
    co_await stopPublish();
    co_await clearTracks();
    co_await replaceMicStream(nullptr);
}

void WindowsStudioMixer::emitLevels(const engine::MixLevels& levels) {
    auto lufs = [](const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); };
    // The mic level is reported as 0 while no microphone stream is armed, whatever the desk
    // measures.
    Json report{{"type", "levels"},
                {"master", levels.master},
                {"mic", micStream_ ? levels.mic : 0.0},
                {"playlist", levels.playlist},
                {"momentaryLufs", lufs(levels.momentaryLufs)},
                {"shortTermLufs", lufs(levels.shortTermLufs)}};
    // The desk reports all the time; a report that repeats the last one tells nobody anything.
    if (report == lastLevels_) return;
    lastLevels_ = report;
    emit_(report);
}
