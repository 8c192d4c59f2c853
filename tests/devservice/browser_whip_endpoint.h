#pragma once

#include "tests/devservice/headless_browser.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace devservice::testing {

// A browser's WebRTC stack as the far end of a publication: a WHIP endpoint
// on 127.0.0.1 whose answers come from a receiving RTCPeerConnection in a
// headless Chromium page, which then reports back as browsers do (every 5 s
// drawn between 2.5 and 7.5 s). A DELETE of a session closes its peer.
class BrowserWhipEndpoint {
public:
    BrowserWhipEndpoint();
    ~BrowserWhipEndpoint();

    bool started() const { return browser_ && browser_->started(); }
    // Where publishers POST their offers.
    std::string url() const;
    int posts() const { return posts_; }
    int deletes() const { return deletes_; }
    // inbound-rtp packetsReceived of the latest session's peer (0 before one).
    int packetsReceived();
    // The latest session's peer's connectionState ("" before one).
    std::string peerState();

private:
    nlohmann::json evaluate(const std::string& expression);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;  // the browser's pipe is one conversation at a time
    std::unique_ptr<HeadlessBrowser> browser_;
    std::atomic<int> posts_{0};
    std::atomic<int> deletes_{0};
};

}  // namespace devservice::testing
