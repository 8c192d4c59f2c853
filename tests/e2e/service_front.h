#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace e2e {

// The service's API behind a front of the test's own, as a real service sits
// behind its load balancer: every call goes through as it came, except that
// the WHIP address in an answer becomes `whipUrl`. So the studio publishes to
// another far end while it is told nothing a real run is not told: an API
// address, and a WHIP address in the service's answer.
class ServiceFront {
public:
    explicit ServiceFront(std::string whipUrl);
    ~ServiceFront();
    ServiceFront(const ServiceFront&) = delete;
    ServiceFront& operator=(const ServiceFront&) = delete;

    // For VELTRANE_API_BASE_URL, known before the service is.
    QString apiBaseUrl() const;
    // The service behind the front; calls before it is known are answered 503.
    void setService(int port) { servicePort_ = port; }
    // WHIP addresses handed out in place of the service's.
    int whipAddressesReplaced() const { return replaced_; }

private:
    std::string whipUrl_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> servicePort_{0};
    std::atomic<int> replaced_{0};
};

}  // namespace e2e
