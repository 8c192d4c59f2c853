#pragma once

#include "engine/facilities/recorder.h"
#include "plugins/recorder_gst/ogg_opus_file.h"

namespace gstmedia {

// The recording's tags as Opus comments; with `chapters`, also its chapters
// as CHAPTERnnn / CHAPTERnnnNAME pairs (at most 999), as players read them.
OpusComments opusComments(const engine::RecordingTags& tags, bool chapters);

}  // namespace gstmedia
