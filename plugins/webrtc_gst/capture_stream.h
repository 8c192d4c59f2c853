/*
 * Wraps one captured track as a MediaStream with a fixed random id; getTracks returns that single
 * track, shared with the caller.
 */
#pragma once

#include "plugins/webrtc_gst/studio_graph.h"

namespace gstmedia {

// What getUserMedia gives: one captured input.
class CaptureStream : public engine::MediaStream {
public:
    explicit CaptureStream(std::shared_ptr<CaptureTrack> track);
    QString id() const override { return id_; }
    std::vector<std::shared_ptr<engine::MediaStreamTrack>> getTracks() const override { return {track_}; }

private:
    QString id_;
    std::shared_ptr<CaptureTrack> track_;
};

}  // namespace gstmedia
