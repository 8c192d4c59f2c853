/*
 * Reads the parts of a multipart form for upload routes: requireUpload checks a file part for
 * presence, non-emptiness, size and the media category sniffed from its bytes, and formText reads
 * an optional bounded text field.
 */
#include "devservice/http/uploads.h"

namespace devservice {

Upload requireUpload(const Call& call, const std::string& field, MediaCategory category,
                     const std::string& typeMessage) {
    if (!call.req.is_multipart_form_data() || !call.req.has_file(field))
        throw ValidationError(field, "The " + field + " file is required.");
    // has_file was checked above, so find cannot return end here.
    const auto& part = call.req.files.find(field)->second;
    if (part.content.empty()) throw ValidationError(field, "The " + field + " file is empty.");
    // Size is checked before sniffing, so an oversized part is answered 413 and never 422.
    if (part.content.size() > call.ctx.config.maxUploadBytes)
        throw HttpError(413, uploadLimitMessage(call.ctx.config.maxUploadBytes));
    auto type = sniffMedia(part.content);
    if (!type || type->category != category) throw ValidationError(field, typeMessage);
    // The Upload points into the request's files and is valid only while the request is.
    return Upload{&part, *type};
}

std::optional<std::string> formText(const Call& call, const std::string& field, size_t maxLength) {
    if (!call.req.has_file(field)) return std::nullopt;
    std::string text = trimmed(call.req.files.find(field)->second.content);
    if (text.empty()) return std::nullopt;
    // Length is counted in bytes of the trimmed text.
    if (text.size() > maxLength)
        throw ValidationError(field, "The " + field + " may be at most " +
                                         std::to_string(maxLength) + " characters.");
    return text;
}

}  // namespace devservice
