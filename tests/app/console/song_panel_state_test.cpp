/*
 * Tests the song panel of the live board against a fake service: each test registers a reply for a
 * method and path with `answer`, optionally with a status and a delay, and then drives the panel's
 * coroutines with `await`. The tests cover showing a guessed cue at once, falling back to a reload
 * of `/songs` after a failed step or cue, checking the form before saving, asking before deleting
 * or discarding typing, and locking the form while a save is pending. Each test starts with
 * `load`, so the song list and any live cue come from one `GET /songs` reply.
 */
#include "tests/app/console/board_fixture.h"

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// Two songs: "Amazing Grace" (id 1, three slides) and "Be Thou My Vision" (id 2, one).
const std::string kSongs = R"([
    {"id":1,"title":"Amazing Grace","slides":["Amazing grace","Twas grace","Through many"],
     "slide_count":3},
    {"id":2,"title":"Be Thou My Vision","slides":["Be Thou my vision"],"slide_count":1}])";

// The cue and board arguments are spliced in as raw JSON, so "null" means none and a board mode
// must be passed with its quotes, e.g. "\"song\"".
std::string songsAnswer(const std::string& cue = "null", const std::string& board = "null") {
    return R"({"songs":)" + kSongs + R"(,"cue":)" + cue + R"(,"live_board":)" + board + "}";
}
// Builds the cue JSON without escaping, so title and text must hold no quotes or backslashes;
// `index` is zero-based, so `cue(1, ..., 0, 3)` is shown as "slide 1/3".
std::string cue(int id, const std::string& title, const std::string& text, int index, int count) {
    return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title + R"(","text":")" + text +
           R"(","slide_index":)" + std::to_string(index) + R"(,"slide_count":)" +
           std::to_string(count) + "}";
}
// Wraps a cue as the reply to a cue, next or previous request; the reply always reports the live
// board as "song".
std::string cueAnswer(const std::string& song) {
    return R"({"song":)" + song + R"(,"live_board":"song"})";
}

class SongPanel : public Board {
protected:
    // Registers the reply before awaiting the refresh, so the list is in place before the test
    // acts; a later `load` replaces the `GET /songs` reply.
    void load(const std::string& answer = songsAnswer()) {
        this->answer("GET", "/songs", answer);
        await(songs().refresh());
    }
    // Indexes the loaded list with `at`, so it throws if `load` has not run or the index is past
    // the list.
    DisplaySongItem song(int index) const { return board->songs().songs().at(index); }
};

}  // namespace

// The 150 ms delay keeps the request pending, so the state between the call and the reply can be
// checked.
TEST_F(SongPanel, ACueShowsTheFirstSlideBeforeTheServiceAnswers) {
    load();
    answer("POST", "/songs/1/cue", cueAnswer(cue(1, "Amazing Grace", "Amazing grace", 0, 3)), 200,
           150ms);
    // The task is held rather than awaited, so the assertions below see the panel while the
    // request is in flight.
    auto cueing = songs().cueSong(song(0));
    EXPECT_TRUE(songs().busy());
    EXPECT_EQ(songs().status(), "Showing “Amazing Grace” · slide 1/3");
    EXPECT_EQ(songs().liveCue()->text(), "Amazing grace");
    await(std::move(cueing));
    EXPECT_FALSE(songs().busy());
    EXPECT_EQ(sentTo("POST", "/songs/1/cue").at(0).body, R"({"slide_index":0})");
    EXPECT_EQ(sync().mode(), LiveBoardMode::Song);
}

// On slide 3 of 3, "next" leads to a song only the service can name, so the local cue stays on
// index 2 until the reply arrives.
TEST_F(SongPanel, NextOnTheLastSlideHoldsItUntilTheServiceAnswers) {
    load(songsAnswer(cue(1, "Amazing Grace", "Through many", 2, 3), "\"song\""));
    answer("POST", "/songs/cue/next",
           cueAnswer(cue(2, "Be Thou My Vision", "Be Thou my vision", 0, 1)), 200, 150ms);
    auto stepping = songs().nudge(true);
    EXPECT_EQ(songs().liveCue()->slideIndex(), 2);
    EXPECT_EQ(songs().liveCue()->text(), "Through many");
    await(std::move(stepping));
    EXPECT_EQ(songs().status(), "Showing “Be Thou My Vision” · slide 1/1");

    answer("POST", "/songs/cue/previous", cueAnswer(cue(1, "Amazing Grace", "Twas grace", 1, 3)),
           200, 150ms);
    // Reloading puts song 1's last slide back as live, since the step before left song 2 live;
    // stepping back from index 2 then guesses "Twas grace" at once.
    load(songsAnswer(cue(1, "Amazing Grace", "Through many", 2, 3), "\"song\""));
    stepping = songs().nudge(false);
    EXPECT_EQ(songs().liveCue()->text(), "Twas grace");
    await(std::move(stepping));
}

TEST_F(SongPanel, AFailedStepFallsBackToWhatTheServiceHolds) {
    load(songsAnswer(cue(1, "Amazing Grace", "Amazing grace", 0, 3), "\"song\""));
    // The service no longer shows a song: the message stays.
    answer("POST", "/songs/cue/next",
           answers::failure("No song is on the listen page. Cue a song first."), 409);
    // This reload has no cue, so the live cue clears, but the status keeps the service's own
    // message.
    answer("GET", "/songs", songsAnswer());
    await(songs().nudge(true));
    EXPECT_FALSE(songs().liveCue());
    EXPECT_EQ(songs().status(), "No song is on the listen page. Cue a song first.");
    EXPECT_FALSE(songs().busy());

    // The service still shows a slide: the reload tells what is live.
    answer("POST", "/songs/2/cue", answers::failure("That slide does not exist."), 422);
    answer("GET", "/songs", songsAnswer(cue(1, "Amazing Grace", "Twas grace", 1, 3), "\"song\""));
    // The second argument is the slide index and is sent as the body; the service rejects index 4,
    // and the reload's cue (index 1 of 3) becomes live, shown as "slide 2/3".
    await(songs().cueSong(song(1), 4));
    EXPECT_EQ(sentTo("POST", "/songs/2/cue").at(0).body, R"({"slide_index":4})");
    EXPECT_EQ(songs().liveCue()->id(), 1);
    EXPECT_EQ(songs().status(), "Showing “Amazing Grace” · slide 2/3");
}

TEST_F(SongPanel, ASongCueIsIgnoredWhileTheBoardShowsAnotherKind) {
    // With the board showing "ndi", the song cue in the reply is not taken as live, though the
    // list still loads.
    load(songsAnswer(cue(1, "Amazing Grace", "Amazing grace", 0, 3), "\"ndi\""));
    EXPECT_FALSE(songs().liveCue());
    EXPECT_EQ(songs().status(), SongPanelState::kNothingLive);
    EXPECT_EQ(sync().mode(), LiveBoardMode::Ndi);
    EXPECT_EQ(songs().songs().size(), 2);

    // A failed refresh only changes the status; the two songs loaded before stay listed.
    answer("GET", "/songs", "{}", 500);
    await(songs().refresh());
    EXPECT_EQ(songs().status(), "Could not load songs");
    EXPECT_EQ(songs().songs().size(), 2);
}

TEST_F(SongPanel, SavingChecksTheFormAndSaysWhatItDid) {
    load();
    await(songs().openForm());
    songs().setTitleEntry(QStringLiteral("Hymn"));
    songs().setBodyEntry(QStringLiteral(" \n  \n"));
    // A body of only blank lines is rejected before any request, so the only request recorded is
    // the one from `load`.
    await(songs().save());
    EXPECT_EQ(songs().status(),
              "Enter a title and at least one slide (blank line between slides).");
    EXPECT_TRUE(server.requests().size() == 1u);

    // A rejected save keeps the form open and the entries as typed.
    answer("POST", "/songs", answers::failure("The title may be at most 200 characters."), 422);
    songs().setBodyEntry(QStringLiteral("Verse one\n\nVerse two"));
    await(songs().save());
    EXPECT_EQ(songs().status(), "The title may be at most 200 characters.");
    EXPECT_TRUE(songs().formOpen());
    EXPECT_EQ(songs().titleEntry(), "Hymn");

    // A 201 closes and clears the form and reloads the list, which is the second `GET /songs`.
    answer("POST", "/songs",
           R"({"song":{"id":3,"title":"Hymn","slides":["Verse one","Verse two"]}})", 201);
    await(songs().save());
    EXPECT_EQ(songs().status(), "Song saved");
    EXPECT_FALSE(songs().formOpen());
    EXPECT_EQ(songs().titleEntry(), "");
    EXPECT_EQ(sentTo("GET", "/songs").size(), 2u);

    // Opening the form for a song fills it, with slides joined by blank lines, and sets
    // `editingId`, so the next save sends `PUT /songs/1`.
    await(songs().openForm(song(0)));
    EXPECT_EQ(songs().editingId(), 1);
    EXPECT_EQ(songs().bodyEntry(), "Amazing grace\n\nTwas grace\n\nThrough many");
    answer("PUT", "/songs/1", R"({"song":{"id":1,"title":"Amazing Grace","slides":["A"]}})");
    await(songs().save());
    EXPECT_EQ(songs().status(), "Song updated");
    EXPECT_EQ(sentTo("PUT", "/songs/1").size(), 1u);
}

TEST_F(SongPanel, DeletingAsksFirst) {
    load();
    QStringList asked;
    bool yes = false;
    // The hook captures `asked` and `yes` by reference, so setting `yes` later changes the answer
    // to the next question.
    songs().ask = [&](Question question) -> QCoro::Task<bool> {
        asked << question.title << question.text << question.yes;
        co_return yes;
    };
    // A "no" sends no delete request.
    await(songs().deleteSong(song(0)));
    EXPECT_EQ(asked, QStringList({"Delete song?", "Delete “Amazing Grace”?", "Delete"}));
    EXPECT_TRUE(sentTo("DELETE", "/songs/1").empty());

    yes = true;
    answer("DELETE", "/songs/1", R"({"deleted":true})");
    await(songs().deleteSong(song(0)));
    EXPECT_EQ(sentTo("DELETE", "/songs/1").size(), 1u);
    EXPECT_EQ(songs().status(), "Song deleted");
    // A delete reloads the list, so there is a second `GET /songs`.
    EXPECT_EQ(sentTo("GET", "/songs").size(), 2u);
    EXPECT_FALSE(songs().busy());
}

TEST_F(SongPanel, SlidesOfACardAndTheLocalCue) {
    load(R"({"songs":[{"id":5,"title":"Untitled","slides":[]}],
             "cue":{"id":5,"title":"Untitled","text":"Only line","slide_index":0,"slide_count":1},
             "live_board":"song"})");
    // A song the service lists without slides shows the live text as its one slide.
    EXPECT_EQ(songs().slidesFor(song(0)), QList<QString>({"Only line"}));
    const auto local = songs().localCueFrom(song(0), 7);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->slideIndex(), 0);
    // Once the board is marked as showing scripture, the song has no slides and no local cue can
    // be made from it.
    sync().markScripture();
    EXPECT_TRUE(songs().slidesFor(song(0)).isEmpty());
    EXPECT_FALSE(songs().localCueFrom(song(0), 0));
}

TEST_F(SongPanel, AGuessThatNeverReachedTheListenPageGivesWayWhenTheReloadFailsToo) {
    load(songsAnswer(cue(1, "Amazing Grace", "Amazing grace", 0, 3), "\"song\""));
    answer("POST", "/songs/cue/next", answers::failure("Could not advance slide"), 500);
    answer("GET", "/songs", "{}", 500);
    // Both the step and the reload fail, so the live cue stays on the last slide the service
    // confirmed (index 0), not on the guessed index 1.
    await(songs().nudge(true));
    // Slide 1 is what the service last confirmed; slide 2 never got there.
    ASSERT_TRUE(songs().liveCue());
    EXPECT_EQ(songs().liveCue()->slideIndex(), 0);
    EXPECT_EQ(songs().status(), "Could not load songs");
    EXPECT_FALSE(songs().busy());

    // Nothing confirmed: a guessed cue goes altogether.
    board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
    load();
    answer("POST", "/songs/2/cue", answers::failure("Could not cue song"), 500);
    answer("GET", "/songs", "{}", 500);
    await(songs().cueSong(song(1)));
    EXPECT_FALSE(songs().liveCue());
}

TEST_F(SongPanel, FailuresOtherThanTheServicesAreToldToo) {
    load(songsAnswer(cue(1, "Amazing Grace", "Amazing grace", 0, 3), "\"song\""));
    // An answer that cannot be read as text is no cue.
    answer("POST", "/songs/cue/next", "{\"song\":\"\xff\xfe\"}");
    await(songs().nudge(true));
    EXPECT_EQ(songs().status(), "Showing “Amazing Grace” · slide 1/3");  // the reload's truth
    answer("GET", "/songs", songsAnswer());
    // This failed cue ends with the connection message as status and no live cue, even though the
    // reload runs with a reply that has no cue.
    answer("POST", "/songs/2/cue", "{\"song\":\"\xff\xfe\"}");
    await(songs().cueSong(song(1)));
    EXPECT_EQ(songs().status(), "Could not cue song. Check your connection.");
    EXPECT_FALSE(songs().liveCue());
}

TEST_F(SongPanel, UnsavedTypingIsDroppedOnlyWhenTheOperatorSaysSo) {
    load();
    QStringList asked;
    bool discard = false;
    songs().ask = [&](Question question) -> QCoro::Task<bool> {
        asked << question.title << question.text;
        co_return discard;
    };
    await(songs().openForm(song(0)));
    // Moving between songs without typing asks nothing and switches the song being edited.
    await(songs().openForm(song(1)));  // nothing typed yet: no question
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(songs().editingId(), 2);

    songs().setBodyEntry(QStringLiteral("Be Thou my vision\n\nO Lord of my heart"));
    // Typing is pending, so opening a blank form asks first; a "no" leaves the song being edited
    // and the typed body as they were.
    await(songs().openForm());
    EXPECT_EQ(asked, QStringList({"Discard changes?",
                                  "Your changes to “Be Thou My Vision” are not saved. Discard them?"}));
    EXPECT_EQ(songs().editingId(), 2);
    EXPECT_EQ(songs().bodyEntry(), "Be Thou my vision\n\nO Lord of my heart");
    await(songs().openForm(song(1)));  // the song being edited: the typing stays
    // Two entries mean only the one question was asked: reopening the song being edited keeps the
    // typing and asks nothing.
    EXPECT_EQ(asked.size(), 2);

    discard = true;
    await(songs().openForm());
    EXPECT_EQ(songs().editingId(), std::nullopt);
    EXPECT_EQ(songs().bodyEntry(), "");
}

TEST_F(SongPanel, TheFormTakesNoTypingWhileASaveIsOnItsWay) {
    load();
    await(songs().openForm());
    songs().setTitleEntry(QStringLiteral("Hymn"));
    songs().setBodyEntry(QStringLiteral("Verse one"));
    answer("POST", "/songs", R"({"song":{"id":3,"title":"Hymn","slides":["Verse one"]}})", 201,
           150ms);
    auto saving = songs().save();
    EXPECT_TRUE(songs().saving());
    // While the save is pending, edits to the body are ignored.
    songs().setBodyEntry(QStringLiteral("Verse one\n\nVerse two"));
    EXPECT_EQ(songs().bodyEntry(), "Verse one");
    await(std::move(saving));
    EXPECT_FALSE(songs().saving());
    // The sent body was taken before that edit, so it lacks "Verse two".
    EXPECT_EQ(sentTo("POST", "/songs").at(0).body.find("Verse two"), std::string::npos);
}
