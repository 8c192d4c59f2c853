/*
 * Runs a loopback HTTP server that forwards each /api/ call to the service port set later, copying
 * method, target, body and headers except those that belong to one connection. In JSON answers,
 * every non-empty whip_url is swapped for the configured address and counted; any other answer
 * passes through byte for byte. The constructor binds a free port, starts listening on its own
 * thread and blocks until the server runs; the destructor stops it and joins. Requests run on that
 * thread, so the service port and the replacement count are atomics read and written across
 * threads.
 */
#include "tests/e2e/service_front.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <strings.h>

#include <array>
#include <chrono>

namespace e2e {

namespace {

// What belongs to one hop, or is recomputed by the next, is not passed on.
bool hopByHop(const std::string& header) {
    // Compared case-insensitively. Length and encoding headers are dropped because the body is set
    // again on the way out. Accept-Encoding is not passed on, so the service is not asked to
    // compress an answer that may have to be parsed. REMOTE_ADDR and REMOTE_PORT are entries
    // httplib adds to incoming requests.
    static const std::array<const char*, 9> kNames = {
        "Host",    "Content-Length",   "Connection",       "Keep-Alive",  "Transfer-Encoding",
        "Accept-Encoding", "Content-Encoding", "REMOTE_ADDR", "REMOTE_PORT"};
    for (const char* name : kNames)
        if (strcasecmp(header.c_str(), name) == 0) return true;
    return false;
}

// Replaces every non-empty "whip_url" in a JSON answer; the count of them.
int replaceWhipUrls(nlohmann::json& value, const std::string& whipUrl) {
    // Walks objects and arrays depth first. For example, {"a":[{"whip_url":"x"},{"whip_url":""}]}
    // returns 1 and leaves the empty one as it was.
    int replaced = 0;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "whip_url" && it->is_string() && !it->get<std::string>().empty()) {
                *it = whipUrl;
                ++replaced;
            } else {
                replaced += replaceWhipUrls(*it, whipUrl);
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) replaced += replaceWhipUrls(item, whipUrl);
    }
    return replaced;
}

}  // namespace

ServiceFront::ServiceFront(std::string whipUrl)
    : whipUrl_(std::move(whipUrl)), server_(std::make_unique<httplib::Server>()) {
    const auto pass = [this](const httplib::Request& request, httplib::Response& response) {
        // Read once per request, so a setService call made meanwhile does not split one call
        // across two ports.
        const int service = servicePort_;
        if (service == 0) {
            response.status = 503;
            return;
        }
        httplib::Request call;
        call.method = request.method;
        // The target keeps the query string, which the bare path would lose.
        call.path = request.target;
        call.body = request.body;
        for (const auto& [name, value] : request.headers)
            if (!hopByHop(name)) call.headers.emplace(name, value);
        // A fresh client for each call, with a 60 s read timeout for slow answers.
        httplib::Client client("127.0.0.1", service);
        client.set_read_timeout(std::chrono::seconds(60));
        const auto answer = client.send(call);
        if (!answer) {
            // The service could not be reached or did not answer in time: this is a gateway error,
            // not the service's own status.
            response.status = 502;
            return;
        }
        response.status = answer->status;
        for (const auto& [name, value] : answer->headers)
            if (!hopByHop(name) && strcasecmp(name.c_str(), "Content-Type") != 0)
                response.headers.emplace(name, value);
        const std::string type = answer->get_header_value("Content-Type");
        // Parsing without exceptions: an invalid body comes back discarded instead of throwing on
        // the server thread.
        auto json = nlohmann::json::parse(answer->body, nullptr, false);
        if (type.starts_with("application/json") && !json.is_discarded()) {
            // The answer is serialized again only when something was replaced; otherwise the
            // service's body goes out unchanged.
            if (const int replaced = replaceWhipUrls(json, whipUrl_)) {
                replaced_ += replaced;
                response.set_content(json.dump(), type);
                return;
            }
        }
        response.set_content(answer->body, type);
    };
    // One regex route for all five methods, so any path under /api/ is forwarded.
    const char* api = R"(/api/.*)";
    server_->Get(api, pass);
    server_->Post(api, pass);
    server_->Put(api, pass);
    server_->Patch(api, pass);
    server_->Delete(api, pass);
    // The port is bound before the thread starts, so port_ is known by the time apiBaseUrl is
    // called.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServiceFront::~ServiceFront() {
    server_->stop();
    thread_.join();
}

QString ServiceFront::apiBaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port_); }

}  // namespace e2e
