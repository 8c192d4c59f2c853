/*
 * Checks a creator's stream through the dev service as it goes live, pauses, resumes and ends.
 * go-live opens or continues an event, pause keeps it open and end closes it. Each refusal carries
 * a real status and a message. The fixture gives each test a new creator and builds stream paths
 * from that creator's stream list.
 */
#include "tests/devservice/service_fixture.h"

namespace devservice::testing {
namespace {

class ServiceBroadcast : public ServiceTest {
  protected:
    Creator creator = newCreator();
    // i indexes creator.streams without a bound check, so it must be below the stream count.
    std::string stream(int i = 0) const { return "/api/v1/streams/" + creator.streams[i]; }
};

TEST_F(ServiceBroadcast, GoLivePauseResumeEndFollowOneEvent) {
    auto live = postJson(stream() + "/go-live", Json::object(), creator.token);
    ASSERT_EQ(live.status, 200) << live.raw;
    // The id is kept to resume this same event later, and to show that an ended event cannot be
    // resumed.
    const auto eventId = live.body["event"]["id"].get<std::int64_t>();
    EXPECT_EQ(live.body["event"]["status"], "live");
    EXPECT_EQ(live.body["stream"]["status"], "live");
    const std::string whip = live.body["publish"]["whip_url"];
    EXPECT_EQ(whip.rfind(origin() + "/whip/", 0), 0u) << whip;

    auto publish = get(stream() + "/publish", creator.token);
    EXPECT_EQ(publish.body["whip_url"], whip);

    auto paused = postRaw(stream() + "/pause", "", "", creator.token);
    ASSERT_EQ(paused.status, 200) << paused.raw;
    EXPECT_EQ(paused.body["event"]["status"], "paused");
    // Pausing changes only the event; the stream stays live.
    EXPECT_EQ(paused.body["stream"]["status"], "live") << "a paused event is still open";

    auto home = get("/api/v1/creator/home", creator.token);
    EXPECT_EQ(home.body["open_event"]["id"], eventId);
    EXPECT_EQ(home.body["stream"]["uuid"], creator.streams[0]);

    // Passing event_id resumes that paused event instead of opening another.
    auto resumed = postJson(stream() + "/go-live", Json{{"event_id", eventId}}, creator.token);
    EXPECT_EQ(resumed.body["event"]["id"], eventId);
    EXPECT_EQ(resumed.body["event"]["status"], "live");

    auto ended = postRaw(stream() + "/end", "", "", creator.token);
    ASSERT_EQ(ended.status, 200);
    EXPECT_EQ(ended.body["stream"]["status"], "offline");
    EXPECT_EQ(ended.body["event"]["status"], "ended");

    // After end, a plain go-live opens a new event, and naming the ended one is refused with 422.
    auto next = postJson(stream() + "/go-live", Json::object(), creator.token);
    EXPECT_NE(next.body["event"]["id"], eventId) << "after an end, go-live opens a new event";
    EXPECT_EQ(postJson(stream() + "/go-live", Json{{"event_id", eventId}}, creator.token).status,
              422);
}

TEST_F(ServiceBroadcast, GoLiveWithoutEventContinuesTheOpenOne) {
    auto first = postJson(stream() + "/go-live", Json::object(), creator.token);
    // An empty body with no content type acts like an empty JSON object.
    auto second = postRaw(stream() + "/go-live", "", "", creator.token);
    EXPECT_EQ(first.body["event"]["id"], second.body["event"]["id"]);
}

TEST_F(ServiceBroadcast, RefusalsUseRealStatuses) {
    Creator quiet = newCreator(false);
    struct Case {
        std::string what;
        Reply reply;
        int status;
    };
    // Every request runs while the array is built, in the listed order, before any status is
    // checked. Stream 1 never went live, so a pause there has nothing open.
    const Case cases[] = {
        {"pause with nothing open", postRaw(stream(1) + "/pause", "", "", creator.token), 409},
        {"unknown event",
         postJson(stream() + "/go-live", Json{{"event_id", 999999}}, creator.token), 404},
        {"event id as text",
         postJson(stream() + "/go-live", Json{{"event_id", "17"}}, creator.token), 422},
        {"account may not broadcast",
         postJson("/api/v1/streams/" + quiet.streams[0] + "/go-live", Json::object(), quiet.token),
         403},
        {"unknown stream",
         postJson("/api/v1/streams/no-such-stream/go-live", Json::object(), creator.token), 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.raw;
        EXPECT_FALSE(c.reply.body.value("message", "").empty());
    }
    // Ending stream 1, which has no open event, still gives 200.
    EXPECT_EQ(postRaw(stream(1) + "/end", "", "", creator.token).status, 200)
        << "ending twice is harmless";
}

// Every stream route checks that the stream belongs to the caller.
TEST_F(ServiceBroadcast, AnotherCreatorsStreamReadsAsMissing) {
    Creator other = newCreator();
    const std::string foreign = "/api/v1/streams/" + other.streams[0];
    // Every route that names a stream; each is sent with the other creator's stream id.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"POST", "/go-live"},
        {"GET", "/publish"},
        {"POST", "/pause"},
        {"POST", "/end"},
        {"GET", "/library"},
        {"GET", "/library/1/file"},
        {"GET", "/gallery"},
        {"DELETE", "/gallery/1"},
        {"GET", "/scripture"},
        {"POST", "/scripture"},
        {"DELETE", "/scripture"},
        {"GET", "/scripture/suggest?q=john"},
        {"GET", "/songs"},
        {"POST", "/songs"},
        {"PUT", "/songs/1"},
        {"DELETE", "/songs/1"},
        {"POST", "/songs/1/cue"},
        {"POST", "/songs/cue/next"},
        {"POST", "/songs/cue/previous"},
        {"DELETE", "/songs/cue"},
        {"DELETE", "/ndi"},
    };
    // Picks the helper for the method. The same body, holding fields several routes read, goes
    // with every PUT and POST.
    auto send = [](const std::string& method, const std::string& path, const std::string& token) {
        const Json body{{"ref", "John 3:16"}, {"title", "x"}, {"body", "y"}};
        return method == "GET"      ? get(path, token)
               : method == "DELETE" ? del(path, token)
               : method == "PUT"    ? putJson(path, body, token)
                                    : postJson(path, body, token);
    };
    for (const auto& [method, path] : routes) {
        SCOPED_TRACE(method + " " + path);
        Reply foreignReply = send(method, foreign + path, creator.token);
        // With the caller's own valid token the foreign stream reads as 404, not 403; without a
        // token the reply is 401.
        EXPECT_EQ(foreignReply.status, 404) << foreignReply.raw;
        EXPECT_EQ(send(method, foreign + path, "").status, 401);
    }
    // The go-live attempted on the other creator's stream left it offline.
    auto home = get("/api/v1/creator/home", other.token);
    EXPECT_EQ(home.body["stream"]["status"], "offline")
        << "nothing reached the other creator's stream";
}

}  // namespace
}  // namespace devservice::testing
