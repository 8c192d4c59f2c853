#pragma once

#include <QCoroTask>
#include <QSize>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Pictures are drawn by widgets only; the interface needs just the name.
class QImage;

namespace engine {

// Plays one video from a network address into images the app paints itself.
// Every failure raises PlatformException; every callback runs on the UI thread.
class VideoPlayer {
public:
    virtual ~VideoPlayer();

    // Opens the address and shows its first picture; size and duration are
    // known once this has finished.
    virtual QCoro::Task<> initialize() = 0;
    virtual void setLooping(bool looping) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seekTo(std::chrono::milliseconds position) = 0;

    virtual bool isPlaying() const = 0;
    virtual std::chrono::milliseconds position() const = 0;
    // Absent while the source has not told them.
    virtual std::optional<std::chrono::milliseconds> duration() const = 0;
    virtual std::optional<QSize> size() const = 0;
    // A failure met while playing, in the platform's words.
    virtual std::optional<QString> playbackError() const = 0;
    // The latest picture; null before the first.
    virtual QImage currentFrame() const = 0;

    // Told when playing, duration, size or the playback error change.
    virtual void onStateChanged(std::function<void()> callback) = 0;
    // Told when a new picture is ready; at most one call waits at a time.
    virtual void onFrame(std::function<void()> callback) = 0;

    // Stops at once and frees the player off the UI thread; nothing is
    // called back afterwards.
    virtual void dispose() = 0;
};

class VideoPlayerFactory {
public:
    virtual ~VideoPlayerFactory();
    virtual std::shared_ptr<VideoPlayer> createNetworkPlayer(QUrl url) = 0;
};

}  // namespace engine
