#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace devservice {

// cpp-httplib's routing and parsing with a connection model of our own: one
// thread waits on every connection until a request's header has arrived
// whole, and only then hands it to a small pool of workers. An idle
// keep-alive client or one that trickles its header costs no worker, and a
// header that is not complete in time is cut off.
class HttpServer : public httplib::Server {
  public:
    struct Limits {
        std::chrono::milliseconds headerDeadline{5000};  // also the keep-alive idle time
        std::size_t headerBytes = 16 * 1024;
        std::size_t workers = 16;
        std::size_t connections = 512;
        std::chrono::milliseconds ioTimeout{5000};  // one read or write of a body
    };
    explicit HttpServer(Limits limits);
    ~HttpServer() override;

    // Called by the routes' pre-routing check for the request on this thread:
    // reading more body than `bytes` fails, and the answer becomes 413.
    static void limitBody(std::size_t bytes);
    // Whether this thread's request was cut off at its body limit.
    static bool bodyOverLimit();
    // The connection closes after this thread's answer (its body was not read).
    static void closeAfterAnswer();

    // Closes idle connections at once and lets requests in progress finish.
    // The listening socket is closed by stop().
    void shutdown();

    std::size_t openConnections();

    // Binds to host:port (0: any free port) and returns the port, or -1. A
    // burst of clients then waits for accept() instead of overflowing the
    // library's backlog of five.
    int bindTo(const std::string& host, int port);

  private:
    struct Connection;
    class ConnectionStream;

    bool process_and_close_socket(socket_t sock) override;
    void reactorLoop();
    void workerLoop();
    void readHeader(const std::shared_ptr<Connection>& connection);
    void dispatch(const std::shared_ptr<Connection>& connection);
    void serve(const std::shared_ptr<Connection>& connection);
    void closeConnection(int fd);
    void rearm(const std::shared_ptr<Connection>& connection);

    static thread_local ConnectionStream* current_;  // the request this thread serves

    const Limits limits_;
    socket_t listening_ = INVALID_SOCKET;
    int epoll_ = -1;
    int wake_ = -1;  // eventfd that ends the reactor's wait
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;  // connections_ and queue_
    std::unordered_map<int, std::shared_ptr<Connection>> connections_;
    std::deque<std::shared_ptr<Connection>> queue_;
    std::condition_variable queued_;

    std::thread reactor_;
    std::vector<std::thread> workers_;
};

}  // namespace devservice
