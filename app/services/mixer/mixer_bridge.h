#pragma once

#include "app/models/media.h"
#include "app/models/mixer_records.h"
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

enum class MixerPublishState { Idle, Connecting, Connected, Failed };

// What the console sees of the mixer: its observable state, folded from the
// engine's host messages, and every mixer operation. Listeners connect to
// changed(); meters connect to levelsChanged() alone.
class MixerBridge : public QObject {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::shared_ptr<MixerEngine>(MixerEmitter)>;
    // Completes after the given time; tests hand in a clock they control.
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr std::chrono::seconds kGoLiveLimit{25};
    static inline const QString kChannel = QStringLiteral("veltrane/mixer_engine");
    static inline const QString kMicDeviceKey = QStringLiteral("studio_desktop.mic_device_id");

    MixerBridge(engine::Messenger& messenger, engine::Preferences& preferences, EngineFactory makeEngine,
                Delay delay = {}, QObject* parent = nullptr);
    ~MixerBridge() override;

    // The desktop engine on the registry's facilities.
    static EngineFactory desktopEngine(const engine::Facilities& facilities);

    // State, in the order the console reads it.
    bool engineReady() const { return engineReady_; }
    bool micArmed() const { return micArmed_; }
    double masterLevel() const { return masterLevel_; }
    double masterPeak() const { return masterPeak_; }
    double micLevel() const { return micLevel_; }
    double playlistLevel() const { return playlistLevel_; }
    MixerPublishState publishState() const { return publishState_; }
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<MixerTrack>& tracks() const { return tracks_; }
    const QList<AudioInputDevice>& inputs() const { return inputs_; }
    const QList<AudioInputDevice>& outputs() const { return outputs_; }
    const std::optional<QString>& selectedInputId() const { return selectedInputId_; }
    const std::optional<QString>& selectedOutputId() const { return selectedOutputId_; }
    const QString& micPermission() const { return micPermission_; }
    bool listening() const { return listening_; }
    bool hasEngine() const { return engine_ != nullptr; }
    bool needsMicPermissionPrompt() const { return micPermission_ == QLatin1String("notDetermined"); }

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
    void setGains(std::optional<double> master, std::optional<double> playlist);
    void setCues(std::optional<bool> playlist);
    void setMutes(std::optional<bool> playlist);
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
    std::shared_ptr<MixerEngine> ensureEngine();
    void ensureListening();
    void notify() { emit changed(); }

    engine::Messenger& messenger_;
    engine::Preferences& preferences_;
    EngineFactory makeEngine_;
    Delay delay_;

    bool engineReady_ = false;
    bool micArmed_ = false;
    double masterLevel_ = 0;
    double masterPeak_ = 0;
    double micLevel_ = 0;
    double playlistLevel_ = 0;
    MixerPublishState publishState_ = MixerPublishState::Idle;
    std::optional<QString> statusMessage_;
    std::optional<QString> error_;
    QList<MixerTrack> tracks_;
    QList<AudioInputDevice> inputs_;
    QList<AudioInputDevice> outputs_;
    std::optional<QString> selectedInputId_;
    std::optional<QString> selectedOutputId_;
    QString micPermission_ = QStringLiteral("notDetermined");
    bool listening_ = false;
    std::shared_ptr<MixerEngine> engine_;
};
