/*
 * Tests ScriptureListening by wiring it to a FakeSpeechRecognizer, a ManualClock and a FakePanel
 * whose fields the Panel callbacks read and write. Each test toggles listening with an awaited
 * toggleListen, feeds recognizer events (hear, hearFinal, end, error, reportStatus), then advances
 * the clock to fire timers. It then checks the panel's status and shown list and the listening
 * accessors. Time moves only when clock.advance is called, so the offer, restart and silence
 * delays are pinned to the millisecond. The initializeGate and listenGate hold an async step open,
 * so a second toggle can land while a start is still under way.
 */
#include "app/console/scripture_listening.h"

#include "app/console/manual_clock.h"

#include "tests/app/console/fake_speech_recognizer.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testsupport::FakeSpeechRecognizer;

namespace {

// Status set once a run is up; later tests compare against it exactly, so any change to the
// wording must be made here too.
const QString kListening = u"Listening for scripture references…"_s;
const QString kUnavailable =
    u"Speech recognition is unavailable on this computer. Type a reference instead."_s;
const QString kRetrying = u"Could not start speech recognition. Retrying…"_s;
// Status written after a stretch of silence with no words heard, unless a diagnostic status is
// showing.
const QString kNoSpeechHint = u"Listening — speak a reference like “John 3 16”, or type one."_s;

// The rest of the scripture panel, as far as listening sees it.
struct FakePanel {
    // Starting status, deliberately not one that listening writes, so a test can tell whether a
    // step changed it.
    QString status = u"No scripture on listen"_s;
    // Verse the panel reports as live; a heard reference equal to it is not offered, and spoken
    // steps such as "next verse" count from it.
    std::optional<QString> liveRef;
    // Every reference listening asks the panel to show when an offer's delay runs out, in order,
    // so both count and order can be checked.
    QStringList shown;
    // Counts calls of the mixer-stop callback; switching off and dispose are each expected to add
    // exactly one.
    int mixerStops = 0;
    // Returned by the device callback and expected unchanged as inputDeviceId in the listen
    // options.
    QString inputDeviceId = u"mic-armed"_s;
};

class ScriptureListeningTest : public ::testing::Test {
protected:
    // Builds with the default fake recognizer; tests that need another recognizer call make again,
    // which destroys the previous ScriptureListening through the unique_ptr.
    ScriptureListeningTest() { make(recognizer); }

    // The callbacks capture this and read panel when called, so a test may change panel fields
    // after construction. Panel is aggregate-initialised, so the lambdas must stay in the order of
    // its members.
    void make(std::shared_ptr<engine::SpeechRecognizer> with) {
        listening = std::make_unique<ScriptureListening>(
            std::move(with), clock,
            ScriptureListening::Panel{
                [this] { return panel.status; },
                [this](const QString& s) { panel.status = s; },
                [this] { return panel.liveRef; },
                [this](const QString& ref) { panel.shown << ref; },
                [this] { ++panel.mixerStops; },
                [this] { return panel.inputDeviceId; },
            });
    }
    // Awaits the toggle so that the async initialise and listen have finished before the test
    // asserts anything.
    void toggle() { testsupport::await(listening->toggleListen()); }
    // The ASSERT here only returns from this helper on failure, as gtest does for fatal assertions
    // in subroutines, so the calling test keeps running.
    void switchOn() {
        toggle();
        ASSERT_TRUE(listening->listenWanted());
    }

    // recognizer, clock and panel are declared before listening, so they are built first and
    // destroyed after it; listening holds the clock and lambdas that point into panel.
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    ManualClock clock;
    FakePanel panel;
    std::unique_ptr<ScriptureListening> listening;
};

// One switch-on must make exactly one listen call, and the test checks its options field by field
// against what the panel supplied.
TEST_F(ScriptureListeningTest, SwitchingOnStartsARunWithThePanelsOptions) {
    int changes = 0;
    // Connected before switching on so every changed emission during the start is counted.
    QObject::connect(listening.get(), &ScriptureListening::changed, [&] { ++changes; });
    switchOn();
    EXPECT_TRUE(listening->recognizerActive());
    EXPECT_TRUE(listening->speechAvailable());
    EXPECT_TRUE(listening->toggleOn());
    EXPECT_EQ(panel.status, kListening);
    EXPECT_GT(changes, 0);
    ASSERT_EQ(recognizer->listens.size(), 1u);
    const auto& options = recognizer->listens.front();
    EXPECT_TRUE(options.partialResults);
    EXPECT_EQ(options.listenMode, u"dictation"_s);
    EXPECT_EQ(options.localeId, u"en_US"_s);
    EXPECT_FALSE(options.onDevice);
    EXPECT_EQ(options.sampleRate, 0);
    EXPECT_FALSE(options.autoPunctuation);
    EXPECT_FALSE(options.cancelOnError);
    EXPECT_FALSE(options.listenFor);
    EXPECT_FALSE(options.pauseFor);
    EXPECT_EQ(options.inputDeviceId, u"mic-armed"_s);
}

// Each case builds a fresh recognizer. Refused clears available, Broken makes initialise fail,
// ModelMissing gives initialise an error with a message, and Absent passes nullptr. The
// ModelMissing status embeds the error message with its first letter lowered.
TEST_F(ScriptureListeningTest, UnavailableRecognizerLeavesListeningOffAndSaysWhy) {
    enum class Why { Refused, Broken, Absent, ModelMissing };
    const std::pair<Why, QString> cases[] = {
        {Why::Refused, kUnavailable},
        {Why::Broken,
         u"Speech recognition is unavailable: broken. Type a reference instead."_s},
        {Why::Absent,
         u"Speech recognition is unavailable: this studio has no speech recognizer. "
         "Type a reference instead."_s},
        {Why::ModelMissing,
         u"Speech recognition is unavailable: the speech model is missing: /models/en-us was "
         "not found. Type a reference instead."_s},
    };
    for (const auto& [why, status] : cases) {
        // Labels any failure inside the loop with the case's enum value.
        SCOPED_TRACE(int(why));
        recognizer = std::make_shared<FakeSpeechRecognizer>();
        recognizer->available = why != Why::Refused;
        recognizer->initializeFails = why == Why::Broken;
        if (why == Why::ModelMissing)
            recognizer->initializeError = engine::SpeechRecognitionError{
                u"The speech model is missing: /models/en-us was not found."_s, true};
        // For Absent, listening never sees the fresh fake, so the empty listens check that follows
        // holds trivially for that case.
        make(why == Why::Absent ? nullptr : recognizer);
        // Cleared so the expectation sees only the sentence written by this toggle.
        panel.status.clear();
        toggle();
        EXPECT_EQ(panel.status, status);
        EXPECT_FALSE(listening->listenWanted());
        EXPECT_FALSE(listening->recognizerActive());
        EXPECT_FALSE(listening->toggleOn());
        EXPECT_FALSE(listening->speechAvailable());
        EXPECT_TRUE(recognizer->listens.empty());
    }
}

// With initialise held open, the first toggle leaves status on loading and toggleOn true. A second
// toggle turns the wish off. Once the load resolves, speech counts as available, but no run starts
// because nobody wants one any more.
TEST_F(ScriptureListeningTest, LoadingIsToldAndASecondClickSwitchesTheWishOff) {
    recognizer->initializeGate.emplace();
    auto on = listening->toggleListen();
    EXPECT_EQ(panel.status, u"Loading speech recognition…"_s);
    EXPECT_TRUE(listening->toggleOn());
    testsupport::await(listening->toggleListen());
    EXPECT_FALSE(listening->toggleOn());
    EXPECT_EQ(panel.status, u"Speech recognition off"_s);
    recognizer->initializeGate->resolve();
    testsupport::await(std::move(on));
    EXPECT_TRUE(listening->speechAvailable());
    EXPECT_TRUE(recognizer->listens.empty());
    EXPECT_FALSE(listening->toggleOn());

    // Off and on again while the models load: one load, one run.
    make(recognizer = std::make_shared<FakeSpeechRecognizer>());
    recognizer->initializeGate.emplace();
    auto first = listening->toggleListen();
    testsupport::await(listening->toggleListen());
    auto again = listening->toggleListen();
    recognizer->initializeGate->resolve();
    testsupport::await(std::move(first));
    testsupport::await(std::move(again));
    EXPECT_EQ(recognizer->initializeCalls, 1);
    EXPECT_EQ(recognizer->listens.size(), 1u);
    EXPECT_TRUE(listening->recognizerActive());
    EXPECT_EQ(panel.status, kListening);
}

// The first on and off pair gets initialisation out of the way, so that listenGate holds only the
// next listen. The run reports itself up after the wish was withdrawn, and listening must then
// stop it: the recognizer must end not listening.
TEST_F(ScriptureListeningTest, SwitchingOffWhileTheRunStartsLeavesNothingListening) {
    switchOn();
    toggle();
    recognizer->listenGate.emplace();
    auto on = listening->toggleListen();
    testsupport::await(listening->toggleListen());  // off before the run is up
    recognizer->listenGate->resolve();               // the run comes up, and says so
    testsupport::await(std::move(on));
    EXPECT_FALSE(recognizer->listening);
    EXPECT_FALSE(listening->recognizerActive());
    EXPECT_FALSE(listening->toggleOn());

    // Its last words are not offered, let alone shown.
    recognizer->hearFinal(u"john three sixteen"_s);
    clock.advance(2s);
    EXPECT_FALSE(listening->pendingRef());
    EXPECT_TRUE(panel.shown.isEmpty());
    EXPECT_EQ(panel.status, u"Speech recognition off"_s);
}

// A successful initialise is remembered across off and on, so the second switch-on only listens
// again.
TEST_F(ScriptureListeningTest, SuccessfulInitialisationIsNotRepeated) {
    switchOn();
    toggle();
    switchOn();
    EXPECT_EQ(recognizer->initializeCalls, 1);
    EXPECT_EQ(recognizer->listens.size(), 2u);
}

// The offer delay is 1200ms from the first hearing. Repeats of John 3:16 at 1000ms do not restart
// it, so nothing is shown at 1199ms and the show comes at 1200ms. After shown(), no second show
// follows.
TEST_F(ScriptureListeningTest, SpokenReferenceIsOfferedOnceAndShownAfterTheDelay) {
    switchOn();
    // A bare book name is not a reference, so nothing is offered yet.
    recognizer->hear(u"john"_s);
    EXPECT_FALSE(listening->pendingRef());
    recognizer->hear(u"john three sixteen"_s);
    EXPECT_EQ(listening->pendingRef(), u"John 3:16"_s);
    EXPECT_EQ(panel.status, u"Heard: John 3:16"_s);
    EXPECT_EQ(listening->transcript(), u"john three sixteen"_s);
    // The last result was partial, so the transcript is not final.
    EXPECT_FALSE(listening->transcriptFinal());

    // The same reference again, partial or final, does not restart the delay.
    clock.advance(1000ms);
    recognizer->hear(u"john three sixteen for god"_s);
    recognizer->hearFinal(u"john three sixteen for god so loved"_s);
    EXPECT_TRUE(listening->transcriptFinal());
    clock.advance(199ms);
    EXPECT_TRUE(panel.shown.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(panel.shown, QStringList{u"John 3:16"_s});

    // shown() is the panel acknowledging the show; it clears the offer so the timer does not fire
    // again.
    listening->shown();  // what the panel does when the service took it
    EXPECT_FALSE(listening->pendingRef());
    clock.advance(5s);
    EXPECT_EQ(panel.shown.size(), 1);
}

// A different reference at 1000ms replaces the offer and restarts the delay: the show comes at
// 1000 + 1200 = 2200ms, not at 1200ms.
TEST_F(ScriptureListeningTest, ANewerReferenceReplacesTheOfferAndRestartsTheDelay) {
    switchOn();
    recognizer->hear(u"romans eight twenty"_s);
    EXPECT_EQ(listening->pendingRef(), u"Romans 8:20"_s);
    clock.advance(1000ms);
    recognizer->hear(u"romans eight twenty eight"_s);
    EXPECT_EQ(listening->pendingRef(), u"Romans 8:28"_s);
    EXPECT_EQ(panel.status, u"Heard: Romans 8:28"_s);
    clock.advance(1199ms);
    EXPECT_TRUE(panel.shown.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(panel.shown, QStringList{u"Romans 8:28"_s});
}

// Final words are trimmed into the transcript and mark heardSomething even though they hold no
// reference; the status keeps the listening text.
TEST_F(ScriptureListeningTest, WordsWithoutAReferenceOnlyUpdateTheTranscript) {
    switchOn();
    recognizer->hearFinal(u"  John "_s);
    EXPECT_EQ(listening->transcript(), u"John"_s);
    EXPECT_TRUE(listening->transcriptFinal());
    EXPECT_TRUE(listening->heardSomething());
    EXPECT_FALSE(listening->pendingRef());
    EXPECT_EQ(panel.status, kListening);

    // A whitespace-only partial must not replace the last transcript.
    recognizer->hear(u"   "_s);  // blank words are not a transcript
    EXPECT_EQ(listening->transcript(), u"John"_s);
}

// Dismissing moves the offer into suppressedRef and resets the status. Afterwards the same verse,
// even in another spelling and case, is not offered, while a different verse is.
TEST_F(ScriptureListeningTest, DismissedReferenceIsNotOfferedAgain) {
    switchOn();
    recognizer->hearFinal(u"john three sixteen"_s);
    listening->dismissPendingListen();
    EXPECT_FALSE(listening->pendingRef());
    EXPECT_EQ(listening->suppressedRef(), u"John 3:16"_s);
    EXPECT_EQ(panel.status, kListening);
    clock.advance(2s);
    EXPECT_TRUE(panel.shown.isEmpty());

    recognizer->hearFinal(u"JOHN 3:16"_s);
    EXPECT_FALSE(listening->pendingRef());
    recognizer->hearFinal(u"john three seventeen"_s);
    EXPECT_EQ(listening->pendingRef(), u"John 3:17"_s);
}

TEST_F(ScriptureListeningTest, SameScriptureRefIgnoresCaseAndBlanks) {
    // sameScriptureRef trims and ignores case; an absent second reference never matches.
    EXPECT_TRUE(sameScriptureRef(u" john 3:16 "_s, u"John 3:16"_s));
    EXPECT_FALSE(sameScriptureRef(u"John 3:16"_s, u"John 3:17"_s));
    EXPECT_FALSE(sameScriptureRef(u"John 3:16"_s, std::nullopt));
}

// Dismiss puts back the listening status only when the current status is about an offer or a show;
// the cleared-from-listen status is left as it is.
TEST_F(ScriptureListeningTest, DismissResetsOnlyStatusesAboutTheOffer) {
    const std::pair<QString, QString> cases[] = {
        {u"Heard: John 3:16"_s, kListening},
        {u"Showing John 3:16…"_s, kListening},
        {u"Could not find that verse."_s, kListening},
        {u"Could not show that verse."_s, kListening},
        {u"Scripture cleared from listen"_s, u"Scripture cleared from listen"_s},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before.toStdString());
        panel.status = before;
        listening->dismissPendingListen();
        EXPECT_EQ(panel.status, after);
    }
}

// A heard reference equal to the live verse raises no offer and leaves the status alone.
TEST_F(ScriptureListeningTest, ReferenceAlreadyLiveIsNotOffered) {
    panel.liveRef = u"John 3:16"_s;
    switchOn();
    recognizer->hearFinal(u"john three sixteen"_s);
    EXPECT_FALSE(listening->pendingRef());
    EXPECT_EQ(panel.status, kListening);
}

// heardShowFailed suppresses the reference, drops the offer and resets the showing status; hearing
// it again offers nothing until a later shown() lifts the suppression.
TEST_F(ScriptureListeningTest, ShowOfAHeardReferenceFailingSuppressesIt) {
    switchOn();
    panel.status = u"Showing John 3:36…"_s;
    recognizer->hearFinal(u"john three thirty six"_s);
    ASSERT_EQ(listening->pendingRef(), u"John 3:36"_s);
    listening->heardShowFailed(u"John 3:36"_s);
    EXPECT_EQ(listening->suppressedRef(), u"John 3:36"_s);
    EXPECT_FALSE(listening->pendingRef());
    EXPECT_EQ(panel.status, kListening);
    recognizer->hearFinal(u"john three thirty six"_s);
    EXPECT_FALSE(listening->pendingRef());

    listening->shown();  // any later show forgets the refusal
    EXPECT_FALSE(listening->suppressedRef());
}

// takePendingRef hands over the offer and cancels its timer, so nothing is shown after the delay
// and a second take gets nothing.
TEST_F(ScriptureListeningTest, ConfirmingTakesTheOfferAndStopsItsTimer) {
    switchOn();
    recognizer->hearFinal(u"acts two thirty eight"_s);
    EXPECT_EQ(listening->takePendingRef(), u"Acts 2:38"_s);
    EXPECT_FALSE(listening->pendingRef());
    clock.advance(2s);
    EXPECT_TRUE(panel.shown.isEmpty());
    EXPECT_FALSE(listening->takePendingRef());
}

// Ends arrive at 0, 100 and 200ms. One restart fires at 350ms after the first end, so there are
// still one listen at 349ms and two at 350ms. The later ends neither move that restart nor add
// another, as the 5s check confirms.
TEST_F(ScriptureListeningTest, RunEndingByItselfRestartsOnceAfterTheDelay) {
    switchOn();
    recognizer->end(u"done"_s);
    EXPECT_TRUE(listening->restartPending());
    clock.advance(100ms);
    recognizer->end(u"done"_s);
    clock.advance(100ms);
    recognizer->end(u"notListening"_s);
    clock.advance(149ms);
    EXPECT_EQ(recognizer->listens.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(recognizer->listens.size(), 2u);
    EXPECT_FALSE(listening->restartPending());
    EXPECT_TRUE(recognizer->listening);
    clock.advance(5s);
    EXPECT_EQ(recognizer->listens.size(), 2u);
}

// A listening status reported before the restart delay runs out cancels the scheduled restart, so
// no second listen is made.
TEST_F(ScriptureListeningTest, RestartIsSkippedWhenTheRecognizerListensAgain) {
    switchOn();
    recognizer->end(u"done"_s);
    recognizer->listening = true;  // it came back by itself
    recognizer->reportStatus(u"listening"_s);
    clock.advance(350ms);
    EXPECT_EQ(recognizer->listens.size(), 1u);
    EXPECT_TRUE(listening->recognizerActive());
}

// A status other than an end or listening neither schedules a restart nor marks the run inactive.
TEST_F(ScriptureListeningTest, OtherStatusesAreIgnored) {
    switchOn();
    recognizer->reportStatus(u"thinking"_s);
    EXPECT_FALSE(listening->restartPending());
    EXPECT_TRUE(listening->recognizerActive());
}

// Each failed listen sets the retrying status and retries 350ms later: first at 0, then at 350 and
// 700ms, giving three calls. Once listen succeeds, the fourth call at 1050ms is the last.
TEST_F(ScriptureListeningTest, StartFailuresAreRetriedWhileListeningIsWanted) {
    recognizer->listenFails = true;
    switchOn();
    EXPECT_EQ(panel.status, kRetrying);
    clock.advance(350ms);
    clock.advance(350ms);
    EXPECT_EQ(recognizer->listens.size(), 3u);

    recognizer->listenFails = false;
    clock.advance(350ms);
    EXPECT_EQ(recognizer->listens.size(), 4u);
    EXPECT_EQ(panel.status, kListening);
    clock.advance(5s);
    EXPECT_EQ(recognizer->listens.size(), 4u);
}

// A listen call that returns without the recognizer running is treated like a failure: retrying
// status plus a scheduled restart.
TEST_F(ScriptureListeningTest, StartThatDoesNotListenIsRetried) {
    recognizer->listenStartsRun = false;
    switchOn();
    EXPECT_EQ(panel.status, kRetrying);
    EXPECT_TRUE(listening->restartPending());
    recognizer->listenStartsRun = true;
    clock.advance(350ms);
    EXPECT_EQ(recognizer->listens.size(), 2u);
    EXPECT_EQ(panel.status, kListening);
}

// A start failure that arrives after switching off schedules no retry and tells the operator to
// type instead.
TEST_F(ScriptureListeningTest, StartFailingAfterSwitchingOffTellsTheOperatorToType) {
    recognizer->listenGate.emplace();
    recognizer->listenFails = true;
    auto on = listening->toggleListen();
    testsupport::await(listening->toggleListen());  // off while the start is under way
    recognizer->listenGate->resolve();
    testsupport::await(std::move(on));
    EXPECT_FALSE(listening->recognizerActive());
    EXPECT_EQ(panel.status, u"Could not start speech recognition. Type a reference instead."_s);
    EXPECT_FALSE(listening->restartPending());
}

// The silence hint replaces the listening status exactly 8000ms after the run starts.
TEST_F(ScriptureListeningTest, NoSpeechHintAfterEightSecondsOfSilence) {
    switchOn();
    clock.advance(7999ms);
    EXPECT_EQ(panel.status, kListening);
    clock.advance(1ms);
    EXPECT_EQ(panel.status, kNoSpeechHint);
}

// Diagnostics are matched regardless of case, as the uppercased checks show. A diagnostic status
// is not overwritten by the hint, and any heard words, even without a reference, stop the hint
// from appearing.
TEST_F(ScriptureListeningTest, NoSpeechHintKeepsDiagnosticsAndWaitsForWords) {
    const QString diagnostics[] = {
        u"Microphone permission denied"_s, u"The mic isn’t reaching the mixer"_s,
        u"Mic isn't reaching"_s,           u"The input is silent"_s,
        u"Could not enable the input"_s,
    };
    for (const QString& diagnostic : diagnostics) {
        EXPECT_TRUE(scriptureStatusIsDiagnostic(diagnostic.toUpper())) << diagnostic.toStdString();
    }
    switchOn();
    panel.status = diagnostics[3];
    clock.advance(8s);
    EXPECT_EQ(panel.status, diagnostics[3]);

    toggle();
    switchOn();
    recognizer->hear(u"amen"_s);
    clock.advance(8s);
    EXPECT_EQ(panel.status, kListening);
}

// Switching off and on restarts the 8s silence wait: 5s before off plus 5s after on gives no hint,
// and the hint arrives 8s after the second on.
TEST_F(ScriptureListeningTest, SwitchingOffAndOnStartsTheSilenceWaitAnew) {
    switchOn();
    clock.advance(5s);
    toggle();
    switchOn();
    clock.advance(5s);
    EXPECT_EQ(panel.status, kListening);
    clock.advance(3s);
    EXPECT_EQ(panel.status, kNoSpeechHint);
}

// Each case switches on again, since the previous case left listening off. Error codes are matched
// regardless of case, and a message flagged permanent gets the generic failure sentence. Every
// fatal error cancels the run once and clears the wish, the transcript, heardSomething and the
// pending restart. The later 10s advance shows that neither a retry nor the silence hint follows.
TEST_F(ScriptureListeningTest, FatalErrorsSwitchListeningOffWithTheirSentence) {
    struct Case {
        QString message;
        bool permanent;
        QString status;
    };
    const QString permission =
        u"Microphone permission denied. Allow Veltrane Studio to use the microphone in the "
        "sound settings, then try again."_s;
    const Case cases[] = {
        {u"error_permission"_s, false, permission},
        {u"NOT_ALLOWED"_s, false, permission},
        {u"recognizer_disabled"_s, false,
         u"Speech recognition is disabled on this computer. Type a reference instead."_s},
        {u"error_language_not_supported"_s, false,
         u"English (US) speech recognition is not available. Type a reference instead."_s},
        {u"error_audio_error"_s, false,
         u"Could not access the microphone for speech (it may be in use by the mixer). Type a "
         u"reference, or stop the mic and try again."_s},
        {u"The input broke down."_s, true,
         u"Speech recognition failed. Type a reference instead."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        switchOn();
        recognizer->hear(u"grace"_s);
        recognizer->end(u"done"_s);  // a restart is due
        // Read before the error so each case checks for exactly one more cancel.
        const int cancels = recognizer->cancelCalls;
        recognizer->error(c.message, c.permanent);
        EXPECT_EQ(panel.status, c.status);
        EXPECT_FALSE(listening->listenWanted());
        EXPECT_FALSE(listening->recognizerActive());
        EXPECT_FALSE(listening->restartPending());
        EXPECT_FALSE(listening->heardSomething());
        EXPECT_TRUE(listening->transcript().isEmpty());
        EXPECT_EQ(recognizer->cancelCalls, cancels + 1);
        const auto listens = recognizer->listens.size();
        clock.advance(10s);
        EXPECT_EQ(recognizer->listens.size(), listens);
        EXPECT_EQ(panel.status, c.status);
    }
}

// A transient error keeps the wish and does not cancel the run. It resets an unrelated status to
// the listening one, but leaves a pending offer's status in place.
TEST_F(ScriptureListeningTest, TransientErrorKeepsListening) {
    switchOn();
    panel.status = u"something else"_s;
    recognizer->error(u"error_no_match"_s);
    EXPECT_TRUE(listening->listenWanted());
    EXPECT_EQ(panel.status, kListening);
    EXPECT_EQ(recognizer->cancelCalls, 0);

    recognizer->hearFinal(u"genesis one one"_s);
    recognizer->error(u"error_no_match"_s);
    EXPECT_EQ(panel.status, u"Heard: Genesis 1:1"_s);
}

// Once listening is off, even a permanent error leaves the status alone.
TEST_F(ScriptureListeningTest, ErrorsWhileOffChangeNothing) {
    switchOn();
    toggle();
    panel.status = u"typed"_s;
    recognizer->error(u"permission"_s, true);
    EXPECT_EQ(panel.status, u"typed"_s);
}

// Switching off stops the run and the mixer once each and clears the transcript. The off status
// names the live verse when there is one.
TEST_F(ScriptureListeningTest, SwitchingOffStopsTheRunAndTellsTheMixer) {
    switchOn();
    recognizer->hear(u"turn with me"_s);
    toggle();
    EXPECT_FALSE(listening->listenWanted());
    EXPECT_FALSE(listening->recognizerActive());
    EXPECT_FALSE(listening->toggleOn());
    EXPECT_TRUE(listening->transcript().isEmpty());
    EXPECT_EQ(recognizer->stopCalls, 1);
    EXPECT_EQ(panel.mixerStops, 1);
    EXPECT_EQ(panel.status, u"Speech recognition off"_s);

    panel.liveRef = u"Psalms 23:1"_s;
    switchOn();
    toggle();
    EXPECT_EQ(panel.status, u"Showing Psalms 23:1 on listen"_s);
}

// An offer made before switching off still goes to the panel 1200ms after it was heard.
TEST_F(ScriptureListeningTest, AnOfferSurvivesSwitchingOff) {
    switchOn();
    recognizer->hearFinal(u"first corinthians thirteen four"_s);
    toggle();
    EXPECT_EQ(listening->pendingRef(), u"1 Corinthians 13:4"_s);
    clock.advance(1200ms);
    EXPECT_EQ(panel.shown, QStringList{u"1 Corinthians 13:4"_s});
}

// dispose stops the mixer and the run, and a pending count of zero shows it cancelled both the
// offer timer and the restart. Everything that arrives afterwards, including a toggle, changes
// nothing, and destroying the object does not stop the mixer a second time.
TEST_F(ScriptureListeningTest, RemovedPanelStopsEverythingAndIgnoresLateNews) {
    switchOn();
    recognizer->hearFinal(u"john three sixteen"_s);
    recognizer->end(u"done"_s);
    recognizer->listening = true;
    listening->dispose();
    EXPECT_EQ(panel.mixerStops, 1);
    EXPECT_EQ(recognizer->stopCalls, 1);
    EXPECT_EQ(clock.pending(), 0u);

    const QString status = panel.status;
    recognizer->hearFinal(u"romans eight twenty eight"_s);
    recognizer->error(u"permission"_s, true);
    recognizer->reportStatus(u"done"_s);
    testsupport::await(listening->toggleListen());
    clock.advance(10s);
    EXPECT_EQ(panel.status, status);
    EXPECT_TRUE(panel.shown.isEmpty());
    EXPECT_EQ(recognizer->listens.size(), 1u);
    listening.reset();
    EXPECT_EQ(panel.mixerStops, 1);
}

// Spoken steps need a live verse. Each utterance steps only once, so its final words after the
// partial add nothing.
TEST_F(ScriptureListeningTest, SpokenStepsLeadOnFromTheLiveVerseOnceAnUtterance) {
    switchOn();
    recognizer->hear(u"next verse"_s);
    EXPECT_FALSE(listening->pendingRef());  // no verse on the listen page

    panel.liveRef = u"John 3:16"_s;
    recognizer->hear(u"and the next verse"_s);
    EXPECT_EQ(listening->pendingRef(), u"John 3:17"_s);
    clock.advance(1200ms);
    EXPECT_EQ(panel.shown, QStringList{u"John 3:17"_s});
    panel.liveRef = u"John 3:17"_s;
    listening->shown();
    // The same utterance's final words step no further.
    recognizer->hearFinal(u"and the next verse"_s);
    EXPECT_FALSE(listening->pendingRef());

    // liveRef stays John 3:17 through the loop, so every step counts from it: next gives 3:18,
    // previous 3:16, verse twenty 3:20 and next chapter 4:1. The dismiss clears each offer before
    // the next one.
    const std::pair<QString, QString> steps[] = {
        {u"next verse"_s, u"John 3:18"_s},
        {u"the previous verse"_s, u"John 3:16"_s},
        {u"look at verse twenty"_s, u"John 3:20"_s},
        {u"the next chapter"_s, u"John 4:1"_s},
    };
    for (const auto& [words, ref] : steps) {
        recognizer->hearFinal(words);
        EXPECT_EQ(listening->pendingRef(), ref) << words.toStdString();
        listening->dismissPendingListen();
    }
    // A reference named outright wins over a step.
    recognizer->hearFinal(u"the next verse is romans eight twenty eight"_s);
    EXPECT_EQ(listening->pendingRef(), u"Romans 8:28"_s);
}

// The offered signal carries the time passed as hear's third argument along with the reference.
TEST_F(ScriptureListeningTest, OfferCarriesWhereInTheAudioItWasHeard) {
    switchOn();
    std::vector<std::pair<QString, double>> offers;
    QObject::connect(listening.get(), &ScriptureListening::offered,
                     [&](const QString& ref, double at) { offers.emplace_back(ref, at); });
    recognizer->hear(u"psalm twenty three"_s, engine::SpeechResultType::Final, 12.4);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].first, u"Psalms 20:3"_s);
    EXPECT_DOUBLE_EQ(offers[0].second, 12.4);
}

}  // namespace
