#pragma once

#include "devservice/store/records.h"

namespace devservice {

// The photos and reels of one event, oldest first.
Json galleryItemsJson(const ServiceContext& ctx, std::int64_t eventId);

}  // namespace devservice
