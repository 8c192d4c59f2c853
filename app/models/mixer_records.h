#pragma once

// What the mixer engine reports about its tracks and devices.

#include "app/models/json_fwd.h"

#include <QString>

#include <optional>

// A playlist track as the engine reports it.
class MixerTrack {
public:
    static MixerTrack fromJson(const Json& map);

    const QString& id() const { return id_; }
    const QString& title() const { return title_; }
    std::optional<qint64> assetId() const { return assetId_; }
    // Loaded and playable.
    bool ready() const { return ready_; }
    bool playing() const { return playing_; }
    // Seconds.
    std::optional<double> currentTime() const { return currentTime_; }
    std::optional<double> duration() const { return duration_; }

    bool operator==(const MixerTrack&) const = default;

private:
    MixerTrack() = default;

    QString id_;
    QString title_;
    std::optional<qint64> assetId_;
    bool ready_ = false;
    bool playing_ = false;
    std::optional<double> currentTime_;
    std::optional<double> duration_;
};

// An audio input or output; both device lists use it.
class AudioInputDevice {
public:
    static AudioInputDevice fromJson(const Json& map);

    const QString& deviceId() const { return deviceId_; }
    const QString& label() const { return label_; }

    bool operator==(const AudioInputDevice&) const = default;

private:
    AudioInputDevice() = default;

    QString deviceId_;
    QString label_;
};
