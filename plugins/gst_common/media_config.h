#pragma once

#include <QString>
#include <QStringList>

namespace gstmedia {

// How the GStreamer facilities reach sound hardware. Tests and CI replace the
// hardware by configuration; nothing above the facilities can tell.
struct MediaConfig {
    // A pipeline description replacing every capture source, e.g.
    // "audiotestsrc is-live=true wave=sine freq=440". Empty: real inputs.
    QString micPipeline;
    // A pipeline description for the playback output, e.g. "fakesink sync=true".
    // Empty: the system output.
    QString audioSink;
    // Opus bitrate in bit/s: roomy for speech and music, below the 256 kb/s
    // that common WHIP servers refuse.
    int opusBitrate = 128000;
    // When set, ICE uses only these local addresses (tests pin 127.0.0.1).
    QStringList iceLocalAddresses;

    // VELTRANE_MIC_PIPELINE, VELTRANE_AUDIO_SINK, VELTRANE_OPUS_BITRATE,
    // VELTRANE_ICE_LOCAL_ADDRESSES (comma-separated).
    static MediaConfig fromEnvironment();
};

}  // namespace gstmedia
