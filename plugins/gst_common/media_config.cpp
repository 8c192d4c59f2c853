/*
 * Fills a MediaConfig from environment variables; a bitrate that is unset, or not a number within
 * 6000..510000 bit/s, keeps the default.
 */
#include "plugins/gst_common/media_config.h"

#include <QtGlobal>

namespace gstmedia {

MediaConfig MediaConfig::fromEnvironment() {
    MediaConfig config;
    config.micPipeline = qEnvironmentVariable("VELTRANE_MIC_PIPELINE");
    config.audioSink = qEnvironmentVariable("VELTRANE_AUDIO_SINK");
    bool ok = false;
    const int bitrate = qEnvironmentVariableIntValue("VELTRANE_OPUS_BITRATE", &ok);
    if (ok && bitrate >= 6000 && bitrate <= 510000) config.opusBitrate = bitrate;
    config.iceLocalAddresses =
        qEnvironmentVariable("VELTRANE_ICE_LOCAL_ADDRESSES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return config;
}

}  // namespace gstmedia
