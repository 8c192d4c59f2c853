#pragma once

// "Windows" names the desktop mixer on every platform: Linux runs it on its own facilities.

#include "app/services/mixer/mixer_engine.h"
#include "engine/facilities/audio_mix.h"
#include "engine/facilities/audio_player.h"
#include "engine/facilities/completion.h"
#include "engine/facilities/webrtc_stack.h"
#include "engine/value.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

namespace engine {
class Facilities;
}

// What the desktop mixer engine runs on.
struct MixerDependencies {
    std::shared_ptr<engine::WebRtcStack> webrtc;
    std::shared_ptr<engine::AudioPlayerFactory> players;
    QString cacheFolder;  // where downloaded tracks are kept
    QString stunHost;
    MixerDelay delay;  // the waits between attempts to publish again; real time when empty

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
    // What capture attempts gave, else what the platform says before any.
    QString refreshMicPermission() const override;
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
    // The wait before the next attempt to publish again, after `failed` attempts
    // failed: 1, 2, 4, 8, then 10 s.
    static std::chrono::milliseconds retryDelay(int failed);

    static constexpr std::chrono::seconds kConnectLimit{6};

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
    // One publication of the desk's programme (or the microphone) to `whipUrl`,
    // connected when it returns. Fails as soon as `generation` is no longer the
    // current one (a stop, a new go-live).
    QCoro::Task<> publish(QString whipUrl, quint64 generation, QNetworkAccessManager& http,
                          std::optional<std::chrono::milliseconds> postLimit);
    void watchPublication(std::shared_ptr<engine::PeerConnection> connection);
    void onPublicationState(const std::shared_ptr<engine::PeerConnection>& connection,
                            engine::PeerConnectionState state);
    // Publishes again, on the same address, a publication that was lost while
    // live: attempts back off until one connects, the service refuses the
    // address for good, or a stop moves the generation on.
    QCoro::Task<> recover(quint64 generation);
    struct AttemptEnd {
        enum Outcome { Connected, Failed, Refused, NetworkChanged } outcome;
        QString sentence;  // the service's, when refused
    };
    QCoro::Task<> attemptOnce(quint64 generation, engine::Completion<AttemptEnd> ended);
    // Ends the wait for an attempt when this machine's network changes. Holds
    // no engine: it may outlive the attempt by one look.
    static QCoro::Task<> watchNetwork(QString network, engine::Completion<AttemptEnd> ended);
    // Waits `time`, less when this machine's network changes meanwhile.
    QCoro::Task<> waitForRetry(std::chrono::milliseconds time, quint64 generation, QString network);
    // DELETE of a WHIP session; every failure is ignored.
    QCoro::Task<> endSession(QString resource);
    // Ends the current session on the server (without waiting for the answer
    // when `waitForDelete` is false) and closes its connection.
    QCoro::Task<> closePublication(bool waitForDelete = true);

    MixerEmitter emit_;
    MixerDependencies dependencies_;
    QList<std::shared_ptr<WinTrack>> tracks_;
    std::shared_ptr<engine::MediaStream> micStream_;
    std::shared_ptr<engine::PeerConnection> peerConnection_;
    std::optional<QString> whipResourceUrl_;
    std::optional<QString> selectedInputId_;
    QString selectedOutputId_ = QStringLiteral("default");
    std::optional<QString> micPermission_;  // from this engine's own capture attempts
    bool playlistMuted_ = false;
    bool playlistCued_ = false;
    double playlistGain_ = 1.0;
    double masterGain_ = 1.0;
    QString publishState_ = QStringLiteral("idle");
    std::optional<QString> publishedUrl_;  // the address of the publication live or being mended
    quint64 generation_ = 0;  // moved on by every stop: late answers of older work are dropped
    quint64 attempts_ = 0;    // every publication made counts one; only the newest may take over
    double micGain_ = 1.0;
    bool micMuted_ = false;
    bool micCued_ = false;
    bool mono_ = false;
    bool playlistToListeners_ = false;

    QNetworkAccessManager http_;
    std::shared_ptr<engine::AudioMix> mix_;
    bool mixChecked_ = false;
    std::optional<Json> lastLevels_;
};
