/*
 * Parses the mixer engine's track and device reports from JSON maps through the jsonread helpers.
 */
#include "app/models/mixer_records.h"

#include "app/models/json_read.h"

using namespace jsonread;

MixerTrack MixerTrack::fromJson(const Json& map) {
    MixerTrack track;
    // Only the id goes through requiredText; every other field passes a default or stays optional.
    track.id_ = requiredText(map, "id");
    track.title_ = text(map, "title", QStringLiteral("Audio"));
    track.assetId_ = optInt(map, "assetId");
    track.ready_ = boolean(map, "ready", false);
    track.playing_ = boolean(map, "playing", false);
    track.currentTime_ = optReal(map, "currentTime");
    track.duration_ = optReal(map, "duration");
    return track;
}

AudioInputDevice AudioInputDevice::fromJson(const Json& map) {
    AudioInputDevice device;
    device.deviceId_ = text(map, "deviceId", QString());
    device.label_ = text(map, "label", QStringLiteral("Microphone"));
    return device;
}
