#pragma once

#include "devservice/store/records.h"

#include <optional>
#include <string>

namespace devservice {

// What one stream's listen page shows. Showing one kind replaces the others.
struct LiveBoard {
    std::optional<std::string> kind;  // "scripture", "song", "ndi" or nothing
    std::optional<std::string> scriptureRef;
    std::optional<std::string> scriptureText;
    std::optional<std::int64_t> songId;
    std::int64_t slideIndex = 0;
    std::optional<std::string> ndiSource;
    std::optional<std::string> ndiFile;
    std::string updatedAt;
};

LiveBoard readBoard(Database& db, std::int64_t streamId);

// Each of these replaces the whole board and removes a still that is no
// longer shown.
void showScripture(ServiceContext& ctx, std::int64_t streamId, const std::string& ref,
                   const std::string& text);
void showSong(ServiceContext& ctx, std::int64_t streamId, std::int64_t songId,
              std::int64_t slideIndex);
void showNdi(ServiceContext& ctx, std::int64_t streamId, const std::string& source,
             const std::string& file);
// Clears the board only while it shows `kind`.
void clearBoard(ServiceContext& ctx, std::int64_t streamId, const std::string& kind);

// The "live_board" text of the answers: the kind shown, or null.
Json boardName(const LiveBoard& board);
Json scriptureCueJson(const LiveBoard& board);
Json songCueJson(const ServiceContext& ctx, const LiveBoard& board);
Json ndiCueJson(const ServiceContext& ctx, const LiveBoard& board);

}  // namespace devservice
