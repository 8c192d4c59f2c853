#pragma once

#include "engine/facilities/audio_player.h"
#include "engine/facilities/completion.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

namespace gstmedia {

// One local file on playbin. Volume and level sit in an output bin of our own:
// playbin's own volume does nothing on PulseAudio and PipeWire sinks.
class GstAudioPlayer : public engine::AudioPlayer, public std::enable_shared_from_this<GstAudioPlayer> {
public:
    explicit GstAudioPlayer(MediaConfig config) : config_(std::move(config)) {}
    ~GstAudioPlayer() override;

    QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString path) override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> setVolume(double volume) override;
    ProcessingState processingState() const override { return state_; }
    void onProcessingStateChanged(std::function<void(ProcessingState)> callback) override {
        stateCallback_ = std::move(callback);
    }
    void onDurationChanged(std::function<void(std::chrono::milliseconds)> callback) override {
        durationCallback_ = std::move(callback);
    }
    void setLevelListener(engine::AudioLevelListener listener) override { levelListener_ = std::move(listener); }
    QCoro::Task<> release() override;

private:
    void build();
    void onBusMessage(GstMessage* message);
    void setState(ProcessingState state);
    std::optional<std::chrono::milliseconds> queryDuration() const;
    void ensureLoaded() const;

    MediaConfig config_;
    GstElement* playbin_ = nullptr;
    GstElement* volume_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
    ProcessingState state_ = ProcessingState::Idle;
    std::function<void(ProcessingState)> stateCallback_;
    std::function<void(std::chrono::milliseconds)> durationCallback_;
    std::optional<std::chrono::milliseconds> duration_;
    engine::AudioLevelListener levelListener_;
    engine::Completion<> prerolled_;
    bool released_ = false;
};

class GstAudioPlayerFactory : public engine::AudioPlayerFactory {
public:
    explicit GstAudioPlayerFactory(MediaConfig config) : config_(std::move(config)) {}
    std::shared_ptr<engine::AudioPlayer> createPlayer() override;

private:
    MediaConfig config_;
};

}  // namespace gstmedia
