#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace e2e {

// The test's own view of the stand-in service, over plain HTTP: what a
// listener or a second device would see, independent of the studio's client.
class ServiceProbe {
public:
    ServiceProbe(int port, std::string email, std::string password);

    // GET on the API with a token of the probe's own; nullopt on any failure.
    std::optional<nlohmann::json> api(const std::string& path);
    // POST of an empty JSON object, as another device of the same account would.
    std::optional<nlohmann::json> post(const std::string& path);
    // The public listen state of a stream (what the listen page polls).
    std::optional<nlohmann::json> listenState(const std::string& streamUuid);
    // The uuid of the stream the studio picks first (the home's first stream).
    std::string firstStreamUuid();
    std::string listenUrl(const std::string& streamUuid) const;

private:
    bool signIn();

    int port_;
    std::string email_;
    std::string password_;
    std::string token_;
};

}  // namespace e2e
