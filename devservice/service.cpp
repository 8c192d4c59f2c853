#include "devservice/service.h"

#include "devservice/http/api.h"
#include "devservice/routes/routes.h"
#include "devservice/store/bible.h"
#include "devservice/store/crypto.h"
#include "devservice/store/media_store.h"
#include "devservice/store/schema.h"
#include "devservice/store/seed.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace devservice {

namespace {
std::string loadOrCreateKey(const std::filesystem::path& path) {
    std::string key;
    if (std::ifstream in(path); in) std::getline(in, key);
    if (key.size() == 64) return key;
    key = randomHex(32);
    {
        std::ofstream out(path, std::ios::trunc);
        out << key << '\n';
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    ::chmod(path.c_str(), 0600);
    return key;
}

// Answers before a body is read: no content codings (their inflated size is
// unknown until read), and no body past the route's limit.
httplib::Server::HandlerResponse admitBody(const std::vector<std::regex>& uploadRoutes,
                                           std::size_t maxUploadBytes, const httplib::Request& req,
                                           httplib::Response& res) {
    const std::string coding = req.get_header_value("Content-Encoding");
    if (!coding.empty() && coding != "identity") {
        HttpServer::closeAfterAnswer();
        sendError(res, 415, "Send the request body without a content encoding.");
        return httplib::Server::HandlerResponse::Handled;
    }
    const bool upload =
        req.method == "POST" &&
        std::any_of(uploadRoutes.begin(), uploadRoutes.end(),
                    [&](const std::regex& route) { return std::regex_match(req.path, route); });
    // Multipart framing adds a little to the largest file an upload route
    // accepts; the routes check the file itself.
    const std::size_t limit = upload ? maxUploadBytes + 256 * 1024 : kJsonBodyLimit;
    HttpServer::limitBody(limit);
    if (req.has_header("Content-Length") &&
        req.get_header_value<std::uint64_t>("Content-Length") > limit) {
        HttpServer::closeAfterAnswer();
        sendError(res, 413, upload ? uploadLimitMessage(maxUploadBytes) : kBodyTooLarge);
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}
}  // namespace

// Two services on one folder would split what is live between them.
FolderLock::FolderLock(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const auto path = dir / "devservice.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        throw std::runtime_error("another stand-in service is already using " + dir.string() +
                                 "; stop it first or give this one another --data folder");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool noted = ::ftruncate(fd_, 0) == 0 && ::write(fd_, pid.data(), pid.size()) > 0;
    (void)noted;  // the pid is only a note for people; the lock holds without it
}

FolderLock::~FolderLock() {
    ::close(fd_);
}

Service::Service(ServiceConfig config) : folderLock_(config.dataDir) {
    initCrypto();
    decoyPasswordHash();  // made now, so no sign-in waits for it
    const auto filesDir = config.dataDir / "files";
    std::filesystem::create_directories(filesDir);
    db_ = std::make_unique<Database>((config.dataDir / "devservice.sqlite3").string());
    createSchema(*db_);
    seedDemo(*db_, config.demoPassword);
    loadBibleIfMissing(*db_, config.bibleProgram);
    const std::string key = loadOrCreateKey(config.dataDir / "server.key");
    relay_ = std::make_unique<ListenRelay>(config.iceAddress, config.maxListeners);
    ingest_ = std::make_unique<WhipIngest>(config.iceAddress, *relay_);
    ctx_ = std::make_unique<ServiceContext>(
        ServiceContext{std::move(config), *db_, filesDir, key, {}, ingest_.get(), relay_.get()});
    // What a crash left half-written or never recorded.
    removeUnrecordedFiles(*ctx_);

    server_.set_payload_max_length(ctx_->config.maxUploadBytes + 256 * 1024);
    // Headers and body go out as separate writes; without this each answer
    // waits out the client's delayed ACK.
    server_.set_tcp_nodelay(true);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return admitBody(uploadRoutes_, ctx_->config.maxUploadBytes, req, res);
    });
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // A chunked body read up to its limit fails as unreadable; it was too large.
            if (HttpServer::bodyOverLimit()) res.status = 413;
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const char* message = res.status == 404   ? "Not found."
                                  : res.status == 413 ? kBodyTooLarge
                                  : res.status == 400 ? "The request could not be read."
                                                      : "The request could not be handled.";
            sendError(res, res.status, message);
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr failure) { answerFailure(res, failure); });

    Api api(server_, *ctx_, uploadRoutes_);
    addAuthRoutes(api);
    addStudioRoutes(api);
    addLibraryRoutes(api);
    addGalleryRoutes(api);
    addScriptureRoutes(api);
    addSongRoutes(api);
    addNdiRoutes(api);
    addPublicRoutes(api);
    addWhipRoutes(api);
    sweeper_ = std::thread([this] { sweepLoop(); });
}

void Service::sweepLoop() {
    std::unique_lock lock(sweepMutex_);
    while (!sweepWake_.wait_for(lock, std::chrono::seconds(1), [&] { return !sweeping_; })) {
        lock.unlock();
        ingest_->sweep();
        relay_->sweep();
        lock.lock();
    }
}

Service::~Service() {
    stop();
    server_.shutdown();
    {
        std::lock_guard lock(sweepMutex_);
        sweeping_ = false;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
}

int Service::bind(int port) {
    const char* host = "127.0.0.1";
    const int bound = server_.bindTo(host, port);
    if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    ctx_->origin = "http://127.0.0.1:" + std::to_string(bound);
    return bound;
}

void Service::run() {
    runStarted_ = true;
    if (!stopRequested_) server_.listen_after_bind();
    // Idle clients are let go at once; requests in progress finish.
    server_.shutdown();
    runFinished_ = true;
}

void Service::stop() {
    stopRequested_ = true;
    if (!runStarted_) return;  // run() sees the request and returns at once
    // The server only takes a stop once its loop is running.
    for (int i = 0; i < 5000 && !server_.is_running() && !runFinished_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
}

}  // namespace devservice
