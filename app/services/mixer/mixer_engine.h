#pragma once

#include "app/models/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// How a mixer engine reports: one host message (a JSON object with "type") at a time.
using MixerEmitter = std::function<void(const Json& message)>;

// Completes after the given time; tests hand in one they control.
using MixerDelay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

// The real one, never early: "quiet for 10 s" means at least 10 s (a coarse
// timer may fire up to 5 % early).
QCoro::Task<> realMixerDelay(std::chrono::milliseconds time);

// What the bridge asks of the mixer engine; tests hand the bridge a fake.
class MixerEngine {
public:
    virtual ~MixerEngine() = default;

    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> listDevices() = 0;
    virtual QCoro::Task<> listOutputs() = 0;
    virtual QCoro::Task<> reloadDevices() = 0;
    virtual QCoro::Task<> setOutputDevice(QString id) = 0;
    virtual QString refreshMicPermission() const = 0;
    virtual QCoro::Task<bool> requestMicAccess() = 0;
    virtual QCoro::Task<> armMic(std::optional<QString> deviceId = std::nullopt) = 0;
    virtual QCoro::Task<> setInputDevice(QString id) = 0;
    virtual QCoro::Task<> goLive(QString whipUrl) = 0;
    virtual QCoro::Task<> stopPublish() = 0;
    virtual QCoro::Task<> dispose() = 0;

    // The local file path the track plays from.
    virtual QCoro::Task<QString> queueTrack(std::optional<qint64> assetId, std::optional<QString> fileName,
                                            QString trackId, std::optional<QString> mimeType, QString title,
                                            QString source) = 0;
    virtual QCoro::Task<> play(QString trackId) = 0;
    virtual QCoro::Task<> pause(QString trackId) = 0;
    virtual QCoro::Task<> remove(QString trackId) = 0;
    virtual QCoro::Task<> clearTracks() = 0;
    // Each value given replaces the strip's; the rest stay as they were.
    virtual void setGains(std::optional<double> master, std::optional<double> playlist,
                          std::optional<double> mic) = 0;
    virtual void setCues(std::optional<bool> playlist, std::optional<bool> mic) = 0;
    virtual void setMutes(std::optional<bool> playlist, std::optional<bool> mic) = 0;
    // The layout listeners hear.
    virtual void setMono(bool mono) = 0;
    // Whether the playlist is in what listeners hear, not only in the studio.
    virtual void setPlaylistToListeners(bool on) = 0;
};
