/*
 * Drives a stream's live board through its API: scripture references are parsed into a canonical
 * form or rejected field by field, suggestions come from reference prefixes or from words, and
 * scripture, a cued song slide and an NDI still replace one another on a single board. The song
 * tests cover slide splitting, stepping that stops at both ends, edits that shrink a cued song,
 * deletes, a cue racing a delete, and validation errors. The fixture's helpers build paths from
 * the first stream and numeric song ids, and createSong also asserts the 201 reply.
 */
#include "tests/devservice/service_fixture.h"

#include <thread>

namespace devservice::testing {
namespace {

class ServiceLiveBoard : public ServiceTest {
  protected:
    Creator creator = newCreator();
    std::string stream() const { return "/api/v1/streams/" + creator.streams[0]; }

    Reply showRef(const std::string& ref) {
        return postJson(stream() + "/scripture", Json{{"ref", ref}}, creator.token);
    }
    Json createSong(const std::string& title, const std::string& body) {
        auto reply =
            postJson(stream() + "/songs", Json{{"title", title}, {"body", body}}, creator.token);
        EXPECT_EQ(reply.status, 201) << reply.raw;
        return reply.body["song"];
    }
    std::string songPath(const Json& song) const {
        return stream() + "/songs/" + std::to_string(song["id"].get<int>());
    }
};

TEST_F(ServiceLiveBoard, ReferencesAreAnsweredInCanonicalForm) {
    // Typed form against canonical answer: case, odd spacing and the typed separator are
    // normalised, the single letter J resolves to Joshua, II becomes 2, Psalm becomes Psalms, and
    // a range whose two ends match collapses to one verse.
    const std::pair<std::string, std::string> cases[] = {
        {"john 3:16", "John 3:16"},
        {"  1  cor 13 : 4 \xE2\x80\x93 7 ", "1 Corinthians 13:4-7"},
        {"Psalm 119:176", "Psalms 119:176"},
        {"J 3:16", "Joshua 3:16"},
        {"Phil 4:13", "Philippians 4:13"},
        {"II Kings 2:11", "2 Kings 2:11"},
        {"Jude 1:25", "Jude 1:25"},
        {"John 3:16-16", "John 3:16"},
    };
    for (const auto& [typed, canonical] : cases) {
        SCOPED_TRACE(typed);
        auto reply = showRef(typed);
        ASSERT_EQ(reply.status, 200) << reply.raw;
        EXPECT_EQ(reply.body["scripture"]["ref"], canonical);
        EXPECT_EQ(reply.body["live_board"], "scripture");
    }
    auto range = showRef("John 3:16-17");
    const std::string text = range.body["scripture"]["text"];
    // rfind at position 0 is a starts-with test: the range text opens with verse 16.
    EXPECT_EQ(text.rfind("For God so loved the world", 0), 0u) << text;
    EXPECT_NE(text.find("that the world through him might be saved."), std::string::npos)
        << "both verses";
}

TEST_F(ServiceLiveBoard, UnknownReferencesAreFieldErrors) {
    // Each must fail with 422: a chapter with no verse, a zero chapter or verse, a chapter or
    // verse past the book's end, a reversed range, a range end past the chapter, trailing letters
    // and an unknown book; Psalm 119:177 fails while 119:176 passes above.
    for (const std::string typed :
         {"John 3", "John 3:0", "John 0:1", "John 22:1", "John 3:37", "John 3:18-16",
          "John 3:16-40", "John 3:16a", "Xyz 1:1", "3 John 1:15", "Psalm 119:177"}) {
        SCOPED_TRACE(typed);
        auto reply = showRef(typed);
        EXPECT_EQ(reply.status, 422) << reply.raw;
        EXPECT_EQ(reply.body["message"], "The given data was invalid.");
        EXPECT_TRUE(reply.body["errors"]["ref"][0].is_string());
    }
    // A missing ref and a number in place of text are refused too; only the status is checked for
    // these.
    EXPECT_EQ(postJson(stream() + "/scripture", Json::object(), creator.token).status, 422);
    EXPECT_EQ(postJson(stream() + "/scripture", Json{{"ref", 316}}, creator.token).status, 422);
}

TEST_F(ServiceLiveBoard, SuggestionsByReferencePrefixAndByWords) {
    // Calls the suggest route with q as a query parameter and a bearer token, requires a non-empty
    // preview on every suggestion and returns the refs in the order given.
    auto refs = [&](const std::string& q) {
        std::vector<std::string> out;
        auto reply = client().Get(stream() + "/scripture/suggest", httplib::Params{{"q", q}},
                                  httplib::Headers{{"Authorization", "Bearer " + creator.token}});
        Json body = toReply(reply).body;
        for (const auto& s : body["suggestions"]) {
            EXPECT_FALSE(s["preview"].get<std::string>().empty());
            out.push_back(s["ref"]);
        }
        return out;
    };
    // A bare book prefix gives 1:1 of each matching book in canonical book order, not alphabetical
    // order.
    EXPECT_EQ(refs("jo"), (std::vector<std::string>{"Joshua 1:1", "Job 1:1", "Joel 1:1",
                                                    "Jonah 1:1", "John 1:1"}));
    EXPECT_EQ(refs("John 3:16"), std::vector<std::string>{"John 3:16"});
    // A partial verse number matches by text prefix, so 3:1 is followed by 3:10; the test pins the
    // list at eight entries.
    const auto chapter = refs("jn 3:1");
    ASSERT_EQ(chapter.size(), 8u);
    EXPECT_EQ(chapter[0], "John 3:1");
    EXPECT_EQ(chapter[1], "John 3:10");
    EXPECT_EQ(refs("John 3")[0], "John 3:1");
    EXPECT_EQ(refs("John 3:16-18"), std::vector<std::string>{"John 3:16-18"});
    const auto words = refs("love one another");
    EXPECT_NE(std::find(words.begin(), words.end(), "John 13:34"), words.end());
    // An empty query gives an empty list.
    EXPECT_TRUE(refs("").empty());
    // Search syntax typed into the box is read as words, never as a query.
    EXPECT_EQ(
        get(stream() + "/scripture/suggest?q=%22love%22%20AND%20NEAR(%29*", creator.token).status,
        200);
}

TEST_F(ServiceLiveBoard, OneKindAtATime) {
    // Slides split at blank lines and the whitespace-only line counts as blank, so the body makes
    // three slides: the first two lines together, the Twas line, and the Through many dangers
    // line.
    const Json song =
        createSong("Amazing Grace",
                   "Amazing grace, how sweet the sound\nThat saved a wretch like me\n\n"
                   "  \n'Twas grace that taught my heart to fear\n\nThrough many dangers");
    EXPECT_EQ(song["slides"].size(), 3u);
    EXPECT_EQ(song["slide_count"], 3);

    showRef("John 3:16");
    // Cueing slide 1 while a verse is shown moves the board to song.
    auto cued = postJson(songPath(song) + "/cue", Json{{"slide_index", 1}}, creator.token);
    ASSERT_EQ(cued.status, 200) << cued.raw;
    EXPECT_EQ(cued.body["song"]["text"], "'Twas grace that taught my heart to fear");
    EXPECT_EQ(cued.body["song"]["slide_index"], 1);
    EXPECT_EQ(cued.body["live_board"], "song");

    auto scripture = get(stream() + "/scripture", creator.token);
    EXPECT_TRUE(scripture.body["scripture"].is_null()) << "the song replaced the verse";
    EXPECT_EQ(scripture.body["live_board"], "song");

    // An NDI still is a multipart upload of a source name and a JPEG; it takes the board from the
    // song and clears the song cue.
    auto ndi = postMultipart(
        stream() + "/ndi",
        {textPart("source", "STAGE (ProPresenter)"), filePart("image", sampleJpeg(), "ndi.jpg")},
        creator.token);
    ASSERT_EQ(ndi.status, 200) << ndi.raw;
    EXPECT_EQ(ndi.body["ndi"]["source"], "STAGE (ProPresenter)");
    EXPECT_EQ(ndi.body["live_board"], "ndi");
    auto songs = get(stream() + "/songs", creator.token);
    EXPECT_TRUE(songs.body["cue"].is_null());
    EXPECT_EQ(songs.body["live_board"], "ndi");

    // Clearing a kind that is not shown leaves the board alone.
    EXPECT_EQ(del(stream() + "/scripture", creator.token).body["live_board"], "ndi");
    // image_url is absolute; the path after the origin serves the still while it is on the board.
    const std::string still = ndi.body["ndi"]["image_url"];
    EXPECT_EQ(get(still.substr(origin().size())).status, 200);
    // Showing scripture over the still deletes its file, so the same path answers 404 afterwards.
    showRef("Genesis 1:1");
    EXPECT_EQ(get(still.substr(origin().size())).status, 404)
        << "a still no longer shown is removed";
    // Clearing the kind that is shown leaves the board empty, reported as null.
    EXPECT_TRUE(del(stream() + "/scripture", creator.token).body["live_board"].is_null());
}

TEST_F(ServiceLiveBoard, SongSlidesStepAndStopAtTheEnds) {
    const Json song = createSong("Doxology", "Praise God\n\nfrom whom\n\nall blessings flow");
    // Stepping with nothing cued is a conflict, 409, not a validation error.
    EXPECT_EQ(postRaw(stream() + "/songs/cue/next", "{}", "application/json", creator.token).status,
              409);
    postJson(songPath(song) + "/cue", Json{{"slide_index", 1}}, creator.token);
    auto step = [&](const char* way) {
        auto reply =
            postRaw(stream() + "/songs/cue/" + way, "{}", "application/json", creator.token);
        EXPECT_EQ(reply.status, 200) << reply.raw;
        return reply.body["song"]["slide_index"].get<int>();
    };
    // Three slides give indexes 0 to 2: next from 2 stays at 2 and previous from 0 stays at 0,
    // each still answering 200.
    EXPECT_EQ(step("next"), 2);
    EXPECT_EQ(step("next"), 2);
    EXPECT_EQ(step("previous"), 1);
    EXPECT_EQ(step("previous"), 0);
    EXPECT_EQ(step("previous"), 0);

    auto index = get(stream() + "/songs", creator.token);
    EXPECT_EQ(index.body["cue"]["title"], "Doxology");
    EXPECT_EQ(index.body["cue"]["slide_count"], 3);
    EXPECT_TRUE(del(stream() + "/songs/cue", creator.token).body["live_board"].is_null());
}

TEST_F(ServiceLiveBoard, EditingAndDeletingACuedSong) {
    const Json song = createSong("Hymn", "one\n\ntwo\n\nthree");
    postJson(songPath(song) + "/cue", Json{{"slide_index", 2}}, creator.token);
    // An explicit slides list wins over the body, and the whitespace-only third slide is dropped,
    // leaving two.
    auto updated = putJson(
        songPath(song),
        Json{{"title", "Hymn (short)"}, {"body", "one\n\ntwo"}, {"slides", {"one", "two", "  "}}},
        creator.token);
    ASSERT_EQ(updated.status, 200) << updated.raw;
    EXPECT_EQ(updated.body["song"]["slide_count"], 2);
    auto index = get(stream() + "/songs", creator.token);
    // The cue was at index 2; with two slides left it lands on 1.
    EXPECT_EQ(index.body["cue"]["slide_index"], 1)
        << "the cue falls back to the last slide that exists";
    EXPECT_EQ(index.body["cue"]["title"], "Hymn (short)");

    EXPECT_EQ(del(songPath(song), creator.token).status, 200);
    // A second delete of the same id finds nothing.
    EXPECT_EQ(del(songPath(song), creator.token).status, 404);
    index = get(stream() + "/songs", creator.token);
    EXPECT_TRUE(index.body["cue"].is_null());
    EXPECT_TRUE(index.body["live_board"].is_null());
    EXPECT_EQ(index.body["songs"].size(), 0u);
}

// A cue and a delete of the same song racing each other never leave the
// board saying "song" with no song to show.
TEST_F(ServiceLiveBoard, CueRacingADeleteLeavesAConsistentBoard) {
    // Forty rounds, each with a new song; the cue runs on its own thread while the main thread
    // deletes, so either request may land first.
    for (int round = 0; round < 40; ++round) {
        const Json song = createSong("Racing " + std::to_string(round), "one\n\ntwo");
        std::thread cue([&] {
            postJson(songPath(song) + "/cue", Json{{"slide_index", 1}}, creator.token);
        });
        del(songPath(song), creator.token);
        // Joined before the round ends, since the thread holds song by reference.
        cue.join();
        const auto index = get(stream() + "/songs", creator.token);
        // Either outcome passes, as long as the board says song exactly when a cue exists.
        ASSERT_EQ(index.body["live_board"] == "song", !index.body["cue"].is_null())
            << "round " << round << ": " << index.raw;
    }
}

TEST_F(ServiceLiveBoard, BadSongsAreFieldErrors) {
    const Json song = createSong("Fine", "verse");
    struct Case {
        std::string what;
        Reply reply;
        int status;
        std::string field;
    };
    // Each reply is requested while the array is built, in order, so every request has finished
    // before any is checked; the cue cases use the one-slide Fine song, so index 1 is past its
    // end.
    const Case cases[] = {
        {"no title", postJson(stream() + "/songs", Json{{"body", "a"}}, creator.token), 422,
         "title"},
        {"blank body",
         postJson(stream() + "/songs", Json{{"title", "t"}, {"body", " \n\n "}}, creator.token),
         422, "body"},
        {"slides not a list",
         postJson(stream() + "/songs", Json{{"title", "t"}, {"slides", "a"}}, creator.token), 422,
         "slides"},
        {"slide not a text",
         postJson(stream() + "/songs", Json{{"title", "t"}, {"slides", {1}}}, creator.token), 422,
         "slides"},
        {"cue past the end",
         postJson(songPath(song) + "/cue", Json{{"slide_index", 1}}, creator.token), 422,
         "slide_index"},
        {"cue index as text",
         postJson(songPath(song) + "/cue", Json{{"slide_index", "0"}}, creator.token), 422,
         "slide_index"},
        {"unknown song",
         postJson(stream() + "/songs/999999/cue", Json{{"slide_index", 0}}, creator.token), 404,
         ""},
        {"huge id",
         putJson(stream() + "/songs/99999999999999999999999", Json{{"title", "t"}, {"body", "b"}},
                 creator.token),
         404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.raw;
        // An empty field marks the 404 cases, where only the status is checked; the id wider than
        // 64 bits must still give 404.
        if (!c.field.empty()) {
            EXPECT_TRUE(c.reply.body["errors"][c.field][0].is_string()) << c.reply.raw;
        }
    }
}

}  // namespace
}  // namespace devservice::testing
