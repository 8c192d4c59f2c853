#pragma once

#include "engine/facilities/audio_level.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

// Plays one local audio file on the system output. Every failure raises
// PlatformException; every callback runs on the UI thread.
class AudioPlayer {
public:
    enum class ProcessingState { Idle, Loading, Ready, Completed };

    virtual ~AudioPlayer() = default;
    // Loads the file and gives its duration when the file tells it at once.
    virtual QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString path) = 0;
    virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;  // 0 to 1
    virtual ProcessingState processingState() const = 0;
    // Where playback is; zero before it has started.
    virtual std::chrono::milliseconds position() const = 0;
    virtual void onProcessingStateChanged(std::function<void(ProcessingState)> callback) = 0;
    // A duration learnt later, as some MP3 files tell theirs only once playing.
    virtual void onDurationChanged(std::function<void(std::chrono::milliseconds)> callback) = 0;
    // Levels of what the player sends to the output, after its volume.
    virtual void setLevelListener(AudioLevelListener listener) = 0;
    // Playback that stops by itself after loading (a broken file, a lost
    // output); the player is then idle. The text says why, for people.
    virtual void onFailure(std::function<void(QString reason)> callback) = 0;
    // Stops and frees the player; nothing is called back afterwards.
    virtual QCoro::Task<> release() = 0;
};

class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    // With the studio's desk, its sound goes to the playlist strip.
    virtual std::shared_ptr<AudioPlayer> createPlayer() = 0;
    // With the desk, its sound goes to the operator's headphones alone and
    // never to listeners: for listening back while live.
    virtual std::shared_ptr<AudioPlayer> createHeadphonesPlayer() = 0;
};

}  // namespace engine
