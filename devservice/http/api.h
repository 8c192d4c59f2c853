#pragma once

#include "devservice/http/http_support.h"
#include "devservice/store/context.h"
#include "devservice/store/records.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace devservice {

// One request on its way through a route.
struct Call {
    const httplib::Request& req;
    httplib::Response& res;
    ServiceContext& ctx;
    std::int64_t userId = 0;
    std::int64_t organizationId = 0;
    std::string token;

    // The stream named by the route's first capture, checked to belong to the
    // caller's organisation; others read as missing, not as forbidden.
    StreamRow stream() const;
    std::string match(size_t i) const;
};

// Registers routes with the error handling and token check every route needs.
class Api {
  public:
    using Handler = std::function<void(Call&)>;
    // Routes registered as uploads are added to `uploadRoutes`: only they
    // take bodies past the small limit of JSON and SDP.
    Api(httplib::Server& server, ServiceContext& ctx, std::vector<std::regex>& uploadRoutes)
        : server_(server), ctx_(ctx), uploadRoutes_(uploadRoutes) {}

    // Routes under /api/v1 that need a signed-in creator.
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void del(const std::string& pattern, Handler handler);
    // A POST that takes a multipart upload up to the service's file limit.
    void upload(const std::string& pattern, Handler handler);
    // Routes without a token (sign-in, the public pages); the pattern is the full path.
    void publicGet(const std::string& pattern, Handler handler);
    void publicPost(const std::string& pattern, Handler handler);
    void publicDel(const std::string& pattern, Handler handler);

    ServiceContext& context() { return ctx_; }

  private:
    httplib::Server::Handler wrap(Handler handler, bool needsToken);
    httplib::Server& server_;
    ServiceContext& ctx_;
    std::vector<std::regex>& uploadRoutes_;
};

// Answers a failure thrown by a route in the service's words.
void answerFailure(httplib::Response& res, std::exception_ptr failure);

}  // namespace devservice
