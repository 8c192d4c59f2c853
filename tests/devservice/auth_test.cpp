/*
 * Drives the dev service over HTTP to check sign-in, token checks, sign-out, how credentials are
 * stored, and what a creator's home lists. ServiceTest supplies the running service and the
 * request helpers. newCreator gives an account with its own email, password, token and streams, so
 * tests that change sessions leave the demo account alone.
 */
#include "tests/devservice/service_fixture.h"

#include <algorithm>
#include <chrono>

namespace devservice::testing {
namespace {

class ServiceAuth : public ServiceTest {};

TEST_F(ServiceAuth, DemoCreatorSignsInAndReadsTheirChurch) {
    // The padded email still signs in, so the address is trimmed before lookup.
    auto reply = postJson("/api/v1/auth/login", Json{{"email", "  demo@veltrane.local "},
                                                     {"password", "studio-demo"},
                                                     {"device_name", "veltrane-studio-desktop"}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const std::string token = reply.body["token"];
    // Only a lower bound on token length is checked.
    EXPECT_GE(token.size(), 32u);
    const Json& org = reply.body["user"]["organizations"][0];
    EXPECT_EQ(org["creator_type"], "church");
    EXPECT_EQ(org["can_broadcast"], true);

    auto me = get("/api/v1/me", token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["user"]["email"], "demo@veltrane.local");

    auto home = get("/api/v1/creator/home", token);
    ASSERT_EQ(home.status, 200);
    EXPECT_EQ(home.body["streams"].size(), 2u);
    EXPECT_EQ(home.body["can_broadcast"], true);
    // The home's current stream is the first in its list; it is offline and has no open event.
    EXPECT_EQ(home.body["stream"]["uuid"], home.body["streams"][0]["uuid"]);
    EXPECT_EQ(home.body["stream"]["status"], "offline");
    EXPECT_TRUE(home.body["open_event"].is_null());
}

// A wrong password and an unknown account both get 401 with only a message. A missing, non-string
// or blank field gets 422 with a per-field error list. A body that is not a JSON object gets 400.
TEST_F(ServiceAuth, RefusedSignInsAreWordedForTheClient) {
    struct Case {
        std::string body;
        int status;
        std::string field;  // empty: a bare "message" is expected
    };
    const Case cases[] = {
        {R"({"email":"demo@veltrane.local","password":"wrong"})", 401, ""},
        {R"({"email":"nobody@veltrane.local","password":"studio-demo"})", 401, ""},
        {R"({"password":"studio-demo"})", 422, "email"},
        {R"({"email":"demo@veltrane.local","password":7})", 422, "password"},
        {R"({"email":"  ","password":"x"})", 422, "email"},
        {R"(not json)", 400, ""},
        {R"([1,2])", 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto reply = postRaw("/api/v1/auth/login", c.body, "application/json");
        EXPECT_EQ(reply.status, c.status);
        ASSERT_TRUE(reply.body.is_object()) << reply.raw;
        if (c.field.empty()) {
            EXPECT_FALSE(reply.body.value("message", "").empty());
        } else {
            EXPECT_EQ(reply.body["message"], "The given data was invalid.");
            EXPECT_TRUE(reply.body["errors"][c.field][0].is_string());
        }
    }
}

// A refusal takes as long for an unknown address as for a wrong password,
// so the time of an answer does not tell which accounts exist.
TEST_F(ServiceAuth, RefusalsTakeAsLongWhetherOrNotTheAccountExists) {
    // Times five refusals and takes the middle of the sorted times, so one slow request cannot
    // sway the result.
    auto medianMs = [](const std::string& email) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(
                postJson("/api/v1/auth/login", Json{{"email", email}, {"password", "nope"}}).status,
                401);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(times.begin(), times.end());
        return times[2];
    };
    const double known = medianMs("demo@veltrane.local");
    const double unknown = medianMs("nobody-here@veltrane.local");
    // Passes unless the unknown address is refused in under half the time of the known one.
    EXPECT_GT(unknown, known / 2) << "known " << known << " ms, unknown " << unknown << " ms";
}

TEST_F(ServiceAuth, MissingOrUnknownTokenIsRefusedWith401) {
    // Empty, malformed and well-formed but unknown tokens all get the same 401 wording.
    for (const std::string& token :
         std::vector<std::string>{"", "not-a-token", std::string(64, 'a')}) {
        auto reply = get("/api/v1/creator/home", token);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body["message"], "Session expired. Sign in again.");
    }
}

TEST_F(ServiceAuth, SignOutEndsOnlyThatSession) {
    Creator creator = newCreator();
    // A second sign-in gives the same account a second token; logging out with the first must
    // leave the second working.
    auto second = postJson("/api/v1/auth/login",
                           Json{{"email", creator.email}, {"password", creator.password}});
    const std::string otherToken = second.body["token"];

    // Logout takes only the token, with no body and no content type.
    EXPECT_EQ(postRaw("/api/v1/auth/logout", "", "", creator.token).status, 200);
    EXPECT_EQ(get("/api/v1/me", creator.token).status, 401);
    EXPECT_EQ(get("/api/v1/me", otherToken).status, 200);
}

TEST_F(ServiceAuth, TokensAndPasswordsAreStoredOnlyAsDigests) {
    Creator creator = newCreator();
    auto& db = service().context().db;
    // Holds the database lock for both queries while reading the service's own database.
    auto guard = db.lock();
    auto tokens = db.prepare("SELECT token_hash FROM tokens");
    while (tokens.step()) EXPECT_EQ(tokens.text(0).find(creator.token), std::string::npos);
    auto users = db.prepare("SELECT password_hash FROM users WHERE email = ?");
    users.bindAll(creator.email);
    ASSERT_TRUE(users.step());
    // The password hash must start with the argon2id marker.
    EXPECT_EQ(users.text(0).rfind("$argon2id$", 0), 0u);
}

TEST_F(ServiceAuth, CreatorHomeListsOnlyTheCreatorsOwnStreams) {
    Creator a = newCreator();
    // b cannot broadcast, yet its home still lists its two streams, none equal to a's first
    // stream.
    Creator b = newCreator(false);
    auto home = get("/api/v1/creator/home", b.token);
    ASSERT_EQ(home.status, 200);
    EXPECT_EQ(home.body["can_broadcast"], false);
    ASSERT_EQ(home.body["streams"].size(), 2u);
    for (const auto& stream : home.body["streams"]) {
        EXPECT_NE(stream["uuid"], a.streams[0]);
        // Each listen_url is the service origin plus /listen/ and the stream's uuid.
        EXPECT_EQ(stream["listen_url"], origin() + "/listen/" + stream["uuid"].get<std::string>());
    }
}

TEST_F(ServiceAuth, UnknownRoutesAnswerJson) {
    // An unknown route gets a JSON 404 rather than 401, even with a token that is not valid.
    auto reply = get("/api/v1/nothing-here", "x");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body["message"], "Not found.");
}

}  // namespace
}  // namespace devservice::testing
