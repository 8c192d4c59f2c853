#pragma once

#include "engine/facilities/audio_mix.h"
#include "engine/facilities/audio_player.h"
#include "engine/facilities/completion.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

namespace gstmedia {

// The studio's desk, when there is one; asked for when a player is built.
using MixSource = std::function<std::shared_ptr<engine::AudioMix>()>;

// Where a player sends its sound when there is a desk.
enum class DeskRoute { Playlist, Headphones };

// One local file on playbin. Volume and level sit in an output bin of our own:
// playbin's own volume does nothing on PulseAudio and PipeWire sinks. With a
// desk, the sound goes to the playlist strip (or the headphones alone)
// instead of an output device.
class GstAudioPlayer : public engine::AudioPlayer, public std::enable_shared_from_this<GstAudioPlayer> {
public:
    GstAudioPlayer(MediaConfig config, MixSource mix, DeskRoute route)
        : config_(std::move(config)), mix_(std::move(mix)), route_(route) {}
    ~GstAudioPlayer() override;

    QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString path) override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> setVolume(double volume) override;
    ProcessingState processingState() const override { return state_; }
    std::chrono::milliseconds position() const override;
    void onProcessingStateChanged(std::function<void(ProcessingState)> callback) override {
        stateCallback_ = std::move(callback);
    }
    void onDurationChanged(std::function<void(std::chrono::milliseconds)> callback) override {
        durationCallback_ = std::move(callback);
    }
    void setLevelListener(engine::AudioLevelListener listener) override { levelListener_ = std::move(listener); }
    void onFailure(std::function<void(QString)> callback) override { failureCallback_ = std::move(callback); }
    QCoro::Task<> release() override;

private:
    void build();
    // Hands what the sink bin's appsink receives to the desk.
    static void feedDesk(GstElement* sink, std::shared_ptr<engine::MixFeed> feed);
    void setFeedPlaying(bool playing);
    void onBusMessage(GstMessage* message);
    void setState(ProcessingState state);
    std::optional<std::chrono::milliseconds> queryDuration() const;
    void ensureLoaded() const;
    // Changes the playbin's state on a worker thread; false when it failed.
    QCoro::Task<bool> changeState(GstState state);

    MediaConfig config_;
    MixSource mix_;
    DeskRoute route_;
    GstElement* playbin_ = nullptr;
    GstElement* volume_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
    std::shared_ptr<engine::MixFeed> feed_;  // with a desk
    ProcessingState state_ = ProcessingState::Idle;
    std::function<void(ProcessingState)> stateCallback_;
    std::function<void(std::chrono::milliseconds)> durationCallback_;
    std::optional<std::chrono::milliseconds> duration_;
    engine::AudioLevelListener levelListener_;
    std::function<void(QString)> failureCallback_;
    engine::Completion<> prerolled_;
    bool released_ = false;
};

class GstAudioPlayerFactory : public engine::AudioPlayerFactory {
public:
    explicit GstAudioPlayerFactory(MediaConfig config, MixSource mix = {})
        : config_(std::move(config)), mix_(std::move(mix)) {}
    std::shared_ptr<engine::AudioPlayer> createPlayer() override;
    std::shared_ptr<engine::AudioPlayer> createHeadphonesPlayer() override;

private:
    MediaConfig config_;
    MixSource mix_;
};

}  // namespace gstmedia
