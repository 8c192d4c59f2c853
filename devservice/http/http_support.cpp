/*
 * Shared request and response helpers for the routes: writing JSON answers and errors, reading a
 * bounded JSON body and its typed fields, parsing ids, formatting UTC time and streaming a file as
 * the answer. Readers report bad input by throwing HttpError, which carries a status, or
 * ValidationError, which carries per-field messages. jsonBody parses the body once, and
 * optionalString, requiredString and optionalInteger then read fields from the object it returns.
 */
#include "devservice/http/http_support.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

namespace devservice {

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Compact output with non-ASCII kept as UTF-8; the replace handler substitutes invalid UTF-8
    // in strings instead of throwing while the answer is being built.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, Json{{"message", message}});
}

void sendValidation(httplib::Response& res, const Json& errors) {
    sendJson(res, 422, Json{{"message", kInvalidData}, {"errors", errors}});
}

std::string uploadLimitMessage(std::size_t maxUploadBytes) {
    // Integer division rounds down to whole megabytes: 10485760 bytes reads "10 MB", and a limit
    // under 1 MiB reads "0 MB".
    return "That file is larger than the " + std::to_string(maxUploadBytes / (1024 * 1024)) +
           " MB upload limit.";
}

namespace {
// No request of the studio nests deeper or names more keys in one object;
// the ordered object's insertion is linear, so many keys would cost squares.
constexpr int kDeepestJson = 32;
constexpr std::size_t kMostKeys = 256;

// Thrown from the parser callback to abandon the parse at once; it never leaves jsonBody.
struct TooComplex {};
}  // namespace

Json jsonBody(const httplib::Request& req) {
    // An empty body reads as an empty object, so every field is simply absent rather than a parse
    // error.
    if (req.body.empty()) return Json::object();
    // One counter per currently open object, innermost last; arrays push nothing, so only object
    // keys are counted.
    std::vector<std::size_t> keys;  // per open object
    const Json::parser_callback_t bound = [&](int depth, Json::parse_event_t event, Json&) {
        if (depth > kDeepestJson) throw TooComplex{};
        if (event == Json::parse_event_t::object_start) keys.push_back(0);
        if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        // Counts keys of the innermost object: 256 keys pass, and the 257th raises the count to
        // 257 and throws.
        if (event == Json::parse_event_t::key && !keys.empty() && ++keys.back() > kMostKeys)
            throw TooComplex{};
        // Returning true keeps every value; rejection happens only by throwing.
        return true;
    };
    Json body;
    try {
        // With exceptions off, malformed text gives a discarded value instead of throwing, so only
        // TooComplex escapes the parse.
        body = Json::parse(req.body, bound, false);
    } catch (const TooComplex&) {
        throw HttpError(400, "The request body nests too deeply or has too many keys.");
    }
    if (body.is_discarded()) throw HttpError(400, "The request body is not valid JSON.");
    // Valid JSON that is not an object, such as [1] or 5, is still a 400.
    if (!body.is_object()) throw HttpError(400, "The request body must be a JSON object.");
    return body;
}

std::optional<std::string> optionalString(const Json& body, const std::string& field) {
    auto it = body.find(field);
    // An explicit null is treated the same as a missing field.
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ValidationError(field, "The " + field + " field must be a string.");
    return it->get<std::string>();
}

std::string requiredString(const Json& body, const std::string& field) {
    auto value = optionalString(body, field);
    // A blank-only string counts as missing; a value that passes is returned with its blanks
    // untrimmed.
    if (!value || value->find_first_not_of(" \t\r\n") == std::string::npos)
        throw ValidationError(field, "The " + field + " field is required.");
    return *value;
}

std::optional<std::int64_t> optionalInteger(const Json& body, const std::string& field) {
    auto it = body.find(field);
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    // A float passes only when it is a whole number: 3.0 gives 3, while 3.5 falls through to the
    // error.
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (d == static_cast<double>(static_cast<std::int64_t>(d)))
            return static_cast<std::int64_t>(d);
    }
    throw ValidationError(field, "The " + field + " field must be an integer.");
}

std::optional<std::int64_t> decimalField(const std::string& value, const std::string& field) {
    if (value.empty()) return std::nullopt;
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    // from_chars takes a leading minus but no plus or blanks; trailing text such as "12a", or a
    // value beyond int64, fails.
    if (ec != std::errc() || end != value.data() + value.size())
        throw ValidationError(field, "The " + field + " field must be an integer.");
    return out;
}

// Returns -1 instead of throwing; an empty string also gives -1.
std::int64_t pathId(const std::string& digits) {
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // Digits too long for an id name nothing that exists.
    if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
    return out;
}

std::string utcNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The epoch milliseconds modulo 1000 give the fraction appended after the whole seconds that
    // to_time_t yields.
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    // gmtime_r fills a local tm, so concurrent requests share no static buffer.
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buffer;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // Length runs from the first to the last non-blank inclusive: for "  ab " first is 2 and last
    // is 3, giving "ab".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Json nullable(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

void sendFile(httplib::Response& res, const std::filesystem::path& path,
              const std::string& mimeType, const std::string& missingMessage) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    // A size that could not be read and a stream that did not open both answer 404 with the
    // route's message.
    if (error || !*in) throw HttpError(404, missingMessage);
    // The provider is called with an offset and length; each call seeks there and reads at most 64
    // KiB, and the captured shared_ptr keeps the stream open for as long as the provider lives.
    res.set_content_provider(
        static_cast<size_t>(size), mimeType,
        [in](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            // Nothing read, for instance when the file shrank after sizing, returns false and ends
            // the answer rather than looping.
            if (in->gcount() <= 0) return false;
            sink.write(buffer, static_cast<size_t>(in->gcount()));
            return true;
        });
}

}  // namespace devservice
