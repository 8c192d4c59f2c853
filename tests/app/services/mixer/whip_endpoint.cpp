/*
 * Runs a WHIP server for tests on a loopback port in a background thread. Each POST to /whip/live
 * is logged, then answered by a fresh LoopbackAnswerer, refused, or made unreachable, depending on
 * the mode. DELETEs of session paths are only logged. One mutex guards the mode, the logs and the
 * kept answerers, and the accessors read the answerers by zero-based index.
 */
#include "tests/app/services/mixer/whip_endpoint.h"

#include <httplib.h>

namespace testsupport {

namespace {

// The answer with its candidates replaced by one on a loopback port where
// nobody listens: ICE checks go out and nothing ever comes back.
std::string unreachable(const std::string& answer) {
    // Walks the SDP one line at a time, keeping each line's own newline, and drops every candidate
    // line.
    std::string kept;
    std::size_t at = 0;
    while (at < answer.size()) {
        const std::size_t end = answer.find('\n', at);
        const std::string line = answer.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        if (line.rfind("a=candidate:", 0) != 0) kept += line;
        // This is a starts-with test. The new candidate follows its m= line, so each media section
        // is left with that one candidate only.
        if (line.rfind("m=", 0) == 0) kept += "a=candidate:1 1 UDP 2015363327 127.0.0.1 9 typ host\r\n";
        // A last line without a newline ends the loop.
        at = end == std::string::npos ? answer.size() : end + 1;
    }
    return kept;
}

}  // namespace

// Routes are registered before binding. The POST handler holds the lock only around shared state,
// so building an answer does not block the accessors.
WhipEndpoint::WhipEndpoint() : server_(std::make_unique<httplib::Server>()) {
    server_->Post("/whip/live", [this](const httplib::Request& request, httplib::Response& response) {
        Mode mode;
        {
            std::lock_guard lock(mutex_);
            // Every POST is recorded first, refused ones included, with its headers, body and
            // arrival time.
            posts_.push_back({request.get_header_value("Content-Type"), request.get_header_value("Accept"),
                              request.get_header_value("Authorization"), request.body,
                              std::chrono::steady_clock::now()});
            // The mode is read once under the lock, so a setMode during the handler cannot change
            // its course.
            mode = mode_;
            if (mode == Mode::Refuse) {
                response.status = refusal_;
                if (!refusalBody_.empty()) response.set_content(refusalBody_, "application/json");
                // A refused offer never creates an answerer, so it uses up no session number.
                return;
            }
        }
        // Each offer gets its own answerer; if no answer comes, the reply is 400 and the answerer
        // is destroyed with this scope.
        auto answerer = std::make_unique<LoopbackAnswerer>();
        auto answer = answerer->answer(request.body);
        if (answer && mode == Mode::Unreachable) *answer = unreachable(*answer);
        if (!answer) {
            response.status = 400;
            return;
        }
        response.status = 201;
        // The far end goes with this handler: nobody answers the checks it
        // would otherwise send, which would let ICE find it after all.
        if (mode == Mode::Unreachable) {
            response.set_content(*answer, "application/sdp");
            return;
        }
        // Only Answer and AnswerWithoutLocation keep their answerer. The count after the push
        // numbers the session, so the first kept one is located at /whip/sessions/1.
        std::size_t session;
        {
            std::lock_guard lock(mutex_);
            answerers_.push_back(std::move(answerer));
            session = answerers_.size();
        }
        // AnswerWithoutLocation gets the same answer and a stored answerer, but no Location
        // header.
        if (mode == Mode::Answer) response.set_header("Location", "/whip/sessions/" + std::to_string(session));
        response.set_content(*answer, "application/sdp");
    });
    // Any numeric session path gets 200 and is only logged; no answerer is removed.
    server_->Delete(R"(/whip/sessions/\d+)", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        deletes_.push_back(request.path);
        response.status = 200;
    });
    // One request per connection, so stopping never waits out a keep-alive.
    server_->set_keep_alive_max_count(1);
    // Binding first fixes the port that url() reports before the server thread starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls for up to about five seconds for the listener to come up; the constructor returns
    // either way.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

WhipEndpoint::~WhipEndpoint() {
    // stop() makes listen_after_bind return, so the join does not hang.
    server_->stop();
    thread_.join();
}

std::string WhipEndpoint::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void WhipEndpoint::setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void WhipEndpoint::refuseWith(int status, std::string body) {
    std::lock_guard lock(mutex_);
    mode_ = Mode::Refuse;
    refusal_ = status;
    refusalBody_ = std::move(body);
}

std::vector<WhipEndpoint::Post> WhipEndpoint::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::vector<std::string> WhipEndpoint::deletes() const {
    std::lock_guard lock(mutex_);
    return deletes_;
}

std::size_t WhipEndpoint::sessions() const {
    std::lock_guard lock(mutex_);
    return answerers_.size();
}

// session is a zero-based index. An index out of range or a dropped slot gives an empty list, just
// as reports and packets give zero.
std::vector<ReceivedAudio> WhipEndpoint::audio(std::size_t session) const {
    std::lock_guard lock(mutex_);
    return session < answerers_.size() && answerers_[session] ? answerers_[session]->audio()
                                                             : std::vector<ReceivedAudio>{};
}

void WhipEndpoint::dropSessions() {
    std::lock_guard lock(mutex_);
    // Slots are emptied rather than erased, so sessions() still counts them and later numbering
    // stays the same.
    for (auto& answerer : answerers_) answerer.reset();
}

int WhipEndpoint::reports(std::size_t session) const {
    std::lock_guard lock(mutex_);
    return session < answerers_.size() && answerers_[session] ? answerers_[session]->reports() : 0;
}

int WhipEndpoint::packets(std::size_t session) const {
    std::lock_guard lock(mutex_);
    return session < answerers_.size() && answerers_[session] ? answerers_[session]->packets() : 0;
}

}  // namespace testsupport
