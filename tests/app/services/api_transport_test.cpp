/*
 * Checks ApiClient's transport layer against a ScriptedServer: how 2xx bodies are read, which
 * sentence a failure shows, the order of the 401 handler, timeouts and refused connections, header
 * assembly, charset decoding, and library downloads. failureOf turns an ApiException into a
 * message and status pair, and records a test failure when the task succeeds. Download extends
 * Transport with a target path in folders that do not exist yet. The last test destroys a client
 * while its requests wait, and checks that each caller fails and no file stays.
 */
#include "app/services/api_client.h"
#include "tests/support/async.h"
#include "tests/support/scripted_server.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testsupport::await;
using testsupport::ScriptedResponse;
using testsupport::ScriptedServer;

namespace {

// status is nullopt when no HTTP status was received, as with timeouts and network errors.
struct Failure {
    QString message;
    std::optional<int> status;
};

// Only ApiException is caught; other types propagate, so tests expecting HttpClientError use
// EXPECT_THROW instead.
template <class T>
Failure failureOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& e) {
        return {e.message(), e.statusCode()};
    }
    ADD_FAILURE() << "no ApiException";
    return {};
}

class Transport : public ::testing::Test {
protected:
    ScriptedServer server;
    ApiClient api{QString::fromStdString(server.url("/api/v1"))};
};

}  // namespace

// A 2xx body that is empty, not JSON, or JSON but not an object reads as an empty map rather than
// a failure.
TEST_F(Transport, TwoHundredsWithoutAnObjectReadAsEmptyMaps) {
    for (std::string body : {"", "[1,2]", "not json", "\"text\""}) {
        server.on("GET", "/api/v1/x", {200, body});
        EXPECT_TRUE(await(api.getJson("/x", "Fallback")).empty()) << body;
    }
}

// The first entry under the first key of "errors" wins ("email", then its first string). A string
// value is used as is, and a non-string value is written as JSON ("42"). "message" is used when
// there are no errors, and an empty errors object or a non-string message falls back.
TEST_F(Transport, FailureSentences) {
    struct Case {
        int status;
        std::string body;
        QString message;
    } cases[] = {
        {422, R"({"message":"The given data was invalid.","errors":{"email":["The email field is required.","x"],"password":["p"]}})",
         "The email field is required."},
        {422, R"({"message":"The given data was invalid.","errors":{"title":"Title is too long."}})", "Title is too long."},
        {422, R"({"message":"","errors":{"n":42}})", "42"},
        {403, R"({"message":"This stream is not yours."})", "This stream is not yours."},
        {500, "", "Fallback"},
        {404, R"({"errors":{}})", "Fallback"},
        {409, R"({"message":7})", "Fallback"},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/v1/x", {c.status, c.body});
        Failure f = failureOf(api.getJson("/x", "Fallback"));
        EXPECT_EQ(f.message, c.message) << c.body;
        EXPECT_EQ(f.status, c.status);
    }
}

// The handler sleeps 30 ms, so the recorded order shows the client waits for the handler to finish
// before the caller sees the failure.
TEST_F(Transport, UnauthorizedRunsTheHandlerToTheEndFirst) {
    std::vector<std::string> order;
    api.onUnauthorized = [&]() -> QCoro::Task<> {
        order.push_back("handler started");
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        order.push_back("handler done");
    };
    server.on("GET", "/api/v1/me", {401, R"({"message":"Token revoked."})"});
    EXPECT_EQ(failureOf(api.getJson("/me", "F")).message, "Token revoked.");
    order.push_back("caller saw failure");
    EXPECT_EQ(order, (std::vector<std::string>{"handler started", "handler done", "caller saw failure"}));

    // A 401 with no message gives a fixed sentence and keeps status 401.
    server.on("GET", "/api/v1/me", {401, ""});
    Failure f = failureOf(api.getJson("/me", "F"));
    EXPECT_EQ(f.message, "Session expired. Sign in again.");
    EXPECT_EQ(f.status, 401);
}

TEST_F(Transport, TimeOutAndRefusedConnection) {
    // The 200 ms limit is far below the scripted 5 s delay, so the request must time out with no
    // status.
    api.requestTimeout = std::chrono::milliseconds(200);
    server.on("GET", "/api/v1/slow", {200, "{}", "application/json", {}, std::chrono::seconds(5)});
    Failure slow = failureOf(api.getJson("/slow", "F"));
    EXPECT_EQ(slow.message, "Request timed out. Check your connection and try again.");
    EXPECT_EQ(slow.status, std::nullopt);

    // The probe is closed so the port it held refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    ApiClient down(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedPort));
    Failure refused = failureOf(down.getJson("/me", "F"));
    EXPECT_EQ(refused.message, "Network unavailable. Check your connection and try again.");
    EXPECT_EQ(refused.status, std::nullopt);
}

TEST_F(Transport, HeadersCarryTheTokenOnlyWhenOneIsHeld) {
    // Formats each header pair as "name: value" so whole lists compare in order.
    auto names = [](const HeaderList& h) {
        QStringList out;
        for (const auto& [k, v] : h) out << QString::fromLatin1(k + ": " + v);
        return out;
    };
    EXPECT_EQ(names(api.headers(true)), QStringList{"Accept: application/json"});
    // An empty token is treated like no token.
    api.token = QString();
    EXPECT_EQ(names(api.headers(true)), QStringList{"Accept: application/json"});
    api.token = "tok";
    EXPECT_EQ(names(api.headers(true, "application/json")),
              (QStringList{"Accept: application/json", "Content-Type: application/json",
                           "Authorization: Bearer tok"}));
    // Called with false, headers omits Authorization even while a token is held.
    EXPECT_EQ(names(api.headers(false)), QStringList{"Accept: application/json"});

    server.on("GET", "/api/v1/x", {200, "{}"});
    await(api.getJson("/x", "F", {{"q", "John 3:16 & more"}, {"event_id", "17"}}));
    auto req = server.last();
    // The parameters keep their order, and the space, colon and ampersand are percent-encoded as
    // %20, %3A and %26.
    EXPECT_EQ(req->query, "q=John%203%3A16%20%26%20more&event_id=17");
    EXPECT_EQ(req->header("Authorization"), "Bearer tok");
    EXPECT_EQ(req->header("Accept"), "application/json");
}

// Expected strings are UTF-8 bytes. An explicit ISO-8859-1 charset maps byte e9 to é, and
// application/json without a charset, or with a quoted one, is read as UTF-8. text/plain or no
// type is read as Latin-1, so é's two bytes become two characters, four bytes once re-encoded.
TEST_F(Transport, BodiesAreDecodedByTheirCharset) {
    struct Case {
        std::string contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"application/json; charset=iso-8859-1", "{\"t\":\"caf\xe9\"}", "café"},
        {"application/json", "{\"t\":\"caf\xc3\xa9\"}", "café"},
        {"application/json; charset=\"UTF-8\"", "{\"t\":\"caf\xc3\xa9\"}", "café"},
        {"text/plain", "{\"t\":\"caf\xc3\xa9\"}", "caf\xc3\x83\xc2\xa9"},  // read as Latin-1
        {"", "{\"t\":\"caf\xc3\xa9\"}", "caf\xc3\x83\xc2\xa9"},
    };
    for (const auto& c : cases) {
        server.on("GET", "/api/v1/x", {200, c.body, c.contentType});
        Json map = await(api.getJson("/x", "F"));
        EXPECT_EQ(map.value("t", ""), c.expected) << c.contentType;
    }
    // Bytes that are not valid UTF-8 under application/json throw CharsetError rather than
    // decoding loosely.
    server.on("GET", "/api/v1/x", {200, "{\"t\":\"\xff\xfe\"}", "application/json"});
    EXPECT_THROW(await(api.getJson("/x", "F")), CharsetError);
}

// With no body or an empty object the fallback is used, and so is the bare generic validation
// sentence. Under errors, the first key's value is taken even when empty ("[]"), null falls back,
// and an object entry is written as JSON.
TEST(ExtractMessage, PicksTheSentenceToShow) {
    EXPECT_EQ(ApiClient::extractMessage(std::nullopt, "F"), "F");
    EXPECT_EQ(ApiClient::extractMessage(Json::object(), "F"), "F");
    EXPECT_EQ(ApiClient::extractMessage(Json::parse(R"({"message":"Wrong password."})"), "F"),
              "Wrong password.");
    EXPECT_EQ(ApiClient::extractMessage(
                  Json::parse(R"({"message":"The given data was invalid."})"), "F"),
              "F");
    EXPECT_EQ(ApiClient::extractMessage(Json::parse(R"({"errors":{"a":[],"b":["x"]}})"), "F"), "[]");
    EXPECT_EQ(ApiClient::extractMessage(Json::parse(R"({"errors":{"a":null}})"), "F"), "F");
    EXPECT_EQ(ApiClient::extractMessage(Json::parse(R"({"errors":{"a":[{"k":1}]}})"), "F"),
              "{\"k\":1}");
    // asJsonMap accepts only objects; an array gives nullopt.
    EXPECT_EQ(ApiClient::asJsonMap(Json::array()), std::nullopt);
}

class Download : public Transport {
protected:
    QTemporaryDir dir;
    QString target = dir.filePath("cache/nested/track.mp3");
    // The server-side path the download requests; the client is given only the stream and asset
    // id.
    const std::string path = "/api/v1/streams/s-1/library/7/file";
};

TEST_F(Download, WritesTheBodyIntoNewFolders) {
    // 300000 bytes from i * 31 % 251, including NULs, so a byte-exact comparison catches any text
    // handling.
    std::string audio(300000, '\0');
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = char(i * 31 % 251);
    server.on("GET", path, {200, audio, "audio/mpeg"});
    api.token = "tok";
    await(api.downloadLibraryAssetFile("s-1", 7, target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), audio);
    // Downloads ask for any type rather than JSON and still carry the token.
    EXPECT_EQ(server.last()->header("Accept"), "*/*");
    EXPECT_EQ(server.last()->header("Authorization"), "Bearer tok");
}

TEST_F(Download, FailuresLeaveNoPartialFile) {
    // A 404 gives a fixed download sentence whatever the body says, keeps the status, and creates
    // no file.
    server.on("GET", path, {404, "{}"});
    Failure missing = failureOf(api.downloadLibraryAssetFile("s-1", 7, target));
    EXPECT_EQ(missing.message, "Could not download that track.");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(QFile::exists(target));

    // An earlier file is kept when the answer is refused before writing.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile keep(target);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("earlier");
    keep.close();
    // Only the file's survival matters here, so the failure is not inspected.
    failureOf(api.downloadLibraryAssetFile("s-1", 7, target));
    EXPECT_TRUE(QFile::exists(target));
    QFile::remove(target);

    // This scripted answer fails during the body, so HttpClientError escapes failureOf's catch and
    // is expected directly; the partly written file must be gone.
    server.on("GET", path, {200, std::string(100000, 'a'), "audio/mpeg", {}, {}, 5000});
    EXPECT_THROW(await(api.downloadLibraryAssetFile("s-1", 7, target)), HttpClientError);
    EXPECT_FALSE(QFile::exists(target));

    bool handlerRan = false;
    api.onUnauthorized = [&]() -> QCoro::Task<> {
        handlerRan = true;
        co_return;
    };
    // For a download, a 401 ignores the body's message, shows the fixed session sentence and runs
    // the handler.
    server.on("GET", path, {401, R"({"message":"ignored"})"});
    Failure expired = failureOf(api.downloadLibraryAssetFile("s-1", 7, target));
    EXPECT_EQ(expired.message, "Session expired. Sign in again.");
    EXPECT_TRUE(handlerRan);
}

// A same-origin redirect is followed with the token. Redirects to another port are followed
// without it.
TEST_F(Download, FollowsRedirectsAndKeepsTheTokenWithItsOrigin) {
    api.token = "tok";
    server.on("GET", path, {302, "", "", {{"Location", "/files/track.mp3"}}});
    server.on("GET", "/files/track.mp3", {200, "same origin", "audio/mpeg"});
    await(api.downloadLibraryAssetFile("s-1", 7, target));
    QFile same(target);
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    EXPECT_EQ(same.readAll(), "same origin");
    EXPECT_EQ(server.last()->header("Authorization"), "Bearer tok");

    // Another port is another origin: the token stays behind.
    testsupport::ScriptedServer storage;
    storage.on("GET", "/signed.mp3", {200, "elsewhere", "audio/mpeg"});
    server.on("GET", path, {307, "", "", {{"Location", storage.url("/signed.mp3")}}});
    await(api.downloadLibraryAssetFile("s-1", 7, target));
    ASSERT_TRUE(storage.last());
    EXPECT_FALSE(storage.last()->header("Authorization"));
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "elsewhere");
}

TEST_F(Download, SlowBodyTimesOutAndIsDeleted) {
    // The transfer limit is 300 ms while the body is held back 5 s, so the download times out with
    // the request timeout sentence and its file is deleted.
    api.transferTimeout = std::chrono::milliseconds(300);
    server.on("GET", path, {200, std::string(100000, 'a'), "audio/mpeg", {}, {}, 3, std::chrono::seconds(5)});
    Failure f = failureOf(api.downloadLibraryAssetFile("s-1", 7, target));
    EXPECT_EQ(f.message, "Request timed out. Check your connection and try again.");
    EXPECT_FALSE(QFile::exists(target));
}

// The client goes away (the session ends, the app closes) while requests wait
// for their answers: each caller fails at once instead of reading a reply the
// client already destroyed, and no partial file stays behind.
TEST(ClientLifetime, DestroyingTheClientFailsItsWaitingRequests) {
    testsupport::ScriptedServer server;
    QTemporaryDir dir;
    const QString target = dir.filePath("track.mp3");
    server.on("GET", "/api/v1/slow", {200, "{}", "application/json", {}, std::chrono::seconds(5)});
    server.on("GET", "/api/v1/streams/s-1/library/7/file",
              {200, std::string(100000, 'a'), "audio/mpeg", {}, {}, 3, std::chrono::seconds(5)});
    auto api = std::make_unique<ApiClient>(QString::fromStdString(server.url("/api/v1")));
    // Both limits are raised to 10 s so only destroying the client can end the requests within the
    // test.
    api->requestTimeout = api->transferTimeout = std::chrono::seconds(10);
    // The tasks are not awaited yet; the wait below shows both requests reach the server anyway.
    auto request = api->getJson("/slow", "F");
    auto download = api->downloadLibraryAssetFile("s-1", 7, target);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 2; }));
    // Let the download's head arrive, so its body is what is waited for.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // Destroys the client while both requests still wait for their answers.
    api.reset();
    // Each await is limited to 2 s, so a caller left waiting on the destroyed client fails the
    // test instead of hanging.
    EXPECT_THROW(await(std::move(request), std::chrono::seconds(2)), HttpClientError);
    EXPECT_THROW(await(std::move(download), std::chrono::seconds(2)), HttpClientError);
    EXPECT_FALSE(QFile::exists(target));
}
