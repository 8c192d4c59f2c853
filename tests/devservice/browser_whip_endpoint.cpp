/*
 * Runs a WHIP endpoint on loopback whose SDP answers come from a headless browser page. The
 * constructor registers the routes, binds any free port, starts the listener thread and waits
 * until it runs. Only then does it open the browser at the server's own root page. Each POST runs
 * kAnswer in the page with the offer as its argument. A DELETE closes the entry of window.peers at
 * the session's number. Every page script goes through evaluate, whose mutex keeps HTTP worker
 * threads and the test's own queries from sharing the browser pipe at once.
 */
#include "tests/devservice/browser_whip_endpoint.h"

#include <httplib.h>

namespace devservice::testing {

namespace {

// Answers a WHIP offer inside the page: a receiving peer connection per offer.
constexpr const char* kAnswer = R"((async (offer) => {
  const pc = new RTCPeerConnection();
  window.peers = (window.peers || []).concat([pc]);
  await pc.setRemoteDescription({type: 'offer', sdp: offer});
  await pc.setLocalDescription(await pc.createAnswer());
  await new Promise(done => {
    if (pc.iceGatheringState === 'complete') return done();
    pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && done();
    setTimeout(done, 3000);
  });
  return pc.localDescription.sdp;
}))";

// If several inbound-rtp reports exist, the last one visited wins. With no peer yet the result is
// 0.
constexpr const char* kPacketsReceived = R"((async () => {
  let packets = 0;
  const peers = window.peers || [];
  if (!peers.length) return 0;
  (await peers[peers.length - 1].getStats()).forEach(report => {
    if (report.type === 'inbound-rtp') packets = report.packetsReceived;
  });
  return packets;
})())";

constexpr const char* kPeerState =
    "(window.peers || []).length ? window.peers[window.peers.length - 1].connectionState : ''";

}  // namespace

BrowserWhipEndpoint::BrowserWhipEndpoint() : server_(std::make_unique<httplib::Server>()) {
    server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>far end</title>", "text/html");
    });
    server_->Post("/whip", [this](const httplib::Request& request, httplib::Response& response) {
        // Dumping the body through nlohmann::json turns the SDP, with its quotes and line breaks,
        // into a valid JavaScript string literal.
        const auto answer = evaluate(std::string(kAnswer) + "(" + nlohmann::json(request.body).dump() + ")");
        if (!answer.is_string()) {
            response.status = 400;
            return;
        }
        // Only successful answers take a number. The first gets 0, giving Location
        // /whip/sessions/0.
        const int session = posts_++;
        response.status = 201;
        response.set_header("Location", "/whip/sessions/" + std::to_string(session));
        response.set_content(answer.get<std::string>(), "application/sdp");
    });
    server_->Delete(R"(/whip/sessions/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string session = request.matches[1];
        // Numbers never handed out get 404. For example, after three POSTs (0, 1, 2), session 3 is
        // refused.
        if (std::stoi(session) >= posts_) {
            response.status = 404;
            return;
        }
        evaluate("window.peers[" + session + "].close()");
        ++deletes_;
        response.status = 200;
    });
    // Each connection closes after one request.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    browser_ = std::make_unique<HeadlessBrowser>("http://127.0.0.1:" + std::to_string(port_) + "/");
}

BrowserWhipEndpoint::~BrowserWhipEndpoint() {
    server_->stop();
    thread_.join();
}

std::string BrowserWhipEndpoint::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/whip"; }

nlohmann::json BrowserWhipEndpoint::evaluate(const std::string& expression) {
    std::lock_guard lock(mutex_);
    return browser_->evaluate(expression);
}

int BrowserWhipEndpoint::packetsReceived() {
    const auto packets = evaluate(kPacketsReceived);
    return packets.is_number() ? packets.get<int>() : 0;
}

std::string BrowserWhipEndpoint::peerState() {
    const auto state = evaluate(kPeerState);
    return state.is_string() ? state.get<std::string>() : std::string();
}

}  // namespace devservice::testing
