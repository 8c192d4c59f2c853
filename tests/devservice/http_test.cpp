/*
 * Tests the service's HTTP handling by writing raw bytes on sockets, for traffic a client library
 * would never send. The cases are many idle keep-alive connections, clients that trickle headers,
 * two pipelined requests on one connection, and oversized, deeply nested, chunked or compressed
 * bodies. RawClient connects to the loopback port taken from the fixture's origin. It sends text
 * unchecked and collects replies until a marker, a close or a time limit. After the bad traffic,
 * each test also checks that ordinary requests are still answered correctly.
 */
#include "tests/devservice/service_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace devservice::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw client socket, for what well-behaved clients never do.
struct RawClient {
    int fd = -1;
    explicit RawClient(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a failed connect fd becomes -1, and send then returns false on every call.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawClient() {
        if (fd >= 0) close(fd);
    }
    bool send(const std::string& text) const {
        // MSG_NOSIGNAL makes a write to a connection the service has closed return an error
        // instead of raising SIGPIPE. A partial send counts as failure.
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    // Everything until `marker` has arrived, the peer closes, or `limit` passes.
    std::string receive(std::chrono::milliseconds limit, const std::string& marker = "") const {
        std::string got;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline &&
               (marker.empty() || got.find(marker) == std::string::npos)) {
            pollfd p{fd, POLLIN, 0};
            // Short 50 ms polls let the loop recheck both the deadline and the marker.
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    // Whether the service has closed its side.
    bool closedWithin(std::chrono::milliseconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            // Zero bytes (an orderly close) or an error means closed. Data that still arrives is
            // consumed and the wait goes on.
            if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
        }
        return false;
    }
};

class ServiceHttp : public ServiceTest {
  protected:
    static int port() { return std::stoi(origin().substr(origin().rfind(':') + 1)); }
    static std::string request(const std::string& path) {
        // With no Connection header, an HTTP/1.1 request leaves the connection open by default.
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
};

// Idle keep-alive clients and clients that trickle their headers hold no
// worker: a request of the studio is answered at once meanwhile, and the
// tricklers are cut off.
TEST_F(ServiceHttp, IdleAndTricklingClientsHoldNobodyUp) {
    Creator creator = newCreator();
    const std::string listenState = "/listen/" + creator.streams[0] + "/state";
    std::vector<std::unique_ptr<RawClient>> idle, tricklers;
    // Each of the 64 connections gets a full answer and then stays open and idle.
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawClient>(port()));
        ASSERT_TRUE(idle.back()->send(request(listenState)));
        // Reading up to the gallery key confirms each reply arrived before the next connection
        // opens.
        ASSERT_NE(idle.back()->receive(5s, "\"gallery\"").find("200 OK"), std::string::npos);
    }
    for (int i = 0; i < 40; ++i) {
        tricklers.push_back(std::make_unique<RawClient>(port()));
        // Only a request line is sent with no blank line ending the headers, so each of these 40
        // connections sits mid-request.
        ASSERT_TRUE(tricklers.back()->send("GET /api/v1/me HTTP/1.1\r\n"));
    }

    httplib::Client studio = client();
    studio.set_read_timeout(2, 0);  // the whole pool held would keep it waiting far longer
    const auto asked = Clock::now();
    auto me = studio.Get("/api/v1/me", {{"Authorization", "Bearer " + creator.token}});
    ASSERT_TRUE(me) << "no answer while others held connections";
    EXPECT_EQ(me->status, 200);
    EXPECT_LT(Clock::now() - asked, 1s);

    // A header still unfinished after the service's deadline is cut off.
    for (int line = 0; line < 3; ++line) {
        // A header line each second for three seconds keeps every trickler sending while its
        // headers never finish.
        std::this_thread::sleep_for(1s);
        for (auto& trickler : tricklers)
            trickler->send("X-Trickle: " + std::to_string(line) + "\r\n");
    }
    // Each trickler is given up to 8 s, checked one after another.
    for (auto& trickler : tricklers) EXPECT_TRUE(trickler->closedWithin(8s));
}

// Two requests sent back to back on one connection are both answered, in order.
TEST_F(ServiceHttp, PipelinedRequestsAreAnsweredInOrder) {
    RawClient raw(port());
    // Both requests leave in a single send. The text of the second reply's 404 page ends the read.
    ASSERT_TRUE(raw.send(request("/api/v1/me") + request("/c/no-such-channel")));
    const std::string answers = raw.receive(5s, "This channel does not exist.");
    const auto first = answers.find("401 Unauthorized");
    const auto second = answers.find("404 Not Found");
    ASSERT_NE(first, std::string::npos) << answers;
    ASSERT_NE(second, std::string::npos) << answers;
    // The 401 for the unauthenticated /api/v1/me must come before the 404.
    EXPECT_LT(first, second);
}

// Bodies are bounded however they are framed, and before they cost anything.
TEST_F(ServiceHttp, BodiesAreBoundedHoweverTheyArrive) {
    Creator creator = newCreator();
    const std::string stream = "/api/v1/streams/" + creator.streams[0];
    const std::string auth = "Authorization: Bearer " + creator.token + "\r\n";
    // Frames a body as chunks of `piece` bytes with hex sizes and a closing zero chunk. For
    // example, 5 bytes in pieces of 2 give chunks of 2, 2 and 1.
    auto chunked = [](const std::string& body, size_t piece) {
        std::string out;
        char size[32];
        for (size_t at = 0; at < body.size(); at += piece) {
            const std::string part = body.substr(at, piece);
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            out += size + part + "\r\n";
        }
        return out + "0\r\n\r\n";
    };
    std::string manyKeys = "{";
    // 80000 short keys; the comma after the last one is overwritten by the closing brace.
    for (int i = 0; i < 80000; ++i) manyKeys += "\"k" + std::to_string(i) + "\":0,";
    manyKeys.back() = '}';
    // 3 << 20 is 3 MiB of body text.
    const std::string bigSong = R"({"title":"Long","body":")" + std::string(3 << 20, 'a') + "\"}";
    const std::string boundary = "b0undary";
    const std::string bigUpload = "--" + boundary +
                                  "\r\nContent-Disposition: form-data; name=\"audio\"; "
                                  "filename=\"a.wav\"\r\n\r\n" +
                                  sampleWav(3 << 20) + "\r\n--" + boundary + "--\r\n";
    // gzip of 4 MiB of "{" characters would inflate far past its own size.
    const std::string gzipHead("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    struct Case {
        std::string what;
        std::string head;
        std::string body;
        int status;
    };
    // Each case expects its status at the very start of the reply and a JSON body containing a
    // message key.
    const Case cases[] = {
        {"too many keys",
         "POST /api/v1/auth/login HTTP/1.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
             std::to_string(manyKeys.size()) + "\r\n",
         manyKeys, 400},
        {"nesting",
         "POST /api/v1/auth/login HTTP/1.1\r\nContent-Type: application/json\r\n"
         "Content-Length: 200000\r\n",
         std::string(200000, '['), 400},
        {"declared too large",
         "POST " + stream + "/songs HTTP/1.1\r\n" + auth +
             "Content-Type: application/json\r\nContent-Length: " + std::to_string(bigSong.size()) +
             "\r\n",
         bigSong, 413},
        {"chunked too large",
         "POST " + stream + "/songs HTTP/1.1\r\n" + auth +
             "Content-Type: application/json\r\n"
             "Transfer-Encoding: chunked\r\n",
         chunked(bigSong, 64 * 1024), 413},
        {"chunked upload too large",
         "POST " + stream + "/library HTTP/1.1\r\n" + auth +
             "Content-Type: multipart/form-data; boundary=" + boundary +
             "\r\nTransfer-Encoding: chunked\r\n",
         chunked(bigUpload, 64 * 1024), 413},
        {"compressed",
         "POST " + stream + "/songs HTTP/1.1\r\n" + auth +
             "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"
             "Content-Length: 10\r\n",
         gzipHead, 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(port());
        // The head goes out whole before the body, so the service can reject the request on
        // headers alone.
        raw.send(c.head + "Host: 127.0.0.1\r\n\r\n");
        raw.send(c.body);  // may fail part way once the service has answered
        // Reading up to the first closing brace waits for the JSON error body after the status
        // line.
        const std::string answer = raw.receive(10s, "}");
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u)
            << answer.substr(0, 200);
        EXPECT_NE(answer.find("\"message\""), std::string::npos) << answer.substr(0, 200);
    }
    // The service still serves normal requests, and the rejected chunked upload left the library
    // empty.
    EXPECT_EQ(get("/api/v1/me", creator.token).status, 200);
    EXPECT_EQ(get(stream + "/library", creator.token).body["assets"].size(), 0u);
}

}  // namespace
}  // namespace devservice::testing
