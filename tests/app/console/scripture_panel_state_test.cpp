/*
 * Tests ScripturePanelState through the Board fixture. They cover inline book completion while
 * typing, debounced suggestion searches, keyboard handling, and showing, clearing and hydrating
 * through the scripture endpoints. They also cover how listening's offers become shows. Replies
 * are registered with answer (method, path, body, optional status and delay), and the requests
 * sent are read back with sentTo. The clock moves only when advanced, and waitUntil polls until an
 * async reply has been applied. Several tests replace board to begin again with a fresh panel.
 */
#include "tests/app/console/board_fixture.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::waitUntil;
using Key = ScripturePanelState::EntryKey;

namespace {

// Both selection ends at the text length mean the caret sits at the end with nothing selected,
// which is the only position where the entry is rewritten.
scripture::EntrySelection caretAtEnd(const QString& text) {
    return {text.size(), text.size()};
}

// Fixture helpers that drive the panel the way the entry field and keyboard would.
class ScripturePanel : public Board {
protected:
    // Types letter by letter after what the entry holds, caret at the end.
    void type(const QString& letters) {
        // Feeds every intermediate text, so completion can fire mid-word. Typing "john 3": after
        // "joh" the entry becomes "John ", and the following "n" and space are absorbed because
        // they only finish the written-out name.
        for (QChar letter : letters) {
            const QString text = scripture().entry() + letter;
            scripture().onQueryChanged(text, caretAtEnd(text));
        }
    }
    // Sets the whole text in one step, so no intermediate prefix gets the chance to complete.
    void edit(const QString& text) { scripture().onQueryChanged(text, caretAtEnd(text)); }
    // Presses with the caret at the end of whatever the entry holds at that moment.
    bool press(Key key) { return scripture().keyPressed(key, caretAtEnd(scripture().entry())); }

    // Three suggestions for "John 3:1", shown after the pause.
    void withSuggestions() {
        // The reply is registered before the search fires; advancing by kSuggestDelay sends it,
        // and waitUntil waits for all three suggestions to be applied.
        answer("GET", "/scripture/suggest",
               R"({"suggestions":[{"ref":"John 3:1","preview":"There was a man"},
                                  {"ref":"John 3:16","preview":"For God so loved"},
                                  {"ref":"John 3:17","preview":"For God sent not"}]})");
        edit(QStringLiteral("John 3:1"));
        clock.advance(ScripturePanelState::kSuggestDelay);
        ASSERT_TRUE(waitUntil([&] { return scripture().suggestions().size() == 3; }));
    }
    // Puts a verse live through show and asserts it took, so later steps start from a known cue.
    void showLive(const std::string& ref) {
        answer("POST", "/scripture", answers::scripture(ref, "text"));
        await(scripture().show(QString::fromStdString(ref)));
        ASSERT_EQ(scripture().liveCue()->ref().toStdString(), ref);
    }
};

}  // namespace

// Each case starts on a fresh board. entryWritten must fire exactly when the final entry differs
// from the typed letters. An ambiguous prefix only gains a hint: for "jo" the hint is the rest of
// the first matching book, and the entry is left as typed.
TEST_F(ScripturePanel, TypingCompletesAUniqueBookAtOnceAndHintsTheRest) {
    const struct {
        QString typed;
        QString entry;
        QString hint;
    } cases[] = {
        {"jn", "John ", ""},  // written out as soon as it is unique
        {"ge", "Genesis ", ""},
        {"jo", "jo", "shua"},  // five books: only a hint
        {"1 co", "1 Corinthians ", ""},
        // Letters that only finish the written-out name add nothing.
        {"john 3", "John 3", ""},
        {"psalm 23", "Psalms 23", ""},
        {"1 corinthians 13", "1 Corinthians 13", ""},
        {"xq", "xq", ""},
    };
    for (const auto& c : cases) {
        board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
        QSignalSpy written(&scripture(), &ScripturePanelState::entryWritten);
        type(c.typed);
        EXPECT_EQ(scripture().entry(), c.entry) << c.typed.toStdString();
        EXPECT_EQ(scripture().inlineHint(), c.hint) << c.typed.toStdString();
        EXPECT_EQ(written.isEmpty(), c.entry == c.typed) << c.typed.toStdString();
    }
}

// Shrinking the text never completes. A caret mid-text rewrites nothing and Right there is not
// consumed, while Right at the end completes "jn 3" to "John 3".
TEST_F(ScripturePanel, DeletingOrTypingMidTextNeverRewritesTheEntry) {
    edit(QStringLiteral("John"));
    edit(QStringLiteral("Joh"));  // shrank
    EXPECT_EQ(scripture().entry(), "Joh");
    scripture().onQueryChanged(QStringLiteral("jn 3"), {1, 1});
    EXPECT_EQ(scripture().entry(), "jn 3");
    EXPECT_FALSE(scripture().keyPressed(Key::Right, {1, 1}));
    EXPECT_TRUE(press(Key::Right));
    EXPECT_EQ(scripture().entry(), "John 3");
}

// Each letter arrives 1ms before the previous pause would expire, so no search goes out. Only the
// final full pause sends exactly one request, carrying the completed text, and the first
// suggestion is highlighted.
TEST_F(ScripturePanel, OneSearchPerPauseWithTheLastText) {
    answer("GET", "/scripture/suggest",
           R"({"suggestions":[{"ref":"John 3:16","preview":"For God"}]})");
    type(QStringLiteral("jn"));
    for (QChar letter : QStringLiteral("3:16")) {
        type(letter);
        clock.advance(ScripturePanelState::kSuggestDelay - 1ms);
    }
    EXPECT_TRUE(sentTo("GET", "/scripture/suggest").empty());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !scripture().suggestions().isEmpty(); }));
    const auto sent = sentTo("GET", "/scripture/suggest");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(queryValue(sent[0], "q"), "John 3:16");
    EXPECT_EQ(scripture().highlightedIndex(), 0);
}

// An empty result for three letters quotes the query, while two letters give kNothingLive. A
// service failure passes its message through, and a body that does not parse gives the generic
// sentence.
TEST_F(ScripturePanel, SearchOutcomesOnTheStatusLine) {
    const struct {
        QString typed;
        int status;
        std::string body;
        QString expected;
    } cases[] = {
        {"xyz", 200, R"({"suggestions":[]})", "No matching verses for “xyz”."},
        {"xy", 200, R"({"suggestions":[]})", ScripturePanelState::kNothingLive},
        {"John", 500, answers::failure("Search is resting."), "Search is resting."},
        {"John", 200, R"({"suggestions":[7]})", "Scripture search failed. Try again."},
    };
    for (const auto& c : cases) {
        board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
        answer("GET", "/scripture/suggest", c.body, c.status);
        QSignalSpy changed(&scripture(), &ScripturePanelState::changed);
        edit(c.typed);
        // Counted before the pause elapses so waitUntil waits for the change caused by the reply,
        // not an earlier one.
        const int before = changed.count();
        clock.advance(ScripturePanelState::kSuggestDelay);
        ASSERT_TRUE(waitUntil([&] { return changed.count() > before; })) << c.typed.toStdString();
        EXPECT_EQ(scripture().status(), c.expected) << c.typed.toStdString();
    }
}

// A failed search shows its message but keeps the previous suggestions listed.
TEST_F(ScripturePanel, AFailedSearchKeepsTheSuggestionsShown) {
    withSuggestions();
    answer("GET", "/scripture/suggest", answers::failure("Search is resting."), 503);
    edit(QStringLiteral("John 3:2"));
    clock.advance(ScripturePanelState::kSuggestDelay);
    ASSERT_TRUE(waitUntil([&] { return scripture().status() == "Search is resting."; }));
    EXPECT_EQ(scripture().suggestions().size(), 3);
}

// With no list, the four keys return false so they reach the field. With three suggestions, Up
// from index 0 wraps to 2 and Down from 2 wraps to 0. Escape closes the list, sets the highlight
// to -1 and keeps the entry.
TEST_F(ScripturePanel, ArrowsWrapAndEscapeClosesTheList) {
    EXPECT_FALSE(press(Key::Down));
    EXPECT_FALSE(press(Key::Up));
    EXPECT_FALSE(press(Key::Escape));
    EXPECT_FALSE(press(Key::Enter));
    withSuggestions();
    EXPECT_TRUE(press(Key::Up));
    EXPECT_EQ(scripture().highlightedIndex(), 2);  // first wraps to last
    EXPECT_TRUE(press(Key::Down));
    EXPECT_EQ(scripture().highlightedIndex(), 0);  // last wraps to first
    EXPECT_TRUE(press(Key::Escape));
    EXPECT_TRUE(scripture().suggestions().isEmpty());
    EXPECT_EQ(scripture().highlightedIndex(), -1);
    EXPECT_EQ(scripture().entry(), "John 3:1");
}

// Tab first completes an ambiguous book to the first match and schedules a search for it, which is
// the one pending timer. On a fresh board Tab has nothing to do. With a list, Down moves the
// highlight to index 1, and Tab copies that ref into the entry and closes the list without showing
// it.
TEST_F(ScripturePanel, TabCompletesFirstThenCopiesTheHighlightedSuggestion) {
    edit(QStringLiteral("jo"));
    EXPECT_TRUE(press(Key::Tab));
    EXPECT_EQ(scripture().entry(), "Joshua ");  // the first of several
    EXPECT_EQ(clock.pending(), 1u);             // and a search for it

    board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
    EXPECT_FALSE(press(Key::Tab));  // nothing to complete, nothing suggested
    withSuggestions();
    press(Key::Down);
    EXPECT_TRUE(press(Key::Tab));
    EXPECT_EQ(scripture().entry(), "John 3:16");
    EXPECT_TRUE(scripture().suggestions().isEmpty());
    EXPECT_TRUE(sentTo("POST", "/scripture").empty());  // copied, not shown
}

// Enter posts the highlighted ref rather than the typed "John 3:1". Without suggestions, submit
// posts the typed text trimmed, and the body carries "Romans 8:28".
TEST_F(ScripturePanel, EnterShowsTheHighlightedSuggestionNotTheTypedText) {
    withSuggestions();
    press(Key::Down);
    answer("POST", "/scripture", answers::scripture("John 3:16", "For God so loved"));
    EXPECT_TRUE(press(Key::Enter));
    ASSERT_TRUE(
        waitUntil([&] { return scripture().liveCue().has_value() && !scripture().busy(); }));
    EXPECT_EQ(sentTo("POST", "/scripture").at(0).body, R"({"ref":"John 3:16"})");

    // Without suggestions Enter reaches the field and shows the typed text, trimmed.
    edit(QStringLiteral("  rom 8:28 "));
    answer("POST", "/scripture", answers::scripture("Romans 8:28", "And we know"));
    await(scripture().submit());
    EXPECT_EQ(sentTo("POST", "/scripture").at(1).body, R"({"ref":"Romans 8:28"})");
}

// The reply is delayed 200ms so the busy state and the status quoting the raw text can be seen.
// After the reply, the entry takes the service's form, the list closes, the board mode becomes
// Scripture, and the step targets are computed from the live verse.
TEST_F(ScripturePanel, ShowTakesTheServicesFormAndMarksTheBoard) {
    withSuggestions();
    answer("POST", "/scripture", answers::scripture("John 3:16", "For God so loved the world"), 200,
           200ms);
    auto showing = scripture().show(QStringLiteral("jn 3 : 16"));
    EXPECT_TRUE(scripture().busy());
    EXPECT_EQ(scripture().status(), "Showing jn 3 : 16…");
    await(std::move(showing));
    EXPECT_FALSE(scripture().busy());
    EXPECT_EQ(scripture().entry(), "John 3:16");
    EXPECT_TRUE(scripture().suggestions().isEmpty());
    EXPECT_EQ(scripture().status(), "Showing John 3:16 on listen");
    EXPECT_EQ(sync().mode(), LiveBoardMode::Scripture);
    EXPECT_EQ(scripture().nextVerseTarget(), "John 3:17");
    EXPECT_EQ(scripture().prevVerseTarget(), "John 3:15");
}

// For both a refused show and an unreadable reply, the status explains, while the live cue, the
// board mode and a cleared busy flag stay as before. A blank entry gets the prompt sentence.
TEST_F(ScripturePanel, AFailedShowKeepsWhatIsLive) {
    showLive("John 3:16");
    const struct {
        int status;
        std::string body;
        QString expected;
    } cases[] = {
        {422, answers::failure("John 3:40 is not in the King James text."),
         "John 3:40 is not in the King James text."},
        {200, R"({"scripture":{"ref":7}})", "Could not show that verse."},
    };
    for (const auto& c : cases) {
        answer("POST", "/scripture", c.body, c.status);
        edit(QStringLiteral("John 3:40"));
        await(scripture().show());
        EXPECT_EQ(scripture().status(), c.expected);
        EXPECT_EQ(scripture().liveCue()->ref(), "John 3:16");
        EXPECT_FALSE(scripture().busy());
        EXPECT_EQ(sync().mode(), LiveBoardMode::Scripture);
    }
    edit(QStringLiteral("   "));
    await(scripture().show());
    EXPECT_EQ(scripture().status(), "Enter a reference like John 3:16");
}

// Listening is switched on through the panel. A heard reference is posted when kOfferDelay runs
// out; a 422 refusal resets the status quietly and suppresses the reference so it is not offered
// again. A later successful auto-show lifts the suppression and keeps the transcript.
TEST_F(ScripturePanel, AHeardReferenceGoesOnAirAfterTheDelayUnlessTheServiceRefusesIt) {
    await(scripture().listening().toggleListen());
    answer("POST", "/scripture", answers::failure("John 3:36 is not in this translation."), 422);
    recognizer->hearFinal(QStringLiteral("john three thirty six"));
    EXPECT_EQ(scripture().pendingRef(), "John 3:36");
    EXPECT_EQ(scripture().status(), "Heard: John 3:36");
    clock.advance(ScriptureListening::kOfferDelay);
    ASSERT_TRUE(waitUntil([&] { return sentTo("POST", "/scripture").size() == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return !scripture().busy(); }));
    // Quietly: the operator keeps listening, and it is not offered again.
    EXPECT_EQ(scripture().status(), ScriptureListening::kListeningStatus);
    EXPECT_EQ(scripture().suppressedRef(), "John 3:36");
    EXPECT_EQ(scripture().pendingRef(), std::nullopt);
    recognizer->hearFinal(QStringLiteral("john three thirty six"));
    EXPECT_EQ(scripture().pendingRef(), std::nullopt);

    answer("POST", "/scripture", answers::scripture("John 3:16", "For God so loved"));
    recognizer->hearFinal(QStringLiteral("john three sixteen"));
    clock.advance(ScriptureListening::kOfferDelay);
    ASSERT_TRUE(waitUntil([&] { return scripture().liveCue().has_value(); }));
    EXPECT_EQ(scripture().status(), "Showing John 3:16 on listen");
    EXPECT_EQ(scripture().pendingRef(), std::nullopt);
    EXPECT_EQ(scripture().suppressedRef(), std::nullopt);  // a shown verse lifts it
    EXPECT_EQ(sync().mode(), LiveBoardMode::Scripture);
    EXPECT_EQ(scripture().listening().transcript(), "john three sixteen");
}

// Dismiss suppresses the offer, and no post follows the delay. Confirm shows the new offer at once
// and cancels its timer, so advancing past the delay sends no second post.
TEST_F(ScripturePanel, TheConfirmBarShowsOrSuppressesTheOffer) {
    await(scripture().listening().toggleListen());
    recognizer->hearFinal(QStringLiteral("john three sixteen"));
    scripture().dismissPendingRef();
    EXPECT_EQ(scripture().suppressedRef(), "John 3:16");
    EXPECT_EQ(scripture().status(), ScriptureListening::kListeningStatus);
    clock.advance(ScriptureListening::kOfferDelay);
    EXPECT_TRUE(sentTo("POST", "/scripture").empty());

    recognizer->hearFinal(QStringLiteral("john three seventeen"));
    answer("POST", "/scripture", answers::scripture("John 3:17", "For God sent not"));
    await(scripture().confirmPendingRef());
    EXPECT_EQ(scripture().liveCue()->ref(), "John 3:17");
    EXPECT_EQ(scripture().pendingRef(), std::nullopt);
    EXPECT_EQ(scripture().suppressedRef(), std::nullopt);
    clock.advance(ScriptureListening::kOfferDelay);  // the offer's own timer is gone
    EXPECT_EQ(sentTo("POST", "/scripture").size(), 1u);
}

// An offer never writes the typed entry. Escape removes the offer first and returns true; a second
// Escape, with no offer and no list, is not consumed.
TEST_F(ScripturePanel, ListeningLeavesTypingAlone) {
    await(scripture().listening().toggleListen());
    type(QStringLiteral("rom"));
    recognizer->hear(QStringLiteral("john three sixteen"));
    EXPECT_EQ(scripture().entry(), "Romans ");  // an offer never writes the entry
    EXPECT_EQ(scripture().pendingRef(), "John 3:16");
    EXPECT_TRUE(press(Key::Escape));  // one key and the offer is gone
    EXPECT_EQ(scripture().pendingRef(), std::nullopt);
    EXPECT_EQ(scripture().suppressedRef(), "John 3:16");
    EXPECT_FALSE(press(Key::Escape));
}

// Text typed while a delayed show is in flight stays in the entry; the reply only sets the live
// cue.
TEST_F(ScripturePanel, TypingOnWhileAShowRunsIsNotOverwritten) {
    answer("POST", "/scripture", answers::scripture("John 3:16", "For God"), 200, 200ms);
    edit(QStringLiteral("John 3:16"));
    auto showing = scripture().show();
    edit(QStringLiteral("Rom"));
    await(std::move(showing));
    EXPECT_EQ(scripture().entry(), "Rom");
    EXPECT_EQ(scripture().liveCue()->ref(), "John 3:16");
}

// John 21:25 has no next target, and the backward nudge posts 21:24. Genesis 1:1 has no previous
// target, so its nudge sends nothing. Without a live cue the typed text is the base, and Psalms
// 119:176 steps forward across the chapter to 120:1.
TEST_F(ScripturePanel, StepsFollowTheVerseTableAndStopAtTheBooksEnds) {
    showLive("John 21:25");
    EXPECT_EQ(scripture().nextVerseTarget(), std::nullopt);
    answer("POST", "/scripture", answers::scripture("John 21:24", "This is the disciple"));
    await(scripture().nudgeVerse(false));
    EXPECT_EQ(sentTo("POST", "/scripture").back().body, R"({"ref":"John 21:24"})");

    showLive("Genesis 1:1");
    EXPECT_EQ(scripture().prevVerseTarget(), std::nullopt);
    const auto sent = sentTo("POST", "/scripture").size();
    await(scripture().nudgeVerse(false));
    EXPECT_EQ(sentTo("POST", "/scripture").size(), sent);

    // Without a live cue the typed text is the base.
    board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
    edit(QStringLiteral("ps 119:176"));
    EXPECT_EQ(scripture().prevVerseTarget(), "Psalms 119:175");
    EXPECT_EQ(scripture().nextVerseTarget(), "Psalms 120:1");
}

// A failed clear keeps the cue and the Scripture mode and shows the service message. A successful
// one drops both but leaves the entry text.
TEST_F(ScripturePanel, ClearAndItsFailures) {
    showLive("John 3:16");
    answer("DELETE", "/scripture", answers::failure("Could not clear scripture"), 500);
    await(scripture().clear());
    EXPECT_EQ(scripture().status(), "Could not clear scripture");
    EXPECT_TRUE(scripture().liveCue());
    EXPECT_EQ(sync().mode(), LiveBoardMode::Scripture);

    answer("DELETE", "/scripture", R"({"live_board":null})");
    await(scripture().clear());
    EXPECT_EQ(scripture().status(), "Scripture cleared from listen");
    EXPECT_FALSE(scripture().liveCue());
    EXPECT_EQ(sync().mode(), std::nullopt);
    EXPECT_EQ(scripture().entry(), "John 3:16");
}

// The third argument of answers::scripture sets the board's mode field. With "song" the cue is not
// taken and the mode becomes Song. With "Scripture" the cue is taken but the mode stays unset. A
// failure shows its message, and an unreadable body gives the connection sentence.
TEST_F(ScripturePanel, HydrateTakesTheCueOnlyWhenTheBoardShowsScripture) {
    const struct {
        int status;
        std::string body;
        QString entry;
        QString expected;
        std::optional<LiveBoardMode> mode;
    } cases[] = {
        {200, answers::scripture("John 3:16", "For God"), "John 3:16",
         "Showing John 3:16 on listen", LiveBoardMode::Scripture},
        {200, answers::scripture("John 3:16", "For God", "\"song\""), "", "No scripture on listen",
         LiveBoardMode::Song},
        {200, answers::scripture("John 3:16", "For God", "\"Scripture\""), "John 3:16",
         "Showing John 3:16 on listen", std::nullopt},
        {500, answers::failure("Could not load scripture"), "", "Could not load scripture",
         std::nullopt},
        {200, R"({"scripture":{"ref":7}})", "", "Could not load scripture. Check your connection.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock);
        answer("GET", "/scripture", c.body, c.status);
        await(scripture().hydrate());
        EXPECT_EQ(scripture().entry(), c.entry) << c.body;
        EXPECT_EQ(scripture().status(), c.expected) << c.body;
        EXPECT_EQ(sync().mode(), c.mode) << c.body;
    }
}

// The panel is built directly on a LiveBoardSync owned by the test, so it can be destroyed
// mid-show. Destroying it ends listening. The 150ms show reply that arrives afterwards must not
// touch the shared sync, and later heard words post nothing.
TEST_F(ScripturePanel, AnAnswerAfterThePanelIsGoneChangesNothing) {
    // A panel on a board that outlives it, so that what the late answer could
    // still reach is there to be checked.
    LiveBoardSync shared;
    QSignalSpy told(&shared, &LiveBoardSync::changed);
    auto panel = std::make_unique<ScripturePanelState>(api, QStringLiteral("s1"), shared, nullptr,
                                                       clock, SpeechPlatform(recognizer));
    await(panel->listening().toggleListen());
    answer("POST", "/scripture", answers::scripture("John 3:16", "For God"), 200, 150ms);
    auto showing = panel->show(QStringLiteral("John 3:16"));
    EXPECT_TRUE(panel->busy());
    panel.reset();
    EXPECT_FALSE(recognizer->listening);  // listening ended with the panel
    await(std::move(showing));
    EXPECT_EQ(sentTo("POST", "/scripture").size(), 1u);
    EXPECT_EQ(shared.mode(), std::nullopt);
    EXPECT_EQ(told.count(), 0);
    recognizer->hearFinal(QStringLiteral("john three seventeen"));
    clock.advance(ScriptureListening::kOfferDelay);
    EXPECT_EQ(sentTo("POST", "/scripture").size(), 1u);
}

// The delayed auto-show is still in flight when Dismiss is pressed. The panel reposts the verse
// that was live before, John 3:16, and keeps 3:17 suppressed.
TEST_F(ScripturePanel, ADismissAfterTheDelayPutsBackWhatTheListenPageShowed) {
    showLive("John 3:16");
    await(scripture().listening().toggleListen());
    answer("POST", "/scripture", answers::scripture("John 3:17", "For God sent not"), 200, 300ms);
    recognizer->hearFinal(QStringLiteral("john three seventeen"));
    clock.advance(ScriptureListening::kOfferDelay);
    ASSERT_TRUE(waitUntil([&] { return sentTo("POST", "/scripture").size() == 2u; }));
    ASSERT_TRUE(scripture().busy());
    EXPECT_EQ(scripture().pendingRef(), "John 3:17");  // the bar still offers Dismiss
    scripture().dismissPendingRef();
    answer("POST", "/scripture", answers::scripture("John 3:16", "For God so loved"));
    ASSERT_TRUE(waitUntil([&] { return !scripture().busy(); }));
    ASSERT_EQ(sentTo("POST", "/scripture").size(), 3u);
    EXPECT_EQ(sentTo("POST", "/scripture").back().body, R"({"ref":"John 3:16"})");
    EXPECT_EQ(scripture().liveCue()->ref(), "John 3:16");
    EXPECT_EQ(scripture().status(), "Showing John 3:16 on listen");
    EXPECT_EQ(scripture().suppressedRef(), "John 3:17");

    // Nothing was live before: the page is cleared again.
    board = std::make_unique<ChurchLiveBoardState>(api, QStringLiteral("s1"), nullptr, clock,
                                                   NdiPlatform{}, SpeechPlatform(recognizer));
    await(scripture().listening().toggleListen());
    answer("POST", "/scripture", answers::scripture("John 3:17", "For God sent not"), 200, 300ms);
    answer("DELETE", "/scripture", R"({"live_board":null})");
    recognizer->hearFinal(QStringLiteral("john three seventeen"));
    clock.advance(ScriptureListening::kOfferDelay);
    ASSERT_TRUE(waitUntil([&] { return scripture().busy(); }));
    scripture().dismissPendingRef();
    ASSERT_TRUE(waitUntil([&] { return !scripture().busy(); }));
    EXPECT_EQ(sentTo("DELETE", "/scripture").size(), 1u);
    EXPECT_FALSE(scripture().liveCue());
    EXPECT_EQ(scripture().status(), "Scripture cleared from listen");
    EXPECT_EQ(sync().mode(), std::nullopt);
}
