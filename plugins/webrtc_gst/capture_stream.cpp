/*
 * Gives each capture stream a fresh random UUID, without braces, as its id.
 */
#include "plugins/webrtc_gst/capture_stream.h"

#include <QUuid>

namespace gstmedia {

CaptureStream::CaptureStream(std::shared_ptr<CaptureTrack> track)
    : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)), track_(std::move(track)) {}

}  // namespace gstmedia
