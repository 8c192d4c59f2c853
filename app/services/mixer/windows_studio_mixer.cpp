#include "app/services/mixer/windows_studio_mixer.h"

#include "app/config.h"
#include "app/models/failure.h"
#include "app/services/mixer/opus_sdp.h"
#include "app/services/mixer/plain_http.h"
#include "engine/facilities.h"
#include "engine/facilities/completion.h"
#include "engine/facilities/folders.h"
#include "engine/platform_exception.h"

#include <QUrl>

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using namespace std::chrono_literals;

namespace {

constexpr auto kIceGatheringLimit = 2s;
// Not in the way of a new go-live for ever when a WHIP server stops answering.
constexpr auto kDeleteLimit = 10s;
constexpr auto kMeterInterval = 50ms;

Json message(const char* type) { return Json{{"type", type}}; }

Json publishMessage(const char* state) { return Json{{"type", "publish"}, {"state", state}}; }

Json statusMessage(const QString& text) { return Json{{"type", "status"}, {"message", text.toStdString()}}; }

Json optionalText(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(nullptr); }

Value peerConnectionConfiguration(const QString& stunHost) {
    const std::string stun = "stun:" + stunHost.toStdString() + ":19302";
    return Value(ValueMap{
        {Value("sdpSemantics"), Value("unified-plan")},
        {Value("iceServers"), Value(ValueList{Value(ValueMap{{Value("urls"), Value(ValueList{Value(stun)})}})})},
    });
}

Value captureConstraints(const std::optional<QString>& deviceId) {
    return Value(ValueMap{{Value("audio"), WindowsStudioMixer::audioConstraints(deviceId)}, {Value("video"), Value(false)}});
}

QList<QPair<QByteArray, QByteArray>> whipHeaders() {
    return {{"Content-Type", "application/sdp"}, {"Accept", "application/sdp"}};
}

Value offerConstraints() {
    return Value(ValueMap{{Value("mandatory"), Value(ValueMap{{Value("OfferToReceiveAudio"), Value(false)},
                                                              {Value("OfferToReceiveVideo"), Value(false)}})}});
}

}  // namespace

MixerDependencies MixerDependencies::fromFacilities(const engine::Facilities& facilities) {
    MixerDependencies dependencies;
    dependencies.webrtc = facilities.get<engine::WebRtcStack>();
    dependencies.players = facilities.get<engine::AudioPlayerFactory>();
    if (auto folders = facilities.get<engine::Folders>())
        dependencies.cacheFolder = folders->applicationSupport() + QStringLiteral("/VeltraneStudio/playlist");
    dependencies.stunHost = config::stunHost();
    return dependencies;
}

WindowsStudioMixer::WindowsStudioMixer(MixerEmitter emitter, MixerDependencies dependencies)
    : emit_(std::move(emitter)), dependencies_(std::move(dependencies)) {
    meterClock_.setInterval(kMeterInterval);
    QObject::connect(&meterClock_, &QTimer::timeout, [this] { emitLevels(); });
}

WindowsStudioMixer::~WindowsStudioMixer() {
    if (peerConnection_) peerConnection_->onIceGatheringStateChange({});
    if (micStream_)
        for (const auto& track : micStream_->getTracks()) track->setLevelListener({});
    for (const auto& track : tracks_) {
        track->player->onProcessingStateChanged({});
        track->player->onDurationChanged({});
        track->player->setLevelListener({});
    }
}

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

Value WindowsStudioMixer::audioConstraints(const std::optional<QString>& deviceId) {
    Value constraints = studioCleanAudioConstraints();
    if (deviceId && !deviceId->isEmpty() && *deviceId != QLatin1String("default")) {
        ValueMap map = *constraints.getIf<ValueMap>();
        map.emplace_back(Value("deviceId"), Value(deviceId->toStdString()));
        constraints = Value(std::move(map));
    }
    return constraints;
}

engine::WebRtcStack& WindowsStudioMixer::stack() const {
    if (!dependencies_.webrtc) throw engine::PlatformException("unavailable", "No WebRTC stack is installed.");
    return *dependencies_.webrtc;
}

QCoro::Task<> WindowsStudioMixer::start() {
    auto self = shared_from_this();
    emit_(message("ready"));
    emit_(statusMessage(QStringLiteral("Windows mixer ready — enable microphone")));
    co_await listDevices();
    co_await listOutputs();
}

QCoro::Task<Json> WindowsStudioMixer::inputPayload() {
    auto self = shared_from_this();
    Json inputs = Json::array({{{"deviceId", "default"}, {"label", "System default microphone"}},
                               {{"deviceId", "none"}, {"label", "None"}}});
    const auto devices = co_await stack().enumerateDevices();
    for (const auto& device : devices) {
        if (device.kind != QLatin1String("audioinput")) continue;
        inputs.push_back({{"deviceId", device.deviceId.toStdString()},
                          {"label", device.label.isEmpty() ? std::string("Microphone") : device.label.toStdString()}});
    }
    co_return inputs;
}

QCoro::Task<> WindowsStudioMixer::listDevices() {
    auto self = shared_from_this();
    Json inputs = co_await inputPayload();
    emit_(Json{{"type", "devices"}, {"inputs", std::move(inputs)}, {"selected", optionalText(selectedInputId_)}});
}

QCoro::Task<> WindowsStudioMixer::listOutputs() {
    auto self = shared_from_this();
    Json outputs = Json::array({{{"deviceId", "default"}, {"label", "System default"}}});
    const auto devices = co_await stack().audioOutputs();
    for (const auto& device : devices) {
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
    // Playback always uses the system output; the choice is only remembered.
    selectedOutputId_ = id;
    emit_(Json{{"type", "outputs"},
               {"outputs", Json::array({{{"deviceId", "default"}, {"label", "System default"}}})},
               {"selected", id.toStdString()}});
    co_return;
}

QCoro::Task<std::shared_ptr<engine::MediaStream>> WindowsStudioMixer::capture(std::optional<QString> deviceId) {
    auto self = shared_from_this();
    co_await stack().initialize();
    Value constraints = captureConstraints(deviceId);
    co_return co_await stack().getUserMedia(std::move(constraints));
}

QCoro::Task<> WindowsStudioMixer::replaceMicStream(std::shared_ptr<engine::MediaStream> stream) {
    auto self = shared_from_this();
    auto old = std::exchange(micStream_, stream);
    micLevel_ = 0;
    if (stream) {
        for (const auto& track : stream->getTracks()) {
            std::weak_ptr<engine::MediaStream> weak = stream;
            track->setLevelListener([this, weak](double peak) {
                if (weak.lock() == micStream_) micLevel_ = peak;
            });
        }
    }
    updateMeterClock();
    if (old) {
        const auto tracks = old->getTracks();
        for (const auto& track : tracks) {
            track->setLevelListener({});
            co_await track->stop();
        }
    }
}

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

QCoro::Task<> WindowsStudioMixer::armMic(std::optional<QString> deviceId) {
    auto self = shared_from_this();
    auto stream = co_await capture(deviceId);
    co_await replaceMicStream(stream);
    micPermission_ = QStringLiteral("authorized");
    if (deviceId)
        selectedInputId_ = deviceId;
    else if (!selectedInputId_)
        selectedInputId_ = QStringLiteral("default");
    Json inputs = co_await inputPayload();
    emit_(Json{{"type", "devices"}, {"inputs", std::move(inputs)}, {"selected", optionalText(selectedInputId_)}});
}

QCoro::Task<> WindowsStudioMixer::setInputDevice(QString id) {
    auto self = shared_from_this();
    selectedInputId_ = id;
    if (id == QLatin1String("none")) {
        co_await replaceMicStream(nullptr);
        co_return;
    }
    co_await armMic(id);
    if (publishState_ == QLatin1String("connected")) {
        try {
            co_await stack().selectAudioInput(id);
        } catch (...) {
            // The publication goes on with the input it had.
        }
    }
}

QCoro::Task<> WindowsStudioMixer::waitForIce(std::shared_ptr<engine::PeerConnection> connection) {
    if (connection->iceGatheringState() == engine::IceGatheringState::Complete) co_return;
    engine::Completion<> gathered;
    connection->onIceGatheringStateChange([gathered](engine::IceGatheringState state) {
        if (state == engine::IceGatheringState::Complete) gathered.resolve();
    });
    // Past the limit the offer goes with the candidates found so far.
    QTimer::singleShot(kIceGatheringLimit, Qt::PreciseTimer, [gathered] { gathered.resolve(); });
    co_await gathered;
    connection->onIceGatheringStateChange({});
}

QCoro::Task<> WindowsStudioMixer::goLive(QString whipUrl) {
    auto self = shared_from_this();
    co_await stopPublish();
    // "None" chosen means the operator wants no microphone: nothing is armed behind their back.
    if (!micStream_ && selectedInputId_ != QLatin1String("none")) co_await armMic(selectedInputId_);
    if (!micStream_) throw AppException(QStringLiteral("Arm a microphone in SOURCE before going live."));
    emit_(publishMessage("connecting"));

    auto connection = co_await stack().createPeerConnection(peerConnectionConfiguration(dependencies_.stunHost));
    peerConnection_ = connection;
    const auto stream = micStream_;
    const auto tracks = stream->getTracks();
    for (const auto& track : tracks) co_await connection->addTrack(track, stream);
    auto offer = co_await connection->createOffer(offerConstraints());
    // Arguments are built before each co_await: GCC 12 destroys braced temporaries there twice.
    engine::SessionDescription rewritten{QStringLiteral("offer"), preferHighQualityOpus(offer.sdp)};
    co_await connection->setLocalDescription(std::move(rewritten));
    co_await waitForIce(connection);
    const auto local = co_await connection->getLocalDescription();
    if (!local || local->sdp.isEmpty()) throw AppException(QStringLiteral("No local session description yet"));

    auto post = plainRequest(http_, QByteArrayLiteral("POST"), QUrl(whipUrl), whipHeaders(), local->sdp.toUtf8());
    const auto reply = co_await std::move(post);
    if (reply.status < 200 || reply.status > 299)
        throw AppException(QStringLiteral("WHIP failed (%1)").arg(reply.status));
    const std::optional<QString> resource =
        reply.location.isEmpty()
            ? std::nullopt
            : std::optional(QUrl(whipUrl).resolved(QUrl(QString::fromUtf8(reply.location))).toString());
    if (peerConnection_ != connection) {
        // A newer go-live or a stop took over while this one waited: end the
        // session just made instead of leaving it open on the server.
        if (resource) plainRequest(http_, QByteArrayLiteral("DELETE"), QUrl(*resource), {}, {}, kDeleteLimit);
        throw AppException(QStringLiteral("Go live was stopped before it finished."));
    }
    whipResourceUrl_ = resource;
    engine::SessionDescription answer{QStringLiteral("answer"), QString::fromUtf8(reply.body)};
    co_await connection->setRemoteDescription(std::move(answer));
    publishState_ = QStringLiteral("connected");
    emit_(publishMessage("connected"));
}

QCoro::Task<> WindowsStudioMixer::stopPublish() {
    auto self = shared_from_this();
    if (auto resource = std::exchange(whipResourceUrl_, std::nullopt)) {
        try {
            auto request = plainRequest(http_, QByteArrayLiteral("DELETE"), QUrl(*resource), {}, {}, kDeleteLimit);
            co_await std::move(request);
        } catch (...) {
            // The session ends on the server by itself once media stops.
        }
    }
    if (auto connection = std::exchange(peerConnection_, nullptr)) {
        connection->onIceGatheringStateChange({});
        co_await connection->close();
    }
    publishState_ = QStringLiteral("idle");
    emit_(publishMessage("idle"));
}

QCoro::Task<> WindowsStudioMixer::dispose() {
    auto self = shared_from_this();
    co_await stopPublish();
    co_await clearTracks();
    co_await replaceMicStream(nullptr);
}

void WindowsStudioMixer::updateMeterClock() {
    const bool playing = std::any_of(tracks_.begin(), tracks_.end(), [](const auto& t) { return t->playing; });
    const bool active = micStream_ || playing;
    if (active && !meterClock_.isActive()) {
        meterClock_.start();
    } else if (!active && meterClock_.isActive()) {
        meterClock_.stop();
        emitLevels();  // one last report so meters come to rest
    }
}

void WindowsStudioMixer::emitLevels() {
    double playlist = 0;
    for (const auto& track : tracks_)
        if (track->playing) playlist = std::max(playlist, track->level);
    // The operator hears the playlist only; the microphone is not monitored here.
    emit_(Json{{"type", "levels"}, {"master", playlist}, {"mic", micStream_ ? micLevel_ : 0.0}, {"playlist", playlist}});
}
