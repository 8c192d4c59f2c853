// The live board's widgets on a scripted service: what the operator types,
// presses and sees.

#include "app/console/church_live_board_state.h"
#include "app/console/manual_clock.h"
#include "app/panels/board/advance_layout.h"
#include "app/panels/board/advance_panel.h"
#include "app/panels/board/church_live_board.h"
#include "app/panels/board/scripture_entry.h"
#include "app/panels/board/scripture_panel.h"
#include "app/panels/board/scripture_transcript.h"
#include "app/panels/board/song_panel.h"
#include "app/panels/common/live_box.h"
#include "app/panels/common/row_list.h"
#include "app/services/api_client.h"
#include "tests/app/console/fake_speech_recognizer.h"
#include "tests/support/async.h"
#include "tests/support/dialogs.h"
#include "tests/support/scripted_server.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Two songs with four slides and one slide, and nothing cued or live, so the cards read "4 slides"
// and "1 slide" and open() can wait for exactly two cards.
const std::string kSongs = R"({"songs":[
    {"id":1,"title":"Amazing Grace",
     "slides":["Amazing grace","Twas grace","Through many","When we"]},
    {"id":2,"title":"Doxology","slides":["Praise God"]}],"cue":null,"live_board":null})";

// Each test gets a scripted HTTP server, an ApiClient aimed at it, a clock that moves only when
// told to and a fake recognizer whose hear() calls stand in for speech.
class LiveBoardWidgets : public ::testing::Test {
protected:
    // The load answers are set before any board exists, so the GETs a board sends as it loads find
    // replies. A test that needs a different first answer sets it again before open(), as
    // StepButtonsFollowTheLiveVerse does with /scripture.
    LiveBoardWidgets() {
        api.token = QStringLiteral("tok");
        answer("GET", "/scripture", R"({"scripture":null,"live_board":null})");
        answer("GET", "/songs", kSongs);
    }

    // Routes are given relative to the stream, so "/songs" becomes "/api/v1/streams/s1/songs"; the
    // status defaults to 200.
    void answer(const std::string& method, const std::string& route, std::string body,
                int status = 200) {
        server.on(method, "/api/v1/streams/s1" + route, {status, std::move(body)});
    }
    // Adding each bool match to n counts the matching requests, so one load plus one reload of
    // /songs gives 2.
    size_t sent(const std::string& method, const std::string& route) const {
        size_t n = 0;
        for (const auto& r : server.requests())
            n += r.method == method && r.path == "/api/v1/streams/s1" + route;
        return n;
    }

    // A board on screen, loaded.
    ChurchLiveBoard& open() {
        // The board gets the manual clock, a default NdiPlatform and speech backed by the shared
        // fake recognizer. At 1400 tall, every panel fits without scrolling. The wait for two
        // cards means the /songs answer has been applied, and EXPECT lets a test go on and report
        // its own failures if it has not.
        board = std::make_unique<ChurchLiveBoard>(api, QStringLiteral("s1"), nullptr, nullptr,
                                                  clock, NdiPlatform{}, SpeechPlatform(recognizer));
        board->resize(560, 1400);
        board->show();
        EXPECT_TRUE(waitUntil([&] { return songPanel().cards().size() == 2; }));
        return *board;
    }
    ScripturePanel& scripturePanel() { return *board->scripturePanel(); }
    SongPanel& songPanel() { return *board->songPanel(); }
    template <class T = QPushButton>
    T* find(QWidget& in, const char* name) {
        T* found = in.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Members are built in declaration order, so server exists before api reads server.url().
    // board is destroyed first, while the api, clock and recognizer it was given are still alive.
    testsupport::ScriptedServer server;
    ApiClient api{QString::fromStdString(server.url("/api/v1"))};
    ManualClock clock;
    // Shared so the board's SpeechPlatform and the test hold the same recognizer, and the test can
    // speak into the board through hear().
    std::shared_ptr<testsupport::FakeSpeechRecognizer> recognizer =
        std::make_shared<testsupport::FakeSpeechRecognizer>();
    std::unique_ptr<ChurchLiveBoard> board;
};

}  // namespace

// "jn" completes to "John " with the caret after the space (position 5), and the verse typed next
// lands after it. "jo" matches a book by prefix and leaves "shua" as the ghost.
TEST_F(LiveBoardWidgets, TypingInTheEntryCompletesTheBookAndDrawsTheGhost) {
    open();
    ScriptureEntry* entry = scripturePanel().entry();
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("jn"));
    EXPECT_EQ(entry->text(), "John ");
    EXPECT_EQ(entry->cursorPosition(), 5);
    QTest::keyClicks(entry, QStringLiteral("3:16"));
    EXPECT_EQ(entry->text(), "John 3:16");

    entry->clear();
    QTest::keyClicks(entry, QStringLiteral("jo"));
    EXPECT_EQ(entry->ghost(), "shua");
    // The ghost letters are really drawn after the text.
    const QImage withGhost = entry->grab().toImage();
    // The picture must change when the ghost is removed, which proves it is painted. It is set
    // back before Tab, because Tab accepts whatever ghost is current, here giving "Joshua ".
    entry->setGhost(QString());
    EXPECT_NE(entry->grab().toImage(), withGhost);
    entry->setGhost(QStringLiteral("shua"));

    QTest::keyClick(entry, Qt::Key_Tab);
    EXPECT_EQ(entry->text(), "Joshua ");
}

// The answers are registered before typing, because the fetch only starts once the suggest delay
// has passed on the manual clock.
TEST_F(LiveBoardWidgets, SuggestionsByKeyboardAndEnterShowsTheHighlightedOne) {
    open();
    answer("GET", "/scripture/suggest", R"({"suggestions":[
        {"ref":"John 3:16","preview":"For God so loved the world"},
        {"ref":"John 3:17","preview":"For God sent not his Son"}]})");
    ScriptureEntry* entry = scripturePanel().entry();
    QTest::keyClicks(entry, QStringLiteral("jn3:1"));
    // The manual clock never moves by itself, so advancing exactly kSuggestDelay is what fires the
    // suggestion request.
    clock.advance(ScripturePanelState::kSuggestDelay);
    RowList* list = scripturePanel().suggestionList();
    ASSERT_TRUE(waitUntil([&] { return list->count() == 2; }));
    EXPECT_EQ(list->highlighted(), 0);
    // Down moves the highlight from row 0 to row 1, and Return then sends the highlighted row,
    // John 3:17, rather than the typed "jn3:1".
    QTest::keyClick(entry, Qt::Key_Down);
    EXPECT_EQ(list->highlighted(), 1);

    // This reply both names the verse and marks scripture as the live board, which is what turns
    // the live box on and sets its caption.
    answer("POST", "/scripture",
           R"({"scripture":{"ref":"John 3:17","text":"For God sent not his Son"},
                                    "live_board":"scripture"})");
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return scripturePanel().liveBox()->live(); }));
    EXPECT_EQ(scripturePanel().liveBox()->caption(), "LIVE: John 3:17");
    EXPECT_EQ(entry->text(), "John 3:17");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(scripturePanel().statusLabel()->text(), "Showing John 3:17 on listen");
    // The list keeps its 120-pixel place after it empties, so the widgets below do not jump.
    EXPECT_EQ(list->height(), 120);  // the list's place stays when it empties
}

// The board loads with John 21:25 live. The test expects Next to be disabled and Prev to be
// enabled, with its tooltip naming the verse before it.
TEST_F(LiveBoardWidgets, StepButtonsFollowTheLiveVerse) {
    answer("GET", "/scripture", R"({"scripture":{"ref":"John 21:25","text":"And there are also"},
                                   "live_board":"scripture"})");
    open();
    ASSERT_TRUE(waitUntil([&] { return scripturePanel().liveBox()->live(); }));
    EXPECT_FALSE(find(scripturePanel(), "scriptureNext")->isEnabled());
    EXPECT_TRUE(find(scripturePanel(), "scripturePrev")->isEnabled());
    EXPECT_EQ(find(scripturePanel(), "scripturePrev")->toolTip(), "John 21:24");
}

// The transcript is hidden until listening starts. The picker names the microphone as its source.
TEST_F(LiveBoardWidgets, ListeningShowsTheTranscriptAndAnOfferOneClickFromGone) {
    open();
    QPushButton* toggle = scripturePanel().listenToggle();
    ScriptureTranscript* transcript = scripturePanel().transcript();
    EXPECT_EQ(toggle->text(), "Listen for scripture");
    EXPECT_FALSE(transcript->isVisible());
    const QImage offLook = toggle->grab().toImage();

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toggle->text() == "Stop listening"; }));
    EXPECT_NE(toggle->grab().toImage(), offLook);  // filled icon, accent colour
    EXPECT_TRUE(transcript->isVisible());
    EXPECT_EQ(transcript->caption(), "Live transcript");
    EXPECT_EQ(transcript->body(), "Listening…");
    EXPECT_EQ(transcript->inputPicker()->currentText(), "SOURCE microphone");

    // The panel height is taken before any words arrive, to check that partial and final text
    // redraw in place without resizing.
    const int height = scripturePanel().height();
    recognizer->hear(QStringLiteral("turn with me to john"));
    EXPECT_EQ(transcript->caption(), "Hearing…");
    // A hear() call is partial (final is false). hearFinal() with the same words must change how
    // they are drawn.
    EXPECT_FALSE(transcript->heard().final);
    const QImage partial = transcript->grab().toImage();
    recognizer->hearFinal(QStringLiteral("turn with me to john"));
    EXPECT_NE(transcript->grab().toImage(), partial);  // upright, full colour
    EXPECT_EQ(scripturePanel().height(), height);      // nothing moves as words come

    // A spoken reference becomes an offer: the confirm bar asks before anything goes on air, and
    // the status repeats what was heard.
    recognizer->hear(QStringLiteral("john three sixteen"));
    ASSERT_TRUE(scripturePanel().confirmBar()->isVisible());
    EXPECT_EQ(find<QLabel>(scripturePanel(), "scriptureConfirmText")->text(),
              "Show John 3:16 on listen?");
    EXPECT_EQ(scripturePanel().statusLabel()->text(), "Heard: John 3:16");
    QTest::mouseClick(find(scripturePanel(), "scriptureConfirmDismiss"), Qt::LeftButton);
    EXPECT_FALSE(scripturePanel().confirmBar()->isVisible());
    // After the offer is dismissed, letting the whole offer delay pass must still send no POST, so
    // a dismissed offer never goes live by timing out.
    clock.advance(ScriptureListening::kOfferDelay);
    EXPECT_EQ(sent("POST", "/scripture"), 0u);

    // Turning listening off hides the transcript again and reports that recognition is off.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toggle->text() == "Listen for scripture"; }));
    EXPECT_FALSE(transcript->isVisible());
    EXPECT_EQ(scripturePanel().statusLabel()->text(), "Speech recognition off");
}

// On a small window the board scrolls: an offer out of sight would go on air
// without the operator having had the chance to refuse it.
TEST_F(LiveBoardWidgets, AnOfferBelowTheFoldIsScrolledIntoView) {
    // The board is built here instead of through open(), so it can sit in a 560×420 scroll area
    // that is shorter than its content.
    board = std::make_unique<ChurchLiveBoard>(api, QStringLiteral("s1"), nullptr, nullptr, clock,
                                              NdiPlatform{}, SpeechPlatform(recognizer));
    QScrollArea area;
    area.setWidgetResizable(true);
    // QScrollArea takes ownership of the board, so the fixture's pointer is released and left
    // empty, and the board dies with the area.
    area.setWidget(board.release());
    area.resize(560, 420);
    area.show();
    auto* panel = area.widget()->findChild<ScripturePanel*>();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->listenToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->listenToggle()->text() == "Stop listening"; }));
    // The bar's top-left corner is mapped into viewport coordinates, and the whole bar must lie
    // inside the visible rectangle. It is polled, because the scroll can happen after the bar
    // appears.
    const auto inView = [&] {
        const QRect bar(panel->confirmBar()->mapTo(area.viewport(), QPoint(0, 0)),
                        panel->confirmBar()->size());
        return area.viewport()->rect().contains(bar);
    };
    recognizer->hear(QStringLiteral("john three sixteen"));
    ASSERT_TRUE(panel->confirmBar()->isVisible());
    EXPECT_TRUE(waitUntil(inView));
}

// Card counts use the singular for one slide. No card is given a hidden "empty" label while songs
// exist.
TEST_F(LiveBoardWidgets, SongCardsCountSlidesAndGoLiveHighlightsTheCard) {
    open();
    EXPECT_EQ(find<QLabel>(*songPanel().cards()[0], "songCardCount")->text(), "4 slides");
    EXPECT_EQ(find<QLabel>(*songPanel().cards()[1], "songCardCount")->text(), "1 slide");
    EXPECT_TRUE(find<QLabel>(songPanel(), "songEmpty")->isHidden());

    // slide_index 0 of slide_count 4 shows as "SLIDE 1/4", and Next stays enabled because later
    // slides remain.
    answer("POST", "/songs/1/cue",
           R"({"song":{"id":1,"title":"Amazing Grace","text":"Amazing grace",
                                       "slide_index":0,"slide_count":4},"live_board":"song"})");
    const int scriptureHeight = scripturePanel().height();
    QTest::mouseClick(find(*songPanel().cards()[0], "songGoLive"), Qt::LeftButton);
    // Waiting for the request alone is not enough: the state must also have left busy, meaning the
    // reply has been applied.
    ASSERT_TRUE(waitUntil(
        [&] { return sent("POST", "/songs/1/cue") == 1 && !songPanel().state().busy(); }));
    EXPECT_EQ(songPanel().liveBox()->caption(), "LIVE: Amazing Grace · SLIDE 1/4");
    // Only the cued song's slide list highlights the live slide. The other card reports -1,
    // meaning no highlight.
    EXPECT_EQ(songPanel().cards()[0]->slideList()->highlighted(), 0);
    EXPECT_EQ(songPanel().cards()[1]->slideList()->highlighted(), -1);
    EXPECT_TRUE(find(songPanel(), "songNext")->isEnabled());
    EXPECT_EQ(scripturePanel().height(), scriptureHeight);  // nothing above the song moved
}

// Editing the first song puts its slides into the lyrics box separated by blank lines, and the
// preview splits them back into four rows.
TEST_F(LiveBoardWidgets, EditFillsTheFormAndCancellingTheDeleteDialogSendsNothing) {
    open();
    QTest::mouseClick(find(*songPanel().cards()[0], "songEdit"), Qt::LeftButton);
    EXPECT_TRUE(songPanel().form()->isVisible());
    EXPECT_EQ(find<QLineEdit>(songPanel(), "songTitle")->text(), "Amazing Grace");
    EXPECT_EQ(find<QPlainTextEdit>(songPanel(), "songLyrics")->toPlainText(),
              "Amazing grace\n\nTwas grace\n\nThrough many\n\nWhen we");
    EXPECT_EQ(find<RowList>(songPanel(), "songFormPreview")->count(), 4);

    QTest::mouseClick(find(*songPanel().cards()[1], "songDelete"), Qt::LeftButton);
    QDialog* dialog = nullptr;
    // The assignment inside the lambda keeps the dialog it finds, once the delete confirmation
    // appears under its object name.
    ASSERT_TRUE(waitUntil([&] { return (dialog = board->findChild<QDialog*>("song-delete-dialog")); }));
    EXPECT_EQ(dialog->windowTitle(), "Delete song?");
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Delete “Doxology”?")) << texts.join('|').toStdString();
    // Here the answer is armed after the dialog is already open. The flag it returns must be true
    // once the dialog has closed.
    const auto cancelled = testsupport::answerDialog(QStringLiteral("song-delete-dialog"),
                                                     QStringLiteral("Cancel"));
    ASSERT_TRUE(waitUntil([&] { return !board->findChild<QDialog*>("song-delete-dialog"); }));
    EXPECT_TRUE(*cancelled);
    // Cancelling sends no DELETE and leaves the song state idle.
    EXPECT_EQ(sent("DELETE", "/songs/2"), 0u);
    EXPECT_FALSE(songPanel().state().busy());
}

// The answer arrives as a person's click does, through the running event loop.
TEST_F(LiveBoardWidgets, DeleteAskedAndConfirmedDeletesTheSong) {
    // The DELETE reply and the dialog answer are both set before the click, so the dialog is
    // answered as soon as it appears.
    open();
    answer("DELETE", "/songs/2", "{}");
    const auto confirmed = testsupport::answerDialog(QStringLiteral("song-delete-dialog"),
                                                     QStringLiteral("Delete"));
    QTest::mouseClick(find(*songPanel().cards()[1], "songDelete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *confirmed; }));
    ASSERT_TRUE(waitUntil([&] { return sent("DELETE", "/songs/2") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return songPanel().state().status() == "Song deleted"; }));
    // The list is loaded again once the song is gone.
    EXPECT_TRUE(waitUntil([&] { return sent("GET", "/songs") == 2; }));
}

// With the church flag on, the workspace holds a live board in a scroll area beside or above the
// gallery. At 1000 wide the two are stacked, and at 1400 they sit side by side.
TEST_F(LiveBoardWidgets, TheAdvanceWorkspaceArrangesAndRebuildsTheBoard) {
    AdvancePanel::Inputs church{true, QStringLiteral("s1"), nullptr, &api};
    auto advance = std::make_unique<AdvancePanel>(church);
    advance->resize(1000, 800);
    advance->show();
    ASSERT_TRUE(advance->liveBoard());
    auto* scroll = advance->findChild<QScrollArea*>("liveBoardScroll");
    EXPECT_LT(scroll->geometry().bottom(), advance->galleryArea()->geometry().top());  // stacked
    advance->resize(1400, 800);
    EXPECT_LT(scroll->geometry().right(),
              advance->galleryArea()->geometry().left());  // side by side
    // A short window keeps the board usable and scrolls the workspace rather
    // than letting the gallery spill out.
    advance->resize(800, 260);
    auto* page = advance->findChild<QScrollArea*>("advancePage");
    EXPECT_GE(scroll->height(), kMinBoardHeight);
    // QRect::bottom() is top + height - 1, so adding 1 shows the gallery ends exactly where the
    // page's content ends.
    EXPECT_EQ(advance->galleryArea()->geometry().bottom() + 1, page->widget()->height());
    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(waitUntil([&] { return sent("GET", "/songs") == 1; }));

    // Entering the workspace again loads every panel afresh.
    advance = std::make_unique<AdvancePanel>(church);
    ASSERT_TRUE(
        waitUntil([&] { return sent("GET", "/songs") == 2 && sent("GET", "/scripture") == 2; }));

    // With the flag off, no board is built and the gallery takes the whole 1400×800 area.
    advance = std::make_unique<AdvancePanel>(
        AdvancePanel::Inputs{false, QStringLiteral("s1"), nullptr, &api});
    advance->resize(1400, 800);
    advance->show();
    EXPECT_FALSE(advance->liveBoard());
    EXPECT_EQ(advance->galleryArea()->geometry(), QRect(0, 0, 1400, 800));
    auto* section = new QLabel(QStringLiteral("SERVICE GALLERY"));
    // The section is reparented into the gallery area, which then owns it.
    advance->setGallerySection(section);
    EXPECT_EQ(section->parentWidget(), advance->galleryArea());
}
