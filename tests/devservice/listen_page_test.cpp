/*
 * Checks the public listen side of a stream: the /state JSON follows go-live, the board, the
 * gallery and pause; the HTML page shows hostile titles only as text; and unknown streams and the
 * organisation's channel page answer as expected. Each test gets a fresh creator from the fixture,
 * whose first stream drives the checks and whose second must appear on the channel page.
 */
#include "tests/devservice/service_fixture.h"

namespace devservice::testing {
namespace {

class ServiceListenPage : public ServiceTest {
  protected:
    // Built for each test, so every TEST_F starts from its own account and streams.
    Creator creator = newCreator();
    std::string stream() const { return "/api/v1/streams/" + creator.streams[0]; }
    std::string listen() const { return "/listen/" + creator.streams[0]; }
};

TEST_F(ServiceListenPage, StateFollowsTheBoardTheEventAndTheGallery) {
    auto idle = get(listen() + "/state");
    ASSERT_EQ(idle.status, 200) << idle.raw;
    EXPECT_EQ(idle.body["on_air"], false);
    EXPECT_TRUE(idle.body["board"]["kind"].is_null());
    EXPECT_EQ(idle.body["stream"]["title"], "First stream");

    // go-live answers with the new event, whose id the gallery upload below must name.
    const auto eventId = postJson(stream() + "/go-live", Json::object(), creator.token)
                             .body["event"]["id"]
                             .get<int>();
    postMultipart(stream() + "/gallery",
                  {textPart("event_id", std::to_string(eventId)), filePart("image", sampleJpeg())},
                  creator.token);
    postJson(stream() + "/scripture", Json{{"ref", "John 11:35"}}, creator.token);
    auto live = get(listen() + "/state");
    // event_status and on_air are separate here: the event is live while on_air still waits on
    // audio.
    EXPECT_EQ(live.body["on_air"], false) << "no audio has arrived yet";
    EXPECT_EQ(live.body["event_status"], "live");
    EXPECT_EQ(live.body["board"]["kind"], "scripture");
    EXPECT_EQ(live.body["board"]["scripture"]["text"], "Jesus wept.");
    EXPECT_EQ(live.body["gallery"].size(), 1u);

    // Pause is posted with an empty body and no content type.
    postRaw(stream() + "/pause", "", "", creator.token);
    auto paused = get(listen() + "/state");
    EXPECT_EQ(paused.body["on_air"], false);
    EXPECT_EQ(paused.body["event_status"], "paused");
}

TEST_F(ServiceListenPage, PageCarriesItsStateWithoutLettingTextBecomeMarkup) {
    auto& db = service().context().db;
    // Written straight to the database, so the page must cope with the title as stored, whatever
    // the API would accept.
    db.prepare("UPDATE streams SET title = ? WHERE uuid = ?")
        .bindAll("</script><b>Evening & more", creator.streams[0])
        .run();
    postJson(stream() + "/songs",
             Json{{"title", "<img src=x onerror=alert(1)>"}, {"body", "</script>@TITLE@"}},
             creator.token);

    auto page = client().Get(listen());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Inside the title element the text is entity-escaped, the ampersand included, and ends in the
    // Listen suffix.
    EXPECT_NE(page->body.find("<title>&lt;/script&gt;&lt;b&gt;Evening &amp; more — Listen</title>"),
              std::string::npos);
    EXPECT_EQ(page->body.find("</script><b>"), std::string::npos);
    EXPECT_NE(page->body.find("\\u003c/script>\\u003cb>Evening & more"), std::string::npos);

    auto missing = client().Get("/listen/not-a-stream");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(ServiceListenPage, ChannelPageListsTheOrganisationsStreams) {
    auto me = get("/api/v1/me", creator.token);
    const std::string channel = me.body["user"]["organizations"][0]["channel_url"];
    // channel_url is absolute; dropping the origin prefix gives the path the test client asks for.
    auto page = client().Get(channel.substr(origin().size()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/listen/" + creator.streams[1]), std::string::npos);
}

}  // namespace
}  // namespace devservice::testing
