#pragma once

#include "devservice/http/api.h"
#include "devservice/store/media_store.h"

#include <optional>
#include <string>

namespace devservice {

struct Upload {
    const httplib::MultipartFormData* part;
    MediaType type;
};

// The file part `field` of a multipart request: present, within the size
// limit (413) and of the wanted category (422 naming the field otherwise).
Upload requireUpload(const Call& call, const std::string& field, MediaCategory category,
                     const std::string& typeMessage);

// A text field of a multipart request; nothing when absent or blank.
std::optional<std::string> formText(const Call& call, const std::string& field, size_t maxLength);

}  // namespace devservice
