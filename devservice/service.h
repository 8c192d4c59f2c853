#pragma once

#include "devservice/context.h"
#include "devservice/whip_ingest.h"

#include <httplib.h>

#include <atomic>
#include <memory>

namespace devservice {

// The whole stand-in: storage opened and seeded on construction, routes on
// 127.0.0.1 once bound.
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
    std::unique_ptr<Database> db_;
    std::unique_ptr<ServiceContext> ctx_;
    std::unique_ptr<WhipIngest> ingest_;
    httplib::Server server_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> runStarted_{false};
    std::atomic<bool> runFinished_{false};
};

}  // namespace devservice
