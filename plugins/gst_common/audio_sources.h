#pragma once

#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/media_config.h"

#include <gst/gst.h>

#include <QCoroTask>
#include <vector>

namespace gstmedia {

// Audio inputs and outputs as the system lists them, one entry per device.
QCoro::Task<std::vector<engine::MediaDeviceInfo>> listAudioDevices(const char* deviceClass, QString kind);

// A new, floating source element for an input: the configured stand-in, the
// system default for "default" or an empty id, else the device with that id.
// Raises PlatformException when the device is gone or the element cannot be made.
QCoro::Task<GstElement*> createAudioSource(MediaConfig config, QString deviceId);

// Makes a real input hand over 40 ms periods, GStreamer's being 10 ms: one
// period for each block of the mixes it feeds, so the capture and the mixes
// wake a quarter as often. The mixes wait 80 ms for their slowest source,
// which leaves a late period 40 ms to spare. An auto-detecting source gets it
// once it has found its device.
void useCapturePeriod(GstElement* source);

// A new, floating sink element for an output: the configured stand-in, the
// system default for "default" or an empty id, else the device with that id.
QCoro::Task<GstElement*> createAudioSink(MediaConfig config, QString deviceId);

}  // namespace gstmedia
