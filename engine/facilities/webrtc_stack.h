#pragma once

#include "engine/facilities/audio_level.h"
#include "engine/value.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class AudioMix;

// The WebRTC stack: audio capture, devices and peer connections. Every
// failure raises PlatformException; every callback runs on the UI thread.

struct MediaDeviceInfo {
    QString deviceId;  // stable across runs
    QString label;     // for people
    QString kind;      // "audioinput" or "audiooutput"
};

class MediaStreamTrack {
public:
    virtual ~MediaStreamTrack() = default;
    virtual QString id() const = 0;
    virtual QString kind() const = 0;
    // The input the track captures ("default" or a device id).
    virtual QString deviceId() const = 0;
    virtual QCoro::Task<> stop() = 0;
    // Levels of what is captured; an empty listener stops them.
    virtual void setLevelListener(AudioLevelListener listener) = 0;
    // The input stopped by itself (unplugged, failed); the text says why,
    // for people. Never called after stop().
    virtual void onEnded(std::function<void(QString reason)> callback) = 0;
};

class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual QString id() const = 0;
    virtual std::vector<std::shared_ptr<MediaStreamTrack>> getTracks() const = 0;
};

enum class IceGatheringState { New, Gathering, Complete };

// Disconnected: nothing has been heard from the far end for a while; it may
// come back. Failed: it will not.
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

struct SessionDescription {
    QString type;  // "offer" or "answer"
    QString sdp;
};

class PeerConnection {
public:
    virtual ~PeerConnection() = default;
    virtual QCoro::Task<> addTrack(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    // constraints: {"mandatory": {"OfferToReceiveAudio": bool, "OfferToReceiveVideo": bool}}
    virtual QCoro::Task<SessionDescription> createOffer(Value constraints) = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    // The local description with the candidates gathered so far.
    virtual QCoro::Task<std::optional<SessionDescription>> getLocalDescription() = 0;
    virtual IceGatheringState iceGatheringState() const = 0;
    // Replaces the previous callback; never called after close().
    virtual void onIceGatheringStateChange(std::function<void(IceGatheringState)> callback) = 0;
    virtual PeerConnectionState connectionState() const = 0;
    // Replaces the previous callback; never called after close().
    virtual void onConnectionStateChange(std::function<void(PeerConnectionState)> callback) = 0;
    virtual QCoro::Task<> close() = 0;
};

class WebRtcStack {
public:
    virtual ~WebRtcStack() = default;
    virtual QCoro::Task<> initialize() = 0;
    // constraints: {"audio": {...capture constraints, optional "deviceId"}, "video": false}
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(Value constraints) = 0;
    virtual QCoro::Task<std::vector<MediaDeviceInfo>> enumerateDevices() = 0;
    virtual QCoro::Task<std::vector<MediaDeviceInfo>> audioOutputs() = 0;
    // configuration: {"sdpSemantics": ..., "iceServers": [{"urls": [...]}]}
    virtual QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(Value configuration) = 0;
    // The studio's sound desk; nullptr when the stack has none.
    virtual std::shared_ptr<AudioMix> audioMix() { return nullptr; }
    // What the platform says of microphone access before anything is
    // captured: "authorized" where it asks nobody, "notDetermined" where the
    // first capture asks the person.
    virtual QString microphonePermission() const { return QStringLiteral("notDetermined"); }
};

}  // namespace engine
