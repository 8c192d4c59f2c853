/*
 * Registers routes with cpp-httplib, each wrapped so that one request becomes a Call, the bearer
 * token is resolved to a user and organisation when the route needs it, and the handler runs. Any
 * exception from the token check or the handler is turned into an HTTP answer by answerFailure.
 * Token routes get the /api/v1 prefix; public routes use their pattern as given. Call::stream ties
 * stream lookup to the caller's organisation.
 */
#include "devservice/http/api.h"

#include "devservice/store/crypto.h"

#include <iostream>

namespace devservice {

namespace {
constexpr const char* kPrefix = "/api/v1";

// Only the exact, case-sensitive "Bearer " scheme with something after it yields a token; "Bearer
// " alone or "bearer x" give an empty string, which wrap turns into a 401.
std::string bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) return {};
    return header.substr(scheme.size());
}
}  // namespace

// An index past the route's captures gives an empty string rather than throwing.
std::string Call::match(size_t i) const {
    return i < req.matches.size() ? req.matches[i].str() : std::string();
}

// A stream of another organisation throws the same 404 as a missing one, so callers cannot tell
// the two apart.
StreamRow Call::stream() const {
    auto row = findStream(ctx.db, match(1));
    if (!row || row->organizationId != organizationId)
        throw HttpError(404, "That stream does not exist.");
    return *row;
}

// The specific error types are caught before std::exception, so they get their own answers even if
// they derive from it; only unexpected exceptions are logged, and the client always sees a fixed
// message.
void answerFailure(httplib::Response& res, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& e) {
        sendError(res, e.status, e.what());
    } catch (const ValidationError& e) {
        sendValidation(res, e.errors);
    } catch (const std::exception& e) {
        std::cerr << "devservice: internal error: " << e.what() << std::endl;
        sendError(res, 500, "The service could not finish that request.");
    } catch (...) {
        sendError(res, 500, "The service could not finish that request.");
    }
}

// The lambda captures the context reference, not this, so the route works after the Api is gone,
// as long as the ServiceContext lives.
httplib::Server::Handler Api::wrap(Handler handler, bool needsToken) {
    // The Api only registers; routes outlive it and keep the context itself.
    return [&ctx = ctx_, handler = std::move(handler), needsToken](const httplib::Request& req,
                                                                   httplib::Response& res) {
        try {
            // User and organisation stay 0 on public routes, where no token is checked.
            Call call{req, res, ctx, 0, 0, {}};
            if (needsToken) {
                call.token = bearerToken(req);
                auto caller =
                    call.token.empty() ? std::nullopt : findCaller(ctx.db, tokenDigest(call.token));
                if (!caller) throw HttpError(401, "Session expired. Sign in again.");
                call.userId = caller->userId;
                call.organizationId = caller->organizationId;
            }
            handler(call);
        } catch (...) {
            answerFailure(res, std::current_exception());
        }
    };
}

void Api::get(const std::string& pattern, Handler handler) {
    server_.Get(kPrefix + pattern, wrap(std::move(handler), true));
}
void Api::post(const std::string& pattern, Handler handler) {
    server_.Post(kPrefix + pattern, wrap(std::move(handler), true));
}
void Api::upload(const std::string& pattern, Handler handler) {
    // The full prefixed path is compiled into a regex in the shared list, then the route is
    // registered as an ordinary token-checked POST.
    uploadRoutes_.emplace_back(kPrefix + pattern);
    post(pattern, std::move(handler));
}
void Api::put(const std::string& pattern, Handler handler) {
    server_.Put(kPrefix + pattern, wrap(std::move(handler), true));
}
void Api::del(const std::string& pattern, Handler handler) {
    server_.Delete(kPrefix + pattern, wrap(std::move(handler), true));
}
// Public routes skip the prefix and the token check.
void Api::publicGet(const std::string& pattern, Handler handler) {
    server_.Get(pattern, wrap(std::move(handler), false));
}
void Api::publicPost(const std::string& pattern, Handler handler) {
    server_.Post(pattern, wrap(std::move(handler), false));
}
void Api::publicDel(const std::string& pattern, Handler handler) {
    server_.Delete(pattern, wrap(std::move(handler), false));
}

}  // namespace devservice
