#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

// One part of a multipart/form-data body, in the order sent.
struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // as sent, still percent-encoded
    std::string body;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::vector<FormPart> parts;  // a multipart body, whose `body` stays empty

    std::optional<std::string> header(const std::string& name) const;
};

struct ScriptedResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // Held back this long before answering (ends early when the server stops).
    std::chrono::milliseconds delay{0};
    // Announces the whole body, sends only this many bytes of it, then drops
    // the connection.
    std::optional<std::size_t> cutAfter;
    // With cutAfter: how long to hold the connection before dropping it.
    std::chrono::milliseconds stall{0};
};

// A real HTTP server on 127.0.0.1 that answers what a test scripted and
// records every request. Unscripted requests get 404 with no body.
class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();

    int port() const { return port_; }
    std::string url(const std::string& path = "") const;

    void on(const std::string& method, const std::string& path, ScriptedResponse response);
    std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> last() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::map<std::pair<std::string, std::string>, ScriptedResponse> script_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
