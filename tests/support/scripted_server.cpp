#include "tests/support/scripted_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace testsupport {

// The asked name is lower-cased the same way the handler lower-cased the stored names, so
// header("Content-Type") finds "content-type". When a header was sent more than once, only one of
// its values comes back.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    auto it = headers.find(lower);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

ScriptedServer::ScriptedServer() : server_(std::make_unique<httplib::Server>()) {
    // One handler for every method. The body and form parts arrive already read: the plain
    // handlers pass req.body, and POST passes what it read itself.
    auto handle = [this](const httplib::Request& req, httplib::Response& res, std::string body,
                         std::vector<FormPart> parts) {
        RecordedRequest rec{req.method, req.path, {}, std::move(body), {}, std::move(parts)};
        // The query comes from the raw target rather than from parsed parameters, so it keeps its
        // percent-encoding. A target without '?' leaves it empty.
        if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            rec.headers.emplace(lower, value);
        }
        std::optional<ScriptedResponse> scripted;
        {
            // The request is stored before any delay starts, so a test can see a request the
            // server is still holding.
            std::unique_lock lock(mutex_);
            requests_.push_back(rec);
            // The response is copied under the lock, so on() calls made during the delay do not
            // change this answer.
            if (auto it = script_.find({req.method, req.path}); it != script_.end()) scripted = it->second;
            // wait_for releases the mutex while it sleeps. It returns after the delay, or as soon
            // as the destructor sets stopped_, so a long delay never holds up shutdown.
            if (scripted && scripted->delay.count() > 0)
                stopping_.wait_for(lock, scripted->delay, [this] { return stopped_; });
        }
        if (!scripted) {
            res.status = 404;
            return;
        }
        res.status = scripted->status;
        for (const auto& [name, value] : scripted->headers) res.set_header(name, value);
        // Content-Length announces the full body, but the provider writes only the first cut
        // bytes. On the next call (offset >= cut) it waits out the stall and returns false, and
        // httplib gives up on the response. For example, with a 100-byte body and cutAfter 40, the
        // client is told 100 bytes, receives 40, and then loses the connection.
        if (scripted->cutAfter) {
            // The provider runs after this handler returns, when `scripted` is gone, so the body
            // is kept alive by a shared_ptr the lambda owns.
            auto body = std::make_shared<std::string>(scripted->body);
            std::size_t cut = *scripted->cutAfter;
            auto stall = scripted->stall;
            res.set_content_provider(body->size(), scripted->contentType,
                                     [this, body, cut, stall](std::size_t offset, std::size_t,
                                                              httplib::DataSink& sink) {
                                         if (offset < cut) {
                                             sink.write(body->data() + offset, cut - offset);
                                             return true;
                                         }
                                         std::unique_lock lock(mutex_);
                                         stopping_.wait_for(lock, stall, [this] { return stopped_; });
                                         return false;  // drop the connection
                                     });
        } else if (!scripted->body.empty() || !scripted->contentType.empty()) {
            res.set_content(scripted->body, scripted->contentType.c_str());
        }
    };
    auto handler = [handle](const httplib::Request& req, httplib::Response& res) {
        handle(req, res, req.body, {});
    };
    // Reading the body ourselves keeps a form's parts in the order they came.
    auto reading = [handle](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
        std::string body;
        std::vector<FormPart> parts;
        // The first callback runs once per part header and opens a new part. The second appends
        // data chunks to the part opened last. `body` stays empty for multipart requests.
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t size) {
                    parts.back().content.append(data, size);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            });
        }
        handle(req, res, std::move(body), std::move(parts));
    };
    // The pattern ".*" matches any path. Only POST uses the reading handler, so only POST bodies
    // are split into form parts.
    server_->Get(".*", handler);
    server_->Post(".*", reading);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    server_->set_tcp_nodelay(true);
    // A short keep-alive, so stopping never waits long on an idle connection.
    server_->set_keep_alive_timeout(1);
    // Binding before listening makes the chosen free port known when the constructor returns. The
    // thread then serves on that socket.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits at most about 5 s (5000 × 1 ms) for the server to run, so a test's first request does
    // not race the start. After that it goes on either way.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped_ is set under the mutex before the notify, so a handler about to wait cannot miss it.
// Waking delays and stalls first lets stop() and join() finish without sitting out scripted times.
ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    thread_.join();
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ScriptedServer::on(const std::string& method, const std::string& path, ScriptedResponse response) {
    std::lock_guard lock(mutex_);
    script_[{method, path}] = std::move(response);
}

// Returns a copy taken under the lock, so a test can read it while requests keep arriving.
std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::optional<RecordedRequest> ScriptedServer::last() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
}

}  // namespace testsupport
