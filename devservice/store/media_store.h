#pragma once

#include "devservice/store/context.h"

#include <optional>
#include <string>
#include <string_view>

namespace devservice {

enum class MediaCategory { audio, image, video };

struct MediaType {
    MediaCategory category;
    std::string mimeType;
    std::string extension;
};

// Recognises a file by its first bytes: what a client calls a file is not
// trusted (the studio sends every file as application/octet-stream).
std::optional<MediaType> sniffMedia(std::string_view content);

// Stores bytes under a generated name in the files folder; the name given by
// the uploader never becomes part of a path. Returns the generated name.
std::string storeFile(const ServiceContext& ctx, std::string_view content,
                      const std::string& extension);

// Only names storeFile made are accepted; anything else reads as absent.
bool isStoredName(const std::string& name);
std::filesystem::path storedPath(const ServiceContext& ctx, const std::string& name);
void removeStoredFile(const ServiceContext& ctx, const std::optional<std::string>& name);

// Removes what a crash can leave in the files folder: half-written uploads
// and stored files that no row names. Runs before the service serves.
void removeUnrecordedFiles(const ServiceContext& ctx);

// A display-only form of an uploaded file's name: last path piece, no
// control characters, at most 200 bytes, never a character cut in half.
std::string displayFileName(const std::string& name);

}  // namespace devservice
