/*
 * Drives malformed and hostile request bodies at the service's JSON endpoints, then a truncated
 * multipart upload and an over-long stream address. Each must be refused with a 4xx status and a
 * message rather than a server error. Afterwards the test checks that the service still answers,
 * that SQLite reports the database intact, and that no song row was stored for the stream.
 */
#include "tests/devservice/service_fixture.h"

namespace devservice::testing {
namespace {

class ServiceRobustness : public ServiceTest {
  protected:
    // Each test object seeds its own creator, so the song count checked at the end sees only this
    // test's requests.
    Creator creator = newCreator();
    std::string stream() const { return "/api/v1/streams/" + creator.streams[0]; }
};

TEST_F(ServiceRobustness, MalformedBodiesAreRefusedAndStorageStaysWhole) {
    // Two hundred thousand characters of nested arrays, to test how the body parser copes with
    // extreme nesting depth.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string bodies[] = {
        "{", "null", "[]", "\"x\"", "{\"ref\":\"\xff\xfe\"}", deep, "{\"event_id\":1e400}"};
    const std::string paths[] = {"/api/v1/auth/login", stream() + "/go-live",
                                 stream() + "/scripture", stream() + "/songs",
                                 stream() + "/songs/1/cue"};
    for (const auto& path : paths) {
        for (const auto& body : bodies) {
            SCOPED_TRACE(path + " <- " + body.substr(0, 40));
            auto reply = postRaw(path, body, "application/json", creator.token);
            // Anything from 400 to 499 passes; a 5xx or a status of 0 (no answer) fails.
            EXPECT_GE(reply.status, 400);
            EXPECT_LT(reply.status, 500) << reply.raw;
            EXPECT_TRUE(reply.body.contains("message")) << reply.raw;
        }
    }
    // The part has no closing boundary, so the multipart body ends mid-field.
    auto broken = postRaw(stream() + "/library",
                          "--x\r\nContent-Disposition: form-data; name=\"audio\"\r\n\r\nabc",
                          "multipart/form-data; boundary=x", creator.token);
    EXPECT_GE(broken.status, 400);
    EXPECT_LT(broken.status, 500);
    EXPECT_EQ(get("/api/v1/streams/" + std::string(5000, 'a') + "/songs", creator.token).status,
              404);

    EXPECT_EQ(get("/api/v1/me", creator.token).status, 200) << "the service still answers";
    auto& db = service().context().db;
    // The integrity check and the song count below run while this guard is held.
    auto guard = db.lock();
    auto check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    auto songs = db.prepare(
        "SELECT count(*) FROM songs WHERE stream_id = (SELECT id FROM streams WHERE uuid = ?)");
    songs.bindAll(creator.streams[0]);
    ASSERT_TRUE(songs.step());
    // Every song post above was refused, so even a partly parsed body must have left no row.
    EXPECT_EQ(songs.integer(0), 0) << "no half-valid song was stored";
}

}  // namespace
}  // namespace devservice::testing
