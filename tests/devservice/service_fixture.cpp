/*
 * Starts one real service per test binary on a loopback port, with its own temporary data folder
 * and a 1 MiB upload cap, and runs it on a background thread. A static object's destructor stops
 * the service at exit. Test helpers seed numbered creators straight into the service's database
 * and sign them in over HTTP. Each GET, DELETE, PUT and POST goes through a fresh httplib client,
 * and every result becomes a Reply holding status, parsed JSON, raw body and headers. All helpers
 * read the `running` pointer that SetUpTestSuite sets, so SetUpTestSuite must run before any of
 * them.
 */
#include "tests/devservice/service_fixture.h"

#include "devservice/store/seed.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace devservice::testing {

namespace {
// Everything the single service needs for the life of the binary: its data folder, the service
// itself, the thread running it and the port it bound.
struct Running {
    std::filesystem::path dir;
    std::unique_ptr<Service> service;
    std::thread thread;
    int port = 0;
};
// Null until the first SetUpTestSuite and never freed; Cleanup returns early while it is null.
Running* running = nullptr;
// Atomic and shared by every suite, so each creator gets a distinct email, password and
// organisation slug.
std::atomic<int> creatorCount{0};

httplib::Headers auth(const std::string& token) {
    httplib::Headers headers{{"Accept", "application/json"}};
    // An empty token sends no Authorization header, which is how anonymous requests are made.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return headers;
}
}  // namespace

Reply toReply(const httplib::Result& result) {
    if (!result) {
        // ADD_FAILURE records the failure but lets the test continue; the returned Reply has
        // status 0 and a null body.
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return {};
    }
    Reply reply{result->status, Json(), result->body, result->headers};
    // Parsing with exceptions off means a non-JSON body (SDP, HTML, empty) yields a discarded
    // value instead of throwing, while `raw` keeps the text.
    reply.body = Json::parse(result->body, nullptr, false);
    return reply;
}

namespace {
std::string padded(std::string head, size_t size) {
    // Fills with 0x01 bytes up to `size`. A head longer than `size` stays whole: a 16-byte head
    // with size 10 remains 16 bytes.
    head.resize(std::max(size, head.size()), '\x01');
    return head;
}
}  // namespace

std::string sampleWav(size_t size) {
    // The explicit length keeps the embedded NUL bytes, which the const char* constructor alone
    // would stop at.
    return padded(std::string("RIFF\x24\0\0\0WAVEfmt ", 16), size);
}
std::string sampleJpeg(size_t size) {
    return padded(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), size);
}
std::string sampleMp4(size_t size) {
    return padded(std::string("\0\0\0\x18"
                              "ftypisom",
                              12),
                  size);
}

httplib::MultipartFormData filePart(const std::string& name, const std::string& content,
                                    const std::string& fileName) {
    return {name, content, fileName, "application/octet-stream"};
}

httplib::MultipartFormData textPart(const std::string& name, const std::string& value) {
    // An empty file name and content type make this an ordinary form field rather than a file
    // part.
    return {name, value, "", ""};
}

void ServiceTest::SetUpTestSuite() {
    // Every suite derived from ServiceTest calls this; only the first call starts the service, and
    // later calls return at once.
    if (running) return;
    running = new Running;
    char pattern[] = "/tmp/devservice-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and not a
    // literal.
    running->dir = mkdtemp(pattern);
    ServiceConfig config;
    config.dataDir = running->dir;
    config.maxUploadBytes = 1024 * 1024;
    config.iceAddress = "127.0.0.1";
    running->service = std::make_unique<Service>(config);
    // Binding port 0 lets the OS choose a free port; the port returned is what client() and
    // origin() use.
    running->port = running->service->bind(0);
    running->thread = std::thread([] { running->service->run(); });
}

// The one service lives until the binary exits; stopping it there keeps its
// threads from outliving the data folder.
static const struct Cleanup {
    // Stopping first lets run() return so the join cannot hang, and the service is destroyed
    // before its folder is deleted.
    ~Cleanup() {
        if (!running) return;
        running->service->stop();
        running->thread.join();
        running->service.reset();
        std::filesystem::remove_all(running->dir);
    }
} cleanup;

Service& ServiceTest::service() {
    return *running->service;
}

httplib::Client ServiceTest::client() {
    httplib::Client c("127.0.0.1", running->port);
    // A new client per call, so requests share no connection; each read may wait up to 20 seconds.
    c.set_read_timeout(20, 0);
    return c;
}

std::string ServiceTest::origin() {
    return "http://127.0.0.1:" + std::to_string(running->port);
}

Creator ServiceTest::newCreator(bool canBroadcast) {
    // Pre-increment numbers the first creator 1.
    const int n = ++creatorCount;
    Creator creator{
        "creator" + std::to_string(n) + "@example.test", "pw-" + std::to_string(n), {}, {}};
    // The organisation, creator and both streams go straight into the database; only the login
    // below goes over HTTP.
    auto seeded =
        seedCreator(service().context().db, CreatorSeed{"Org " + std::to_string(n),
                                                        "org-" + std::to_string(n),
                                                        "church",
                                                        canBroadcast,
                                                        "Creator " + std::to_string(n),
                                                        creator.email,
                                                        creator.password,
                                                        {"First stream", "Second stream"}});
    creator.streams = seeded.streamUuids;
    auto reply = postJson(
        "/api/v1/auth/login",
        Json{{"email", creator.email}, {"password", creator.password}, {"device_name", "test"}});
    EXPECT_EQ(reply.status, 200) << reply.raw;
    // If login fails, the token is empty and later requests go out anonymously; the EXPECT above
    // has already recorded the failure.
    creator.token = reply.body.value("token", "");
    return creator;
}

Reply ServiceTest::get(const std::string& path, const std::string& token) {
    return toReply(client().Get(path, auth(token)));
}

Reply ServiceTest::del(const std::string& path, const std::string& token) {
    return toReply(client().Delete(path, auth(token)));
}

Reply ServiceTest::postJson(const std::string& path, const Json& body, const std::string& token) {
    // JSON bodies reuse postRaw, so POSTs of both kinds build their headers the same way.
    return postRaw(path, body.dump(), "application/json", token);
}

Reply ServiceTest::putJson(const std::string& path, const Json& body, const std::string& token) {
    return toReply(client().Put(path, auth(token), body.dump(), "application/json"));
}

Reply ServiceTest::postRaw(const std::string& path, const std::string& body,
                           const std::string& contentType, const std::string& token) {
    return toReply(client().Post(path, auth(token), body, contentType));
}

Reply ServiceTest::postMultipart(const std::string& path,
                                 const httplib::MultipartFormDataItems& items,
                                 const std::string& token) {
    return toReply(client().Post(path, auth(token), items));
}

}  // namespace devservice::testing
