#pragma once

#include "tests/plugins/loopback_answerer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

// A WHIP endpoint on 127.0.0.1: each POST gets a real answer from a fresh
// loopback answerer (or a scripted refusal); every request is recorded.
class WhipEndpoint {
public:
    // Unreachable: a real answer whose only candidate is a closed loopback
    // port, from a far end that is gone once it has answered. Refuse: the
    // status and body given to refuseWith.
    enum class Mode { Answer, AnswerWithoutLocation, Refuse, Unreachable };

    WhipEndpoint();
    ~WhipEndpoint();

    std::string url(const std::string& path = "/whip/live") const;
    void setMode(Mode mode);
    // Every offer from now on is refused with `status` and a JSON `body`.
    void refuseWith(int status, std::string body = {});

    struct Post {
        std::string contentType;
        std::string accept;
        std::string authorization;
        std::string body;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Post> posts() const;
    std::vector<std::string> deletes() const;  // paths
    // Packets received by the answerer of the n-th accepted session, and
    // the reports it sent back.
    int packets(std::size_t session) const;
    int reports(std::size_t session) const;
    // What the n-th session's answerer decoded so far.
    std::vector<ReceivedAudio> audio(std::size_t session) const;
    std::size_t sessions() const;
    // Every session's far end goes away at once, as when the server stops.
    void dropSessions();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Answer;
    int refusal_ = 0;
    std::string refusalBody_;
    std::vector<Post> posts_;
    std::vector<std::string> deletes_;
    std::vector<std::unique_ptr<LoopbackAnswerer>> answerers_;
};

}  // namespace testsupport
