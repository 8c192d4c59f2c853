/*
 * Tests the live board's panels against two services: the scripted one from Board, and a real
 * development service in BoardOnStandIn. The checks cover four things. When one kind of content
 * goes live, the other panels let go of their cue. A fresh board loads each panel at start. A
 * verse the service refuses leaves the previous verse on screen. Typing, suggesting and showing a
 * verse works, and then a song takes over.
 */
#include "tests/app/console/board_fixture.h"
#include "tests/devservice/service_fixture.h"

using testsupport::await;
using testsupport::waitUntil;

namespace {

const std::string kSongCue =
    R"({"song":{"id":1,"title":"Amazing Grace","text":"Amazing grace",
                "slide_index":0,"slide_count":2},
        "live_board":"song"})";
const std::string kSongsAnswer =
    R"({"songs":[{"id":1,"title":"Amazing Grace","slides":["Amazing grace","Twas grace"]}],
        "cue":null})";

}  // namespace

TEST_F(Board, EachPanelLetsGoOfItsItemWhenAnotherKindGoesLive) {
    answer("GET", "/songs", kSongsAnswer);
    await(songs().refresh());
    answer("POST", "/scripture", answers::scripture("John 3:16", "For God so loved"));
    await(scripture().show(QStringLiteral("jn 3:16")));
    answer("POST", "/songs/1/cue", kSongCue);
    await(songs().cueSong(songs().songs().at(0)));

    // Typed as "jn 3:16", the entry now holds the service's form "John 3:16". It stays there after
    // the cue is lost, so the operator can show it again.
    EXPECT_FALSE(scripture().liveCue());
    EXPECT_EQ(scripture().status(), "No scripture on listen");
    EXPECT_EQ(scripture().entry(), "John 3:16");
    EXPECT_EQ(songs().status(), "Showing “Amazing Grace” · slide 1/2");

    // This reuses the POST /scripture answer scripted above. Scripted answers keep serving repeat
    // requests.
    await(scripture().show(QStringLiteral("John 3:16")));
    EXPECT_FALSE(songs().liveCue());
    EXPECT_EQ(songs().status(), "No song on listen");

    // The NDI panel clearing its still blanks nobody else.
    sync().markNdi();
    sync().markCleared();
    // markNdi is another kind going live, so scripture has already let go of its cue, and the
    // clear that follows does not bring it back.
    EXPECT_FALSE(scripture().liveCue());
    await(scripture().show(QStringLiteral("John 3:16")));
    // A clear reported while scripture is live leaves its cue in place, as the two checks below
    // require.
    sync().markCleared();
    EXPECT_TRUE(scripture().liveCue());
    EXPECT_EQ(scripture().status(), "Showing John 3:16 on listen");
}

TEST_F(Board, AFreshBoardLoadsEveryPanelFromTheService) {
    answer("GET", "/scripture", answers::scripture("Psalms 23:1", "The LORD is my shepherd"));
    answer("GET", "/songs", kSongsAnswer);
    board->start();
    // start() is not awaited, so the test polls until both panels have loaded.
    ASSERT_TRUE(waitUntil([&] { return scripture().liveCue() && !songs().songs().isEmpty(); }));
    // The first board's requests are still on the server's record, which is why each route is
    // expected to have been hit twice.
    board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
    board->start();
    // The panels load side by side: either request may arrive first.
    EXPECT_TRUE(waitUntil([&] {
        return sentTo("GET", "/songs").size() == 2 && sentTo("GET", "/scripture").size() == 2;
    }));
}

// The same board against the real stand-in service and its King James text.
class BoardOnStandIn : public devservice::testing::ServiceTest {
protected:
    void SetUp() override {
        // Each test gets a fresh creator from the service, and uses its token and its first
        // stream.
        const auto creator = newCreator();
        api.token = QString::fromStdString(creator.token);
        board = std::make_unique<ChurchLiveBoardState>(
            api, QString::fromStdString(creator.streams.front()), nullptr, clock);
    }

    ApiClient api{QString::fromStdString(origin() + "/api/v1")};
    ManualClock clock;
    std::unique_ptr<ChurchLiveBoardState> board;
};

TEST_F(BoardOnStandIn, AVerseTheTableAllowsButTheTextLacksIsRefusedAndTheBoardStaysUsable) {
    ScripturePanelState& scripture = board->scripture();
    await(scripture.show(QStringLiteral("3 jn 1:14")));
    ASSERT_EQ(scripture.status(), "Showing 3 John 1:14 on listen");
    // The verse table allows a verse 15, so the next target is offered even though the text has no
    // such verse.
    ASSERT_EQ(scripture.nextVerseTarget(), "3 John 1:15");  // the table counts 15 verses

    await(scripture.nudgeVerse(true));
    EXPECT_EQ(scripture.status(), "3 John 1:15 is not in the King James text.");
    // The refused nudge leaves the live cue and the mode unchanged, and busy() is cleared, so the
    // panel can still be used.
    EXPECT_EQ(scripture.liveCue()->ref(), "3 John 1:14");
    EXPECT_EQ(board->sync().mode(), LiveBoardMode::Scripture);
    EXPECT_FALSE(scripture.busy());

    // Stepping back counts from the live 1:14, not from the refused 1:15, which is how 1:13 comes
    // out.
    await(scripture.nudgeVerse(false));
    EXPECT_EQ(scripture.status(), "Showing 3 John 1:13 on listen");
}

TEST_F(BoardOnStandIn, TypeSearchShowThenASongTakesOver) {
    ScripturePanelState& scripture = board->scripture();
    SongPanelState& songs = board->songs();
    board->start();
    ASSERT_TRUE(waitUntil([&] { return scripture.status() == "No scripture on listen"; }));

    for (const QString& text : {QStringLiteral("j"), QStringLiteral("jn")})
        scripture.onQueryChanged(text, {text.size(), text.size()});
    const QString typed = scripture.entry() + QStringLiteral("3:16");
    scripture.onQueryChanged(typed, {typed.size(), typed.size()});
    // Suggestions wait for the delay on the manual clock, so nothing is fetched until the clock is
    // moved on.
    clock.advance(ScripturePanelState::kSuggestDelay);
    ASSERT_TRUE(waitUntil([&] { return !scripture.suggestions().isEmpty(); }));
    EXPECT_EQ(scripture.suggestions().first().ref(), "John 3:16");
    EXPECT_TRUE(scripture.suggestions().first().preview().startsWith("For God so loved"));
    // The cursor {9, 9} sits at the end of a nine-character entry such as "John 3:16".
    ASSERT_TRUE(scripture.keyPressed(ScripturePanelState::EntryKey::Enter, {9, 9}));
    ASSERT_TRUE(waitUntil([&] { return scripture.liveCue() && !scripture.busy(); }));
    EXPECT_TRUE(scripture.liveCue()->text().startsWith("For God so loved the world"));

    await(songs.openForm());
    songs.setTitleEntry(QStringLiteral("Amazing Grace"));
    // A blank line and a whitespace-only line separate slides and are not slides themselves, which
    // is why two slides are expected.
    songs.setBodyEntry(
        QStringLiteral("Amazing grace, how sweet the sound\n\n  \n'Twas grace that taught"));
    await(songs.save());
    ASSERT_EQ(songs.status(), "Song saved");
    ASSERT_EQ(songs.songs().size(), 1);
    EXPECT_EQ(songs.songs().at(0).slideCount(), 2);

    await(songs.cueSong(songs.songs().at(0)));
    EXPECT_EQ(scripture.status(), "No scripture on listen");
    await(songs.nudge(true));
    EXPECT_EQ(songs.status(), "Showing “Amazing Grace” · slide 2/2");
    // A nudge past the last slide stays on it, so the index remains 1, the second of two slides.
    await(songs.nudge(true));
    EXPECT_EQ(songs.liveCue()->slideIndex(), 1);
}
