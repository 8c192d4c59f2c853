#pragma once

#include "app/models/media.h"
#include "app/models/mixer_records.h"
#include "app/services/mixer/mix_controls.h"
#include "app/services/mixer/mixer_engine.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace engine {
class Facilities;
class Messenger;
class Preferences;
}  // namespace engine

// Reconnecting: a publication lost while live is being published again.
enum class MixerPublishState { Idle, Connecting, Connected, Reconnecting, Failed };

// What the console sees of the mixer: its observable state, folded from the
// engine's host messages, and every mixer operation. Listeners connect to
// changed(); meters connect to levelsChanged() alone. Neither signal fires
// for a change that changes nothing.
class MixerBridge : public QObject {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::shared_ptr<MixerEngine>(MixerEmitter)>;
    using Delay = MixerDelay;

    static constexpr std::chrono::seconds kGoLiveLimit{25};
    // What listeners hear counts as silence below this loudness (momentary)
    // for this long.
    static constexpr double kSilenceLufs = -50;
    static constexpr std::chrono::seconds kSilenceAlarm{10};
    static inline const QString kChannel = QStringLiteral("veltrane/mixer_engine");
    static inline const QString kMicDeviceKey = QStringLiteral("studio_desktop.mic_device_id");
    // Followed by the stream's uuid: whether that stream's listeners hear the playlist.
    static inline const QString kPlaylistToListenersKey =
        QStringLiteral("studio_desktop.playlist_to_listeners.");

    MixerBridge(engine::Messenger& messenger, engine::Preferences& preferences, EngineFactory makeEngine,
                Delay delay = {}, QObject* parent = nullptr);
    ~MixerBridge() override;

    // The desktop engine on the registry's facilities.
    static EngineFactory desktopEngine(const engine::Facilities& facilities);

    // State, in the order the console reads it.
    bool engineReady() const { return state_.engineReady; }
    bool micArmed() const { return state_.micArmed; }
    double masterLevel() const { return levels_.master; }
    double masterPeak() const { return levels_.masterPeak; }
    double micLevel() const { return levels_.mic; }
    double playlistLevel() const { return levels_.playlist; }
    // Loudness of what listeners hear (EBU R128, LUFS); none while too quiet.
    std::optional<double> momentaryLufs() const { return levels_.momentaryLufs; }
    std::optional<double> shortTermLufs() const { return levels_.shortTermLufs; }
    MixerPublishState publishState() const { return state_.publishState; }
    // The attempt under way while Reconnecting, counted from 1.
    int reconnectAttempt() const { return state_.reconnectAttempt; }
    // The programme after Master has stayed below kSilenceLufs for kSilenceAlarm.
    bool listenersHearSilence() const { return state_.programmeSilent; }
    const std::optional<QString>& statusMessage() const { return state_.statusMessage; }
    const std::optional<QString>& error() const { return state_.error; }
    const QList<MixerTrack>& tracks() const { return state_.tracks; }
    const QList<AudioInputDevice>& inputs() const { return state_.inputs; }
    const QList<AudioInputDevice>& outputs() const { return state_.outputs; }
    const std::optional<QString>& selectedInputId() const { return state_.selectedInputId; }
    const std::optional<QString>& selectedOutputId() const { return state_.selectedOutputId; }
    const QString& micPermission() const { return state_.micPermission; }
    bool listening() const { return state_.listening; }
    bool hasEngine() const { return engine_ != nullptr; }
    bool needsMicPermissionPrompt() const { return state_.micPermission == QLatin1String("notDetermined"); }
    // Every strip control as last set, MONO and the chosen stream's playlist choice included.
    const MixControls& mix() const { return state_.mix; }
    bool playlistToListeners() const { return state_.mix.playlistToListeners; }
    bool mono() const { return state_.mix.mono; }

    QCoro::Task<> startEngine();
    QCoro::Task<> listDevices();
    QCoro::Task<> listOutputs();
    QCoro::Task<> reloadDevices();
    QCoro::Task<QString> refreshMicPermissionStatus();
    QCoro::Task<bool> ensureMicAccess(bool prompt);
    QCoro::Task<bool> requestMicAccess();
    QCoro::Task<> armMic();
    QCoro::Task<> setInputDevice(QString id);
    std::optional<QString> savedMicDeviceId() const;
    QCoro::Task<> setOutputDevice(QString id);
    void setGains(std::optional<double> master, std::optional<double> playlist,
                  std::optional<double> mic = std::nullopt);
    void setCues(std::optional<bool> playlist, std::optional<bool> mic = std::nullopt);
    void setMutes(std::optional<bool> playlist, std::optional<bool> mic = std::nullopt);
    // The listeners' layout: MONO (true) or STEREO.
    void setMono(bool mono);
    // The stream whose remembered choices apply; loads and applies them.
    void setStreamUuid(QString streamUuid);
    // Remembered for the chosen stream.
    void setPlaylistToListeners(bool on);
    QCoro::Task<std::optional<QString>> queueTrack(LibraryAsset asset, std::optional<QString> localPath);
    QCoro::Task<std::optional<QString>> queueRaw(std::optional<qint64> assetId, QString trackId,
                                                 std::optional<QString> localPath, QString title, QString url,
                                                 std::optional<QString> filename = std::nullopt,
                                                 std::optional<QString> mimeType = std::nullopt);
    QCoro::Task<> play(QString trackId);
    QCoro::Task<> pause(QString trackId);
    QCoro::Task<> remove(QString trackId);
    QCoro::Task<> clearTracks();
    QCoro::Task<> goLive(QString whipUrl);
    QCoro::Task<> stopPublish();
    void clearError();
    QCoro::Task<> stopScriptureListen();
    void dispose();

    // Folds one host message into the state; anything malformed changes nothing.
    void onHostMessage(const QString& text);

signals:
    // Everything but the levels.
    void changed();
    // The four level values, reported about 20 times a second.
    void levelsChanged();

private:
    // Everything changed() announces; a notification is sent only when it differs.
    struct State {
        bool engineReady = false;
        bool micArmed = false;
        MixerPublishState publishState = MixerPublishState::Idle;
        std::optional<QString> statusMessage;
        std::optional<QString> error;
        QList<MixerTrack> tracks;
        QList<AudioInputDevice> inputs;
        QList<AudioInputDevice> outputs;
        std::optional<QString> selectedInputId;
        std::optional<QString> selectedOutputId;
        QString micPermission = QStringLiteral("notDetermined");
        bool listening = false;
        MixControls mix;
        int reconnectAttempt = 0;
        bool programmeSilent = false;
        bool operator==(const State&) const = default;
    };
    struct Levels {
        double master = 0;
        double masterPeak = 0;
        double mic = 0;
        double playlist = 0;
        std::optional<double> momentaryLufs;
        std::optional<double> shortTermLufs;
        bool operator==(const Levels&) const = default;
    };

    std::shared_ptr<MixerEngine> ensureEngine();
    void ensureListening();
    void notify();
    void setLevels(Levels levels);
    // Follows how long the programme has been silent; the alarm is raised by a
    // wait, since an engine repeats no identical level report.
    void watchSilence(const std::optional<double>& momentaryLufs);
    QCoro::Task<> raiseSilenceAlarm(quint64 quietSpell);

    engine::Messenger& messenger_;
    engine::Preferences& preferences_;
    EngineFactory makeEngine_;
    Delay delay_;

    State state_;
    State notified_;
    Levels levels_;
    QString streamUuid_;
    bool disposed_ = false;
    bool quiet_ = false;
    quint64 quietSpell_ = 0;  // moved on whenever a quiet spell starts or ends
    std::shared_ptr<MixerEngine> engine_;
};
