/*
 * Checks ApiClient's session calls against a ScriptedServer. login sends a trimmed email with no
 * Authorization header, and keeps the token only when the answer has a nonempty string token and a
 * readable user. me reads the user or fails with "Session expired". logout contacts the service
 * only while a token is held, and clears the token even when the service refuses or cannot be
 * reached. Each test scripts an answer with server.on before the call and inspects server.last()
 * afterwards.
 */
#include "app/services/api_client.h"
#include "tests/support/async.h"
#include "tests/support/scripted_server.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using testsupport::await;
using testsupport::ScriptedServer;

namespace {
// A user record shared by the tests; its id arrives as the string "12" and is read as the integer
// 12.
const std::string kUser = R"({"id":"12","name":"Ada","email":"ada@example.org",
  "organizations":[{"id":3,"name":"Grace","slug":"grace","creator_type":"church","can_broadcast":true}]})";
}

class Session : public ::testing::Test {
protected:
    ScriptedServer server;
    // server is declared first, so it is constructed before api, which takes its URL.
    ApiClient api{QString::fromStdString(server.url("/api/v1"))};
};

TEST_F(Session, LoginSendsTheTrimmedEmailWithoutAuthorisation) {
    // A stale token is set so the test can show that login does not send it and replaces it with
    // "t-1".
    api.token = "old";
    server.on("POST", "/api/v1/auth/login", {200, R"({"token":"t-1","user":)" + kUser + "}"});
    LoginResult result = await(api.login("  ada@example.org \t", " pass word "));
    EXPECT_EQ(result.token, "t-1");
    EXPECT_EQ(result.user.name(), "Ada");
    EXPECT_EQ(result.user.id(), 12);
    EXPECT_EQ(api.token, "t-1");
    auto req = server.last();
    // Only the email is trimmed, including the tab; the password keeps its spaces.
    EXPECT_EQ(req->body,
              R"({"email":"ada@example.org","password":" pass word ","device_name":"veltrane-studio-desktop"})");
    EXPECT_EQ(req->header("Content-Type"), "application/json");
    EXPECT_EQ(req->header("Authorization"), std::nullopt);
}

TEST_F(Session, IncompleteOrMalformedLoginAnswers) {
    // The bodies have no token, an empty token, no user, an array as user, or a numeric token;
    // each must give the same sentence.
    for (std::string body : {R"({"user":)" + kUser + "}", R"({"token":"","user":)" + kUser + "}",
                             std::string(R"({"token":"t"})"), std::string(R"({"token":"t","user":[]})"),
                             R"({"token":5,"user":)" + kUser + "}"}) {
        server.on("POST", "/api/v1/auth/login", {200, body});
        try {
            await(api.login("a", "b"));
            ADD_FAILURE() << body;
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(), "Login response was incomplete.") << body;
        }
        // No login in the loop succeeds, so the token must stay unset after every body.
        EXPECT_EQ(api.token, std::nullopt);
    }
    // A user record of the wrong shape fails as the record reader says, and
    // the token is not taken.
    server.on("POST", "/api/v1/auth/login", {200, R"({"token":"t","user":{"email":42}})"});
    // Any exception type is accepted because this failure comes from the record reader rather than
    // from an ApiException.
    EXPECT_ANY_THROW(await(api.login("a", "b")));
    EXPECT_EQ(api.token, std::nullopt);

    server.on("POST", "/api/v1/auth/login", {422, R"({"message":"These credentials do not match our records."})"});
    try {
        await(api.login("a", "b"));
        ADD_FAILURE();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), "These credentials do not match our records.");
        EXPECT_EQ(e.statusCode(), 422);
    }
}

TEST_F(Session, MeReadsTheUserOrFails) {
    api.token = "t";
    server.on("GET", "/api/v1/me", {200, R"({"user":)" + kUser + "}"});
    EXPECT_EQ(await(api.me()).organizations().size(), 1);
    EXPECT_EQ(server.last()->header("Authorization"), "Bearer t");
    // An empty object, a string user or a non-object answer each fail as "Session expired" with no
    // status, since the HTTP call itself succeeded.
    for (std::string body : {"{}", R"({"user":"x"})", "[]"}) {
        server.on("GET", "/api/v1/me", {200, body});
        try {
            await(api.me());
            ADD_FAILURE() << body;
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(), "Session expired");
            EXPECT_EQ(e.statusCode(), std::nullopt);
        }
    }
}

TEST_F(Session, LogoutTellsTheServiceOnlyWithATokenAndAlwaysClearsIt) {
    // With no token held, logout returns without sending any request.
    await(api.logout());
    EXPECT_TRUE(server.requests().empty());

    bool unauthorizedRan = false;
    api.onUnauthorized = [&]() -> QCoro::Task<> {
        unauthorizedRan = true;
        co_return;
    };
    api.token = "t";
    // The service refuses logout with 401, yet onUnauthorized must not run and the token is still
    // cleared.
    server.on("POST", "/api/v1/auth/logout", {401, ""});
    await(api.logout());
    EXPECT_EQ(api.token, std::nullopt);
    EXPECT_FALSE(unauthorizedRan);
    auto req = server.last();
    EXPECT_EQ(req->header("Authorization"), "Bearer t");
    EXPECT_EQ(req->body, "");
    EXPECT_EQ(req->header("Content-Type"), std::nullopt);

    // Listening and then closing yields a local port nothing listens on, so the connection is
    // refused; logout must still clear the token without throwing.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    ApiClient down(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(probe.serverPort()));
    probe.close();
    down.token = "t";
    await(down.logout());
    EXPECT_EQ(down.token, std::nullopt);
}
