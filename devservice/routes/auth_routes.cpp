/*
 * Registers the sign-in, current-user and sign-out routes. Login checks an email and password
 * against the users table. On success it stores only a digest of a fresh random token, with an
 * optional device name, and returns the token. Logout deletes the token row whose digest matches
 * the caller's token.
 */
#include "devservice/routes/routes.h"
#include "devservice/store/crypto.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace devservice {

namespace {
void login(Call& call) {
    const Json body = jsonBody(call.req);
    const std::string email = trimmed(requiredString(body, "email"));
    const std::string password = requiredString(body, "password");
    const auto device = optionalString(body, "device_name");

    std::optional<std::pair<std::int64_t, std::string>> user;
    {
        auto guard = call.ctx.db.lock();
        auto s = call.ctx.db.prepare("SELECT id, password_hash FROM users WHERE email = ?");
        s.bindAll(email);
        if (s.step()) user.emplace(s.integer(0), s.text(1));
    }
    bool verified = false;
    try {
        // When no user has that email, the password is still verified, against
        // decoyPasswordHash(), so both paths do the same hashing work; `&& user` then forces
        // false. A PasswordsBusy failure becomes 429 rather than 401.
        verified = verifyPassword(user ? user->second : decoyPasswordHash(), password) && user;
    } catch (const PasswordsBusy& e) {
        throw HttpError(429, e.what());
    }
    if (!verified) throw HttpError(401, "Incorrect email or password.");

    // The raw token is returned only in this reply. The row stores tokenDigest(token), which is
    // how logout finds it again. The device name is cut to 120 characters, and an absent one binds
    // as null.
    const std::string token = randomHex(32);
    call.ctx.db
        .prepare(
            "INSERT INTO tokens (user_id, token_hash, device_name, created_at) VALUES (?, ?, ?, ?)")
        .bindAll(user->first, tokenDigest(token),
                 device ? device->substr(0, 120) : std::optional<std::string>(), utcNow())
        .run();
    sendJson(call.res, 200, Json{{"token", token}, {"user", userJson(call.ctx, user->first)}});
}
}  // namespace

void addAuthRoutes(Api& api) {
    api.publicPost("/api/v1/auth/login", login);
    api.get("/me", [](Call& call) {
        sendJson(call.res, 200, Json{{"user", userJson(call.ctx, call.userId)}});
    });
    api.post("/auth/logout", [](Call& call) {
        call.ctx.db.prepare("DELETE FROM tokens WHERE token_hash = ?")
            .bindAll(tokenDigest(call.token))
            .run();
        sendJson(call.res, 200, Json{{"message", "Signed out."}});
    });
}

}  // namespace devservice
