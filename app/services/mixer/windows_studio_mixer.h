#pragma once

#include "app/services/mixer/mixer_engine.h"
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
    double level = 0;  // last monitored peak while playing
};

// The desktop mixer engine: microphone capture, WHIP publishing of the
// microphone and the local playlist. It reports only through its emitter.
// Make it with std::make_shared: every running operation keeps it alive.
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
    void setGains(std::optional<double> master, std::optional<double> playlist) override;
    void setCues(std::optional<bool> playlist) override;
    void setMutes(std::optional<bool> playlist) override;

    QCoro::Task<Json> inputPayload();
    QCoro::Task<QString> ensureLocalFile(QString trackId, QString source, std::optional<QString> fileName,
                                         std::optional<QString> mimeType);
    void applyPlaylistVolume();
    // Waits for ICE gathering to complete, at most 2 s; never fails.
    static QCoro::Task<> waitForIce(std::shared_ptr<engine::PeerConnection> connection);

    // Observable for tests and the bench.
    const QString& publishState() const { return publishState_; }
    const std::optional<QString>& whipResourceUrl() const { return whipResourceUrl_; }
    const std::optional<QString>& selectedInputId() const { return selectedInputId_; }
    bool hasMicStream() const { return micStream_ != nullptr; }
    double playlistVolume() const;

private:
    engine::WebRtcStack& stack() const;
    QCoro::Task<> replaceMicStream(std::shared_ptr<engine::MediaStream> stream);
    QCoro::Task<std::shared_ptr<engine::MediaStream>> capture(std::optional<QString> deviceId);
    void emitTracks();
    std::shared_ptr<WinTrack> find(const QString& id) const;
    void watch(const std::shared_ptr<WinTrack>& track);
    void emitLevels();
    void updateMeterClock();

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

    QNetworkAccessManager http_;
    double micLevel_ = 0;
    QTimer meterClock_;
};
