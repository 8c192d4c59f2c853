/*
 * Declares the row structs and lookups that records.cpp runs over the schema's tables, plus the
 * JSON builders. Json is nlohmann's order-keeping type, so keys come out in the order they are
 * inserted.
 */
#pragma once

#include "devservice/store/context.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

using Json = nlohmann::ordered_json;

// Who a token digest belongs to; organizationId is that user's single organisation.
struct Caller {
    std::int64_t userId;
    std::int64_t organizationId;
};

// Mirrors the streams table row; the defaults for isPublic and chatEnabled match the table's
// column defaults.
struct StreamRow {
    std::int64_t id = 0;
    std::string uuid;
    std::int64_t organizationId = 0;
    std::string title;
    std::optional<std::string> description;
    std::string status;
    bool isPublic = true;
    bool chatEnabled = false;
    std::optional<std::string> backgroundFile;
};

struct EventRow {
    std::int64_t id = 0;
    std::string uuid;
    std::int64_t streamId = 0;
    std::string title;
    std::string status;  // "live", "paused" or "ended"
    std::string startedAt;
    std::optional<std::string> endedAt;
};

// Each lookup returns nullopt, or an empty vector for streamsOf, when no row matches.
std::optional<Caller> findCaller(Database& db, const std::string& tokenDigest);
std::optional<StreamRow> findStream(Database& db, const std::string& uuid);
std::optional<StreamRow> findStreamById(Database& db, std::int64_t id);
std::vector<StreamRow> streamsOf(Database& db, std::int64_t organizationId);
std::optional<EventRow> findEvent(Database& db, std::int64_t streamId, std::int64_t eventId);
std::optional<EventRow> findEventByUuid(Database& db, const std::string& uuid);
// The event still open on a stream (live or paused), if any.
std::optional<EventRow> openEvent(Database& db, std::int64_t streamId);

// The JSON forms the studio reads.
Json organizationJson(const ServiceContext& ctx, std::int64_t organizationId);
Json userJson(const ServiceContext& ctx, std::int64_t userId);
Json streamJson(const ServiceContext& ctx, const StreamRow& stream);
Json eventJson(const ServiceContext& ctx, const StreamRow& stream, const EventRow& event);

}  // namespace devservice
