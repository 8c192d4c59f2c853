#include "devservice/service.h"

#include "devservice/api.h"
#include "devservice/bible.h"
#include "devservice/crypto.h"
#include "devservice/routes.h"
#include "devservice/schema.h"
#include "devservice/seed.h"

#include <sys/stat.h>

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
}  // namespace

Service::Service(ServiceConfig config) {
    initCrypto();
    std::filesystem::create_directories(config.dataDir);
    const auto filesDir = config.dataDir / "files";
    std::filesystem::create_directories(filesDir);
    db_ = std::make_unique<Database>((config.dataDir / "devservice.sqlite3").string());
    createSchema(*db_);
    seedDemo(*db_, config.demoPassword);
    loadBibleIfMissing(*db_, config.bibleProgram);
    const std::string key = loadOrCreateKey(config.dataDir / "server.key");
    ingest_ = std::make_unique<WhipIngest>(config.iceAddress);
    ctx_ = std::make_unique<ServiceContext>(
        ServiceContext{std::move(config), *db_, filesDir, key, {}, ingest_.get()});

    // Multipart framing adds a little to the largest file a route accepts;
    // the routes enforce the file limit themselves.
    server_.set_payload_max_length(ctx_->config.maxUploadBytes + 256 * 1024);
    // Headers and body go out as separate writes; without this each answer
    // waits out the client's delayed ACK.
    server_.set_tcp_nodelay(true);
    // Every open listen page keeps a polling connection (and its worker) alive.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const char* message = res.status == 404   ? "Not found."
                                  : res.status == 413 ? "That upload is too large."
                                  : res.status == 400 ? "The request could not be read."
                                                      : "The request could not be handled.";
            sendError(res, res.status, message);
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr failure) { answerFailure(res, failure); });

    Api api(server_, *ctx_);
    addAuthRoutes(api);
    addStudioRoutes(api);
    addLibraryRoutes(api);
    addGalleryRoutes(api);
    addScriptureRoutes(api);
    addSongRoutes(api);
    addNdiRoutes(api);
    addPublicRoutes(api);
    addWhipRoutes(api);
}

Service::~Service() {
    stop();
}

int Service::bind(int port) {
    const char* host = "127.0.0.1";
    int bound =
        port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    ctx_->origin = "http://127.0.0.1:" + std::to_string(bound);
    return bound;
}

void Service::run() {
    runStarted_ = true;
    if (!stopRequested_) server_.listen_after_bind();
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
