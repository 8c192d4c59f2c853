#pragma once

// "Windows" names the desktop mixer on every platform: Linux runs it on its own facilities.

#include "app/services/mixer/mixer_engine.h"
#include "engine/facilities/audio_mix.h"
#include "engine/facilities/audio_player.h"
#include "engine/facilities/webrtc_stack.h"
#include "engine/value.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <memory>

namespace engine {
class Facilities;
}

// What the desktop mixer engine runs on.
struct MixerDependencies {
    std::shared_ptr<engine::WebRtcStack> webrtc;
    std::shared_ptr<engine::AudioPlayerFactory> players;
    QString cacheFolder;  // where downloaded tracks are kept
    QString stunHost;

    // The registry's facilities, the per-user track cache and the configured STUN host.
    static MixerDependencies fromFacilities(const engine::Facilities& facilities);
};

// A playlist track and the player it owns.
struct WinTrack {
    QString id;
    QString title;
    std::optional<qint64> assetId;
    std::shared_ptr<engine::AudioPlayer> player;
    bool ready = false;
    bool playing = false;
    double durationMs = 0;
};

// The desktop mixer engine: microphone capture, the playlist, the studio's
// desk that mixes them, and WHIP publishing of the desk's programme. It
// reports only through its emitter. Make it with std::make_shared: every
// running operation keeps it alive.
class WindowsStudioMixer : public MixerEngine, public std::enable_shared_from_this<WindowsStudioMixer> {
public:
    WindowsStudioMixer(MixerEmitter emitter, MixerDependencies dependencies);
    ~WindowsStudioMixer() override;

    static engine::Value studioCleanAudioConstraints();
    // The clean constraints naming a device unless it is the default.
    static engine::Value audioConstraints(const std::optional<QString>& deviceId);

    QCoro::Task<> start() override;
    QCoro::Task<> listDevices() override;
    QCoro::Task<> listOutputs() override;
    QCoro::Task<> reloadDevices() override;
    QCoro::Task<> setOutputDevice(QString id) override;
    QString refreshMicPermission() const override { return micPermission_; }
    QCoro::Task<bool> requestMicAccess() override;
    QCoro::Task<> armMic(std::optional<QString> deviceId = std::nullopt) override;
    QCoro::Task<> setInputDevice(QString id) override;
    QCoro::Task<> goLive(QString whipUrl) override;
    QCoro::Task<> stopPublish() override;
    QCoro::Task<> dispose() override;

    QCoro::Task<QString> queueTrack(std::optional<qint64> assetId, std::optional<QString> fileName, QString trackId,
                                    std::optional<QString> mimeType, QString title, QString source) override;
    QCoro::Task<> play(QString trackId) override;
    QCoro::Task<> pause(QString trackId) override;
    QCoro::Task<> remove(QString trackId) override;
    QCoro::Task<> clearTracks() override;
    void setGains(std::optional<double> master, std::optional<double> playlist,
                  std::optional<double> mic = std::nullopt) override;
    void setCues(std::optional<bool> playlist, std::optional<bool> mic = std::nullopt) override;
    void setMutes(std::optional<bool> playlist, std::optional<bool> mic = std::nullopt) override;
    void setMono(bool mono) override;
    void setPlaylistToListeners(bool on) override;

    QCoro::Task<Json> inputPayload();
    QCoro::Task<QString> ensureLocalFile(QString trackId, QString source, std::optional<QString> fileName,
                                         std::optional<QString> mimeType);
    // Sends every fader, pad and layout setting to the desk (or, without a
    // desk, the playlist's monitor volume to every player).
    void applyMix();
    // Waits for ICE gathering to complete, at most 2 s; never fails.
    static QCoro::Task<> waitForIce(std::shared_ptr<engine::PeerConnection> connection);
    // Waits until media flows to the far end; fails when it cannot within `limit`.
    static QCoro::Task<> waitForConnection(std::shared_ptr<engine::PeerConnection> connection,
                                           std::chrono::milliseconds limit);

    static constexpr std::chrono::seconds kConnectLimit{6};
    // How long a publication may stay disconnected before it counts as lost.
    static constexpr std::chrono::seconds kDisconnectGrace{2};

    // Observable for tests and the bench.
    const QString& publishState() const { return publishState_; }
    const std::optional<QString>& whipResourceUrl() const { return whipResourceUrl_; }
    const std::optional<QString>& selectedInputId() const { return selectedInputId_; }
    bool hasMicStream() const { return micStream_ != nullptr; }
    double playlistVolume() const;

private:
    engine::WebRtcStack& stack() const;
    // The stack's desk, set up on first use; nullptr when the stack has none.
    engine::AudioMix* mix();
    QCoro::Task<> replaceMicStream(std::shared_ptr<engine::MediaStream> stream);
    QCoro::Task<std::shared_ptr<engine::MediaStream>> capture(std::optional<QString> deviceId);
    void onMicEnded(const std::shared_ptr<engine::MediaStream>& stream, const QString& reason);
    void emitTracks();
    std::shared_ptr<WinTrack> find(const QString& id) const;
    void watch(const std::shared_ptr<WinTrack>& track);
    void emitLevels(const engine::MixLevels& levels);
    void emitError(const QString& sentence);
    void watchPublication(std::shared_ptr<engine::PeerConnection> connection);
    void onPublicationState(const std::shared_ptr<engine::PeerConnection>& connection,
                            engine::PeerConnectionState state);
    // Ends a publication that failed by itself: the session is closed on the
    // server and the owner is told, once; nothing starts again on its own.
    QCoro::Task<> losePublication(QString sentence);
    QCoro::Task<> closePublication();

    MixerEmitter emit_;
    MixerDependencies dependencies_;
    QList<std::shared_ptr<WinTrack>> tracks_;
    std::shared_ptr<engine::MediaStream> micStream_;
    std::shared_ptr<engine::PeerConnection> peerConnection_;
    std::optional<QString> whipResourceUrl_;
    std::optional<QString> selectedInputId_;
    QString selectedOutputId_ = QStringLiteral("default");
    QString micPermission_ = QStringLiteral("notDetermined");
    bool playlistMuted_ = false;
    bool playlistCued_ = false;
    double playlistGain_ = 1.0;
    double masterGain_ = 1.0;
    QString publishState_ = QStringLiteral("idle");
    double micGain_ = 1.0;
    bool micMuted_ = false;
    bool micCued_ = false;
    bool mono_ = false;
    bool playlistToListeners_ = false;

    QNetworkAccessManager http_;
    std::shared_ptr<engine::AudioMix> mix_;
    bool mixChecked_ = false;
    std::optional<Json> lastLevels_;
    QTimer disconnectGrace_;
};
