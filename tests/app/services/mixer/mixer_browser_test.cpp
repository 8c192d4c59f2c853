// A browser's WebRTC stack as the far end of a publication: headless
// Chromium answers the WHIP offer, receives the programme and reports back
// as browsers do (every 5 s drawn between 2.5 and 7.5 s).
#include "tests/app/services/mixer/mixer_fixture.h"
#include "tests/devservice/headless_browser.h"

#include <httplib.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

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

constexpr const char* kPacketsReceived = R"((async () => {
  let packets = 0;
  (await window.peers[window.peers.length - 1].getStats()).forEach(report => {
    if (report.type === 'inbound-rtp') packets = report.packetsReceived;
  });
  return packets;
})())";

class BrowserWhipEndpoint {
public:
    BrowserWhipEndpoint() {
        server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>far end</title>", "text/html");
        });
        server_.Post("/whip", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string call = std::string(kAnswer) + "(" + nlohmann::json(request.body).dump() + ")";
            const auto answer = evaluate(call);
            if (!answer.is_string()) {
                response.status = 400;
                return;
            }
            ++posts_;
            response.status = 201;
            response.set_header("Location", "/whip/session");
            response.set_content(answer.get<std::string>(), "application/sdp");
        });
        server_.Delete("/whip/session", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
        browser_ = std::make_unique<devservice::testing::HeadlessBrowser>(url("/"));
    }
    ~BrowserWhipEndpoint() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    nlohmann::json evaluate(const std::string& expression) {
        std::lock_guard lock(mutex_);
        return browser_->evaluate(expression);
    }
    int posts() const { return posts_; }
    int packetsReceived() {
        const auto packets = evaluate(kPacketsReceived);
        return packets.is_number() ? packets.get<int>() : 0;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::unique_ptr<devservice::testing::HeadlessBrowser> browser_;
    std::atomic<int> posts_{0};
};

struct BrowserFarEnd : testsupport::MixerFixture {};

TEST_F(BrowserFarEnd, AMinuteOnAirWithoutAFalseAlarm) {
    BrowserWhipEndpoint endpoint;
    testsupport::await(mixer->goLive(QString::fromStdString(endpoint.url("/whip"))), 30s);
    ASSERT_EQ(mixer->publishState(), "connected");
    int before = endpoint.packetsReceived();
    for (int second = 0; second < 60; second += 5) {
        testsupport::waitUntil([] { return false; }, 5s);
        const int now = endpoint.packetsReceived();
        EXPECT_GT(now, before) << "nothing arrived between " << second << " and " << second + 5 << " s";
        before = now;
    }
    EXPECT_EQ(mixer->publishState(), "connected");
    EXPECT_EQ(publishStates(), (std::vector<std::string>{"idle", "connecting", "connected"}));
    EXPECT_EQ(endpoint.posts(), 1);
}

}  // namespace
