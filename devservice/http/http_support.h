#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace devservice {

using Json = nlohmann::ordered_json;

// A failure answered as {"message": ...} with its status.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& message)
        : std::runtime_error(message), status(status) {}
    int status;
};

// A failure answered as 422 with the generic sentence and field errors, the
// first field first.
struct ValidationError : std::runtime_error {
    ValidationError(const std::string& field, const std::string& message)
        : std::runtime_error(message), errors(Json::object({{field, Json::array({message})}})) {}
    Json errors;
};

inline constexpr const char* kInvalidData = "The given data was invalid.";

// JSON and SDP bodies are small; only upload routes take more.
inline constexpr std::size_t kJsonBodyLimit = 1024 * 1024;
inline constexpr const char* kBodyTooLarge = "That request is too large.";
std::string uploadLimitMessage(std::size_t maxUploadBytes);

void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, int status, const std::string& message);
void sendValidation(httplib::Response& res, const Json& errors);

// The request body as a JSON object; an empty body reads as {}. Nesting and
// keys per object are bounded, so no body costs more than its reading.
Json jsonBody(const httplib::Request& req);

// Field readers for JSON bodies: absent or null gives nothing, a value of the
// wrong type is a ValidationError naming the field.
std::optional<std::string> optionalString(const Json& body, const std::string& field);
std::string requiredString(const Json& body, const std::string& field);
std::optional<std::int64_t> optionalInteger(const Json& body, const std::string& field);

// A decimal id from a query or form field; anything else is a ValidationError.
std::optional<std::int64_t> decimalField(const std::string& value, const std::string& field);

// An id from a path segment the route already matched as digits.
std::int64_t pathId(const std::string& digits);

std::string utcNow();

// Without leading and trailing blanks.
std::string trimmed(const std::string& text);

// A JSON string, or null for nothing.
Json nullable(const std::optional<std::string>& value);

// Streams a stored file as the answer in pieces, so a long recording never
// sits in memory whole. A missing file is a 404 with `missingMessage`.
void sendFile(httplib::Response& res, const std::filesystem::path& path,
              const std::string& mimeType, const std::string& missingMessage);

}  // namespace devservice
