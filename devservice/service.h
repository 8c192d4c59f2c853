#pragma once

#include "devservice/http/http_server.h"
#include "devservice/media/listen_relay.h"
#include "devservice/media/whip_ingest.h"
#include "devservice/store/context.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <regex>
#include <vector>

namespace devservice {

// Keeps a data folder to this process while it lives; a second service on
// the same folder fails to start with a sentence saying so.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& dir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

// The whole stand-in: storage opened and seeded on construction, routes on
// 127.0.0.1 once bound. One service at a time owns a data folder.
class Service {
  public:
    explicit Service(ServiceConfig config);
    ~Service();

    // Binds 127.0.0.1; port 0 picks a free one. Returns the port bound.
    int bind(int port);
    // Serves until stop(); call after bind().
    void run();
    // Safe from any thread, also before run() has started listening.
    void stop();

    ServiceContext& context() { return *ctx_; }

  private:
    FolderLock folderLock_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<ServiceContext> ctx_;
    std::unique_ptr<ListenRelay> relay_;
    std::unique_ptr<WhipIngest> ingest_;
    std::vector<std::regex> uploadRoutes_;
    HttpServer server_{HttpServer::Limits{}};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> runStarted_{false};
    std::atomic<bool> runFinished_{false};

    // Lets go of publishers and listeners that left without a word.
    void sweepLoop();
    std::mutex sweepMutex_;
    std::condition_variable sweepWake_;
    bool sweeping_ = true;
    std::thread sweeper_;
};

}  // namespace devservice
