// Scripture, song and NDI operations: the exact requests and how their
// answers are read.

#include "tests/app/services/operation_fixture.h"

#include "app/models/json_read.h"

using testsupport::await;

// The query is percent-encoded as UTF-8, with spaces as %20 and "&", ":" and "/" escaped, and a
// suggestion without a preview reads as empty text. A suggestion that is a bare string instead of
// an object makes the whole call throw AppException.
TEST_F(Operations, ScriptureSuggestPercentEncodesTheQuery) {
    answer("GET", "/streams/s-1/scripture/suggest", 200,
           R"({"suggestions":[{"ref":"John 3:16","preview":"For God"},{"ref":"John 3:17"}]})");
    const QList<ScriptureSuggestion> found = await(api.scriptureSuggest("s-1", "john 3:16 & co/é"));
    EXPECT_EQ(sent().query, "q=john%203%3A16%20%26%20co%2F%C3%A9");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].preview(), "");
    answer("GET", "/streams/s-1/scripture/suggest", 200, R"({"suggestions":["John 3:16"]})");
    EXPECT_THROW(await(api.scriptureSuggest("s-1", "j")), AppException);
}

// live_board is kept only when it is a string, so an object in its place reads as none, and a null
// scripture reads as absent.
TEST_F(Operations, ScriptureShowKeepsOnlyATextLiveBoard) {
    answer("GET", "/streams/s-1/scripture", 200, R"({"scripture":{"ref":"Ps 23:1","text":"The Lord"},"live_board":"scripture"})");
    ScriptureState state = await(api.scriptureShow("s-1"));
    EXPECT_EQ(state.scripture->text(), "The Lord");
    EXPECT_EQ(state.liveBoard, "scripture");
    answer("GET", "/streams/s-1/scripture", 200, R"({"scripture":null,"live_board":{"mode":"song"}})");
    state = await(api.scriptureShow("s-1"));
    EXPECT_FALSE(state.scripture);
    EXPECT_EQ(state.liveBoard, std::nullopt);
}

// The reference goes in a JSON body with a JSON Content-Type, and the scripture text from the
// answer is returned.
TEST_F(Operations, ScriptureStoreSendsTheReference) {
    answer("POST", "/streams/s-1/scripture", 200, R"({"scripture":{"ref":"John 3:16","text":"For God so loved"}})");
    EXPECT_EQ(await(api.scriptureStore("s-1", "John 3:16")).text(), "For God so loved");
    EXPECT_EQ(sent().body, R"({"ref":"John 3:16"})");
    EXPECT_EQ(sent().header("Content-Type"), "application/json");
}

// The body is sent unchanged and is split into slides at lines that are empty or hold only blanks.
// Runs of such lines merge, CRLF counts as a line end, and each slide's outer blanks are trimmed
// while inner indentation stays. An empty or all-blank body gives no slides, and "title" must be
// the first key.
TEST(SongPayload, SlidesAreTheBodysPiecesBetweenBlankLines) {
    const struct {
        QString body;
        std::vector<std::string> slides;
    } cases[] = {
        {"Amazing grace\nhow sweet\n\n  I once was lost  \n\n\nWas blind", {"Amazing grace\nhow sweet", "I once was lost", "Was blind"}},
        {"One\n  \nTwo\n\t\n\nThree", {"One", "Two", "Three"}},
        {"One\n\n  \n\nTwo", {"One", "Two"}},
        {"Windows\r\n\r\nLines", {"Windows", "Lines"}},
        {"Same line\n  not blank", {"Same line\n  not blank"}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const auto& c : cases) {
        const Json payload = ApiClient::songWritePayload("Hymn", c.body);
        EXPECT_EQ(payload["title"], "Hymn");
        EXPECT_EQ(payload["body"], c.body.toStdString());
        EXPECT_EQ(payload["slides"], Json(c.slides)) << c.body.toStdString();
        EXPECT_EQ(payload.begin().key(), "title");
    }
}

// Store answers 201 and update uses PUT on the song id. The slides are computed from the body, so
// "A\n \nB" also splits into A and B.
TEST_F(Operations, SongStoreAndUpdateSendThePayload) {
    const std::string song = R"({"song":{"id":4,"title":"Hymn","slides":["A","B"]}})";
    answer("POST", "/streams/s-1/songs", 201, song);
    EXPECT_EQ(await(api.songStore("s-1", "Hymn", "A\n\nB")).slideCount(), 2);
    EXPECT_EQ(sent().body, R"({"title":"Hymn","body":"A\n\nB","slides":["A","B"]})");
    EXPECT_EQ(sent().header("Content-Type"), "application/json");
    answer("PUT", "/streams/s-1/songs/4", 200, song);
    EXPECT_EQ(await(api.songUpdate("s-1", 4, "Hymn", "A\n \nB")).id(), 4);
    EXPECT_EQ(sent().body, R"({"title":"Hymn","body":"A\n \nB","slides":["A","B"]})");
}

// Song entries that are not objects are dropped, but an object with only an id is kept. When cue
// is null the song field supplies the cue, and a non-string live_board reads as none.
TEST_F(Operations, SongsIndexReadsSongsCueAndLiveBoard) {
    answer("GET", "/streams/s-1/songs", 200,
           R"({"songs":[{"id":1,"title":"A","slides":["x"]},"junk",3,{"id":2}],
               "cue":{"id":1,"text":"x","slide_index":0,"slide_count":1},"live_board":"song"})");
    SongsState state = await(api.songsIndex("s-1"));
    ASSERT_EQ(state.songs.size(), 2);
    EXPECT_EQ(state.songs[1].id(), 2);
    EXPECT_EQ(state.cue->text(), "x");
    EXPECT_EQ(state.liveBoard, "song");

    answer("GET", "/streams/s-1/songs", 200, R"({"cue":null,"song":{"id":9},"live_board":5})");
    state = await(api.songsIndex("s-1"));
    EXPECT_TRUE(state.songs.isEmpty());
    EXPECT_EQ(state.cue->id(), 9);
    EXPECT_EQ(state.liveBoard, std::nullopt);

    // A cue that is a string counts as no cue, even though a song object is present.
    answer("GET", "/streams/s-1/songs", 200, R"({"cue":"none","song":{"id":9}})");
    EXPECT_FALSE(await(api.songsIndex("s-1")).cue);
}

// Cueing a slide sends its index, while next and previous send an empty JSON object with the JSON
// content type.
TEST_F(Operations, SongCueingBodies) {
    const std::string cue = R"({"song":{"id":4,"text":"B","slide_index":1,"slide_count":2}})";
    answer("POST", "/streams/s-1/songs/4/cue", 200, cue);
    EXPECT_EQ(await(api.songCue("s-1", 4, 1)).slideIndex(), 1);
    EXPECT_EQ(sent().body, R"({"slide_index":1})");
    for (const std::string direction : {"next", "previous"}) {
        answer("POST", "/streams/s-1/songs/cue/" + direction, 200, cue);
        EXPECT_EQ(await(direction == "next" ? api.songNext("s-1") : api.songPrevious("s-1")).text(), "B");
        EXPECT_EQ(sent().body, "{}");
        EXPECT_EQ(sent().header("Content-Type"), "application/json");
    }
}

// The still goes from memory as multipart form data: the source field first, then an image part
// named ndi.jpg with JPEG type and the bytes unchanged.
TEST_F(Operations, NdiCueSendsSourceThenTheStillFromMemory) {
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\xff\xd9", 14);
    answer("POST", "/streams/s-1/ndi", 200, R"j({"ndi":{"source":"STAGE (Slides)","image_url":"https://n/1.jpg"}})j");
    EXPECT_EQ(await(api.ndiCue("s-1", jpeg, "STAGE (Slides)")).imageUrl(), "https://n/1.jpg");
    const auto parts = sent().parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "source");
    EXPECT_EQ(parts[0].content, "STAGE (Slides)");
    EXPECT_EQ(parts[1].name, "image");
    EXPECT_EQ(parts[1].filename, "ndi.jpg");
    EXPECT_EQ(parts[1].contentType, "image/jpeg");
    EXPECT_EQ(parts[1].content, jpeg.toStdString());
}

// No service answers at this address, yet await returns normally and the token is cleared anyway.
TEST_F(Operations, LogoutWithTheServiceDownStillEndsTheSession) {
    ApiClient offline(QStringLiteral("http://127.0.0.1:1/api/v1"));
    offline.token = QStringLiteral("tok");
    await(offline.logout());
    EXPECT_EQ(offline.token, std::nullopt);
}
