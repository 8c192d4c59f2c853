/*
 * Gives the test its own HTTP client for the service on loopback. signIn logs in as the demo
 * account once and keeps the bearer token, which api and post reuse; listenState and listenUrl use
 * the public listen path without a token. Each call builds a new client with short timeouts.
 * parsed turns a transport error, a non-2xx status or invalid JSON into nullopt, so callers check
 * one thing.
 */
#include "tests/e2e/service_probe.h"

#include <httplib.h>

namespace e2e {

namespace {
// The probe asks while the network may be cut: it gives up soon.
httplib::Client client(int port) {
    httplib::Client client("127.0.0.1", port);
    // Times in seconds: 2 to connect and 5 to read.
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    return client;
}

std::optional<nlohmann::json> parsed(const httplib::Result& result) {
    // Integer division keeps only the status class: for example 204 gives 2 and passes, while 302
    // gives 3 and fails.
    if (!result || result->status / 100 != 2) return std::nullopt;
    auto body = nlohmann::json::parse(result->body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}
}  // namespace

ServiceProbe::ServiceProbe(int port, std::string email, std::string password)
    : port_(port), email_(std::move(email)), password_(std::move(password)) {}

bool ServiceProbe::signIn() {
    // The token is kept after the first success. A failed login leaves it empty, so the next call
    // tries again.
    if (!token_.empty()) return true;
    auto client = e2e::client(port_);
    const nlohmann::json body{{"email", email_}, {"password", password_}, {"device_name", "e2e probe"}};
    auto answer = parsed(client.Post("/api/v1/auth/login", body.dump(), "application/json"));
    if (!answer || !(*answer)["token"].is_string()) return false;
    token_ = (*answer)["token"].get<std::string>();
    return true;
}

std::optional<nlohmann::json> ServiceProbe::api(const std::string& path) {
    if (!signIn()) return std::nullopt;
    auto client = e2e::client(port_);
    client.set_bearer_token_auth(token_);
    return parsed(client.Get("/api/v1" + path));
}

std::optional<nlohmann::json> ServiceProbe::post(const std::string& path) {
    if (!signIn()) return std::nullopt;
    auto client = e2e::client(port_);
    client.set_bearer_token_auth(token_);
    return parsed(client.Post("/api/v1" + path, "{}", "application/json"));
}

std::optional<nlohmann::json> ServiceProbe::listenState(const std::string& streamUuid) {
    auto client = e2e::client(port_);
    return parsed(client.Get("/listen/" + streamUuid + "/state"));
}

std::string ServiceProbe::firstStreamUuid() {
    auto home = api("/creator/home");
    if (!home) return {};
    const auto& streams = (*home)["streams"];
    // An empty string when the home has no streams or the first one has no string uuid.
    if (!streams.is_array() || streams.empty() || !streams[0]["uuid"].is_string()) return {};
    return streams[0]["uuid"].get<std::string>();
}

std::string ServiceProbe::listenUrl(const std::string& streamUuid) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/listen/" + streamUuid;
}

}  // namespace e2e
