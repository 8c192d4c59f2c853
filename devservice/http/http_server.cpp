/*
 * Serves cpp-httplib's request handling through its own connection model: the accepting thread
 * only registers each socket, a reactor thread reads headers without blocking under epoll and
 * expires slow or idle connections, and a pool of workers runs the full request once a header is
 * complete. A connection lives in connections_ and is owned by exactly one side at a time, marked
 * by busy and by being in or out of epoll; these, the queue and the map are guarded by mutex_.
 * After a request the worker hands the connection back to epoll or closes it. A thread-local
 * pointer lets handlers adjust the current request's body limit or ask for a close.
 */
#include "devservice/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace devservice {

namespace {
using Clock = std::chrono::steady_clock;

// cpp-httplib hands each accepted socket to its task queue; ours takes it over
// on the accepting thread, which returns to accept() at once.
struct InlineQueue : httplib::TaskQueue {
    // The task runs on the accepting thread, which is cheap because process_and_close_socket only
    // registers the socket.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// Returns the offset just past the blank line ending the header, or 0 when none is there yet; 0
// cannot be a real end. For "GET / HTTP/1.1\r\n\r\nX" the CRLF pair starts at 14 and 18 is
// returned, where the body begins. Bare LF endings are accepted too.
std::size_t headerEnd(const std::string& buffer) {
    const auto crlf = buffer.find("\r\n\r\n");
    if (crlf != std::string::npos) return crlf + 4;
    const auto lf = buffer.find("\n\n");
    return lf == std::string::npos ? 0 : lf + 2;
}

// Families other than IPv4 and IPv6 leave ip empty and port untouched.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// A header too large or too slow gets a plain answer before the close.
void refuse(int fd, const char* statusLine) {
    // A single send whose result is ignored; MSG_NOSIGNAL keeps a vanished peer from raising
    // SIGPIPE.
    const std::string answer = std::string("HTTP/1.1 ") + statusLine +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
}
}  // namespace

// Shared between reactor and worker; deadline bounds both an unfinished header and an idle
// keep-alive wait.
struct HttpServer::Connection {
    int fd = -1;
    std::string buffer;  // bytes read but not yet handed to a request
    Clock::time_point deadline;
    bool busy = false;  // a worker owns it; the reactor does not watch it
};

// What cpp-httplib reads a request from: first the bytes the reactor already
// read, then the socket, within the request's body limit and I/O timeout.
class HttpServer::ConnectionStream : public httplib::Stream {
  public:
    // The header length is measured at construction, so the buffer must start with a complete
    // header; the body allowance defaults to 64 KiB past it, and the read deadline is fixed from
    // now no matter how many reads follow.
    ConnectionStream(Connection& connection, std::chrono::milliseconds ioTimeout)
        : connection_(connection),
          ioTimeout_(ioTimeout),
          headerLength_(headerEnd(connection.buffer)),
          allowed_(headerLength_ + kDefaultBody),
          readDeadline_(Clock::now() + kReadLimit) {}

    bool is_readable() const override {
        return offset_ < connection_.buffer.size() || wait(POLLIN);
    }
    bool is_writable() const override { return wait(POLLOUT); }

    // Hands httplib at most allowed_ bytes in total, buffered bytes first; the socket is read only
    // once the buffer is used up, and then the buffer restarts empty. With a 200-byte header the
    // default cap is 65,736 bytes, and the read after that fails and flags the body as over the
    // limit.
    ssize_t read(char* ptr, size_t size) override {
        if (consumed_ >= allowed_) {
            overLimit_ = true;
            spoiled_ = true;
            return -1;
        }
        size = std::min(size, allowed_ - consumed_);
        if (offset_ >= connection_.buffer.size()) {
            connection_.buffer.clear();
            offset_ = 0;
            if (!fill()) {
                spoiled_ = true;
                return -1;
            }
        }
        const size_t n = std::min(size, connection_.buffer.size() - offset_);
        std::memcpy(ptr, connection_.buffer.data() + offset_, n);
        offset_ += n;
        consumed_ += n;
        return static_cast<ssize_t>(n);
    }

    // Sends until done, waiting for writability on EAGAIN; a short write spoils the connection,
    // and -1 is returned only when nothing at all went out.
    ssize_t write(const char* ptr, size_t size) override {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(connection_.fd, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!wait(POLLOUT)) break;
            } else {
                break;
            }
        }
        if (sent < size) spoiled_ = true;
        return sent == 0 && size > 0 ? -1 : static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(connection_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(connection_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, ip, port);
    }
    socket_t socket() const override { return connection_.fd; }

    // Capping at half of size_t's range keeps header length plus body from overflowing.
    void limitBody(size_t bytes) { allowed_ = headerLength_ + std::min(bytes, kMostBody); }
    bool overLimit() const { return overLimit_; }
    // A failed read or write, or a body left unread, leaves the connection
    // in no state for another request.
    bool spoiled() const { return spoiled_; }
    void spoil() { spoiled_ = true; }
    // Keeps what arrived beyond this request for the next one.
    void keepRest() { connection_.buffer.erase(0, offset_); }

  private:
    static constexpr size_t kDefaultBody = 64 * 1024;
    static constexpr size_t kMostBody = std::numeric_limits<size_t>::max() / 2;
    // A body that trickles in holds a worker no longer than this.
    static constexpr auto kReadLimit = std::chrono::seconds(60);

    // Reads are bounded by the I/O timeout and by what is left of the read deadline, writes by the
    // timeout alone; with a 5 s timeout and 2 s left a read polls for 2 s, and with none left it
    // fails without polling.
    bool wait(short events) const {
        auto limit = ioTimeout_;
        if (events == POLLIN)
            limit = std::min(limit, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        readDeadline_ - Clock::now()));
        if (limit.count() <= 0) return false;
        pollfd fd{connection_.fd, events, 0};
        return ::poll(&fd, 1, static_cast<int>(limit.count())) > 0;
    }

    // Appends one recv's worth; zero means the peer closed, and EAGAIN on the non-blocking socket
    // waits for readability before retrying.
    bool fill() {
        char chunk[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(connection_.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                connection_.buffer.append(chunk, static_cast<size_t>(n));
                return true;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno != EAGAIN || !wait(POLLIN)) return false;
        }
    }

    Connection& connection_;
    const std::chrono::milliseconds ioTimeout_;
    const size_t headerLength_;
    size_t allowed_;
    const Clock::time_point readDeadline_;
    size_t offset_ = 0;
    size_t consumed_ = 0;
    bool overLimit_ = false;
    bool spoiled_ = false;
};

// Thread-local, so each worker's static hooks reach only the request on its own thread; null
// between requests, when the hooks do nothing.
thread_local HttpServer::ConnectionStream* HttpServer::current_ = nullptr;

HttpServer::HttpServer(Limits limits) : limits_(limits) {
    new_task_queue = [] { return new InlineQueue; };
    // Remembers the listening socket so bindTo can call listen on it.
    set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listening_ = sock;
    });
    // The eventfd sits in epoll so shutdown can wake epoll_wait before its timeout.
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("cannot create the connection watcher");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    reactor_ = std::thread([this] { reactorLoop(); });
    for (std::size_t i = 0; i < limits_.workers; ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

HttpServer::~HttpServer() {
    // Shutdown joins every thread first, so none still uses the descriptors closed next.
    shutdown();
    ::close(epoll_);
    ::close(wake_);
}

void HttpServer::limitBody(std::size_t bytes) {
    if (current_) current_->limitBody(bytes);
}

bool HttpServer::bodyOverLimit() {
    return current_ && current_->overLimit();
}

// Marking the stream spoiled makes serve close the connection once the answer is sent.
void HttpServer::closeAfterAnswer() {
    if (current_) current_->spoil();
}

std::size_t HttpServer::openConnections() {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

int HttpServer::bindTo(const std::string& host, int port) {
    // Port 0 asks for any free port and returns the one chosen; otherwise the requested port or
    // -1.
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound > 0) ::listen(listening_, 128);
    return bound;
}

void HttpServer::shutdown() {
    // exchange makes a second call, such as the destructor's after an explicit shutdown, return at
    // once.
    if (stopping_.exchange(true)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    // Idle workers wake; one still finding queued connections serves them before it returns.
    queued_.notify_all();
    if (reactor_.joinable()) reactor_.join();
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    std::lock_guard lock(mutex_);
    for (auto& [fd, connection] : connections_) ::close(fd);
    connections_.clear();
}

// Replaces httplib's per-socket serving: the socket is only recorded and watched, or closed at
// once when stopping or when the connection limit is reached.
bool HttpServer::process_and_close_socket(socket_t sock) {
    std::lock_guard lock(mutex_);
    if (stopping_ || connections_.size() >= limits_.connections) {
        ::close(sock);
        return false;
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    auto connection = std::make_shared<Connection>();
    connection->fd = sock;
    connection->deadline = Clock::now() + limits_.headerDeadline;
    connections_.emplace(sock, connection);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = sock;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event);
    return true;
}

void HttpServer::reactorLoop() {
    epoll_event events[64];
    while (!stopping_) {
        // The 250 ms timeout lets the expiry scan and the stopping check run even when no socket
        // is active.
        const int n = ::epoll_wait(epoll_, events, 64, 250);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == wake_) continue;
            std::shared_ptr<Connection> connection;
            {
                std::lock_guard lock(mutex_);
                auto it = connections_.find(events[i].data.fd);
                // A busy connection belongs to a worker; an event queued before its removal from
                // epoll is ignored.
                if (it == connections_.end() || it->second->busy) continue;
                connection = it->second;
            }
            readHeader(connection);
        }
        // Idle keep-alive connections and headers that never finish.
        const auto now = Clock::now();
        // Expired descriptors are gathered under the lock, then each is looked up again, since it
        // may have gone in between.
        std::vector<int> expired;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [fd, connection] : connections_)
                if (!connection->busy && connection->deadline <= now) expired.push_back(fd);
        }
        for (int fd : expired) {
            std::lock_guard lock(mutex_);
            auto it = connections_.find(fd);
            if (it == connections_.end()) continue;
            // Only a half-sent request gets a 408; an idle keep-alive connection with nothing
            // buffered is closed silently.
            if (!it->second->buffer.empty()) refuse(fd, "408 Request Timeout");
            closeConnection(fd);
        }
    }
    // Idle connections go now; those a worker holds close when it is done.
    std::lock_guard lock(mutex_);
    // Busy connections are left to their workers, which close them because stopping_ ends
    // keep-alive.
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->second->busy) {
            ++it;
            continue;
        }
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
        ::close(it->first);
        it = connections_.erase(it);
    }
}

// Drains the socket until a header is complete, the buffer outgrows the header limit, or no more
// data is there; the size check runs only while the header is still incomplete, so a chunk that
// completes it is accepted whatever its length.
void HttpServer::readHeader(const std::shared_ptr<Connection>& connection) {
    char chunk[8 * 1024];
    for (;;) {
        const ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            connection->buffer.append(chunk, static_cast<size_t>(n));
            if (headerEnd(connection->buffer) != 0) break;
            if (connection->buffer.size() > limits_.headerBytes) {
                refuse(connection->fd, "431 Request Header Fields Too Large");
                std::lock_guard lock(mutex_);
                closeConnection(connection->fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The bytes so far stay in the buffer and the connection stays watched; the next event
        // carries on.
        if (n < 0 && errno == EAGAIN) return;  // more later
        std::lock_guard lock(mutex_);
        closeConnection(connection->fd);
        return;
    }
    dispatch(connection);
}

// Removed from epoll before being queued, so the reactor gets no events while a worker reads the
// socket.
void HttpServer::dispatch(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd, nullptr);
    connection->busy = true;
    queue_.push_back(connection);
    queued_.notify_one();
}

void HttpServer::workerLoop() {
    for (;;) {
        std::shared_ptr<Connection> connection;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            connection = std::move(queue_.front());
            queue_.pop_front();
        }
        serve(connection);
    }
}

// Each request gets a fresh stream over the shared buffer; keep-alive needs an answer, no close
// request, no spoiled stream and no shutdown. keepRest drops the consumed bytes, and the loop goes
// on only when a whole next header is already buffered; otherwise the connection goes back to the
// reactor.
void HttpServer::serve(const std::shared_ptr<Connection>& connection) {
    bool keep = true;
    while (keep) {
        ConnectionStream stream(*connection, limits_.ioTimeout);
        current_ = &stream;
        bool closed = false;
        const bool answered = process_request(stream, stopping_, closed, nullptr);
        current_ = nullptr;
        keep = answered && !closed && !stream.spoiled() && !stopping_;
        if (keep) stream.keepRest();
        // A client that sent its next request at once is served at once.
        if (!keep || headerEnd(connection->buffer) == 0) break;
    }
    std::lock_guard lock(mutex_);
    if (keep) {
        rearm(connection);
    } else {
        closeConnection(connection->fd);
    }
}

// Must run with mutex_ held; the fresh deadline lets an idle keep-alive connection expire that
// long after its answer.
void HttpServer::rearm(const std::shared_ptr<Connection>& connection) {
    connection->busy = false;
    connection->deadline = Clock::now() + limits_.headerDeadline;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = connection->fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection->fd, &event);
}

// Callers hold mutex_; erasing drops only the map's pointer, so a worker still holding a copy
// keeps the Connection alive.
void HttpServer::closeConnection(int fd) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    connections_.erase(fd);
}

}  // namespace devservice
