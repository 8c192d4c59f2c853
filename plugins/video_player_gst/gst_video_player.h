/*
 * Declares the GStreamer video player and its factory. The player must be owned by a shared_ptr,
 * because build and initialize use weak_from_this and shared_from_this. Its getters return cached
 * state that bus messages and frames update on the UI thread, and FrameHandoff is a friend only to
 * reach takeFrameFromHandoff.
 */
#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/video_player.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

#include <QImage>

namespace gstmedia {

struct FrameHandoff;

// One network video on playbin. Pictures leave the pipeline through an
// appsink as 32-bit RGB images; sound goes to the configured output.
class GstVideoPlayer : public engine::VideoPlayer,
                       public std::enable_shared_from_this<GstVideoPlayer> {
public:
    GstVideoPlayer(QUrl url, MediaConfig config);
    ~GstVideoPlayer() override;

    QCoro::Task<> initialize() override;
    // Takes effect at the next end of stream.
    void setLooping(bool looping) override { looping_ = looping; }
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seekTo(std::chrono::milliseconds position) override;

    bool isPlaying() const override { return playing_; }
    std::chrono::milliseconds position() const override;
    std::optional<std::chrono::milliseconds> duration() const override { return duration_; }
    std::optional<QSize> size() const override { return size_; }
    std::optional<QString> playbackError() const override { return playbackError_; }
    QImage currentFrame() const override { return frame_; }

    void onStateChanged(std::function<void()> callback) override {
        stateCallback_ = std::move(callback);
    }
    void onFrame(std::function<void()> callback) override { frameCallback_ = std::move(callback); }
    void dispose() override;

private:
    void build();
    void onBusMessage(GstMessage* message);
    friend struct FrameHandoff;
    void takeFrameFromHandoff();
    void restartFromTop();
    void notifyState();
    void ensureReady() const;
    std::optional<std::chrono::milliseconds> queryDuration() const;
    std::optional<QSize> negotiatedSize() const;

    QUrl url_;
    MediaConfig config_;
    // Owned reference; null before the first initialize and after dispose.
    GstElement* playbin_ = nullptr;
    // Borrowed from playbin's video bin.
    GstElement* frameSink_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
    std::shared_ptr<FrameHandoff> handoff_;
    // Resolved by ASYNC_DONE; failed by an opening error, the twenty-second limit or dispose.
    engine::Completion<> prerolled_;
    bool ready_ = false;
    bool released_ = false;
    bool looping_ = false;
    bool playing_ = false;
    std::optional<std::chrono::milliseconds> duration_;
    // Taken from the first frame or from the negotiated caps, whichever comes first.
    std::optional<QSize> size_;
    std::optional<QString> playbackError_;
    QImage frame_;
    std::function<void()> stateCallback_;
    std::function<void()> frameCallback_;
};

class GstVideoPlayerFactory : public engine::VideoPlayerFactory {
public:
    // The configuration is copied into every player it creates.
    explicit GstVideoPlayerFactory(MediaConfig config) : config_(std::move(config)) {}
    std::shared_ptr<engine::VideoPlayer> createNetworkPlayer(QUrl url) override;

private:
    MediaConfig config_;
};

}  // namespace gstmedia
