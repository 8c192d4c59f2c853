#pragma once

#include "tools/ndi_standin/source_script.h"

#include <chrono>
#include <cstdint>

namespace standin {

// Paints frame `frame` of `source`, `sinceConnect` into the connection, as
// BGRA rows of width × 4 bytes. Slides carry a big number, a changing picture
// a moving bar and its frame count, so a person can see what arrives.
void paintFrame(const SourceScript& source, std::int64_t frame,
                std::chrono::milliseconds sinceConnect, std::uint8_t* pixels);

}  // namespace standin
