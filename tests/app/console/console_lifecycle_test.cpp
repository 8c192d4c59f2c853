// Start-up, the broadcast lifecycle, the mixer listener and the clock.

#include "app/console/console_recording.h"
#include "app/console/console_text.h"
#include "tests/app/console/console_fixture.h"

using consoletest::ConsoleFixture;
using consoletest::kMidweek;
using consoletest::kSunday;
using consoletest::streamJson;
using testsupport::await;

namespace {

// Fixture for start-up and the broadcast cycle on s1; the tests here answer only s1's stream calls
// in standBy.
struct Lifecycle : ConsoleFixture {
    // Signed in, standing by on s1 with the mic armed.
    void standBy(const std::string& extraHome = R"("can_broadcast":true)") {
        home({kSunday, kMidweek}, extraHome);
        quietStream("s1");
        await(make().bootstrap());
        ASSERT_TRUE(state->session().goLiveAllowed());
    }
    // Every go-live answer in these tests is a 200 from s1's go-live path with the given body.
    void goLiveAnswers(const std::string& body) { answer("POST", "/streams/s1/go-live", 200, body); }
};

}  // namespace

TEST_F(Lifecycle, StartUpChoosesTheRememberedStreamElseTheCurrentElseTheFirst) {
    struct Case {
        QString remembered;
        std::string current;  // "" for none
        QString chosen;
    };
    // Trace of the rule: a remembered uuid wins if the account still has it; otherwise the home's
    // current stream; with neither, the first listed stream.
    const std::vector<Case> cases = {
        {"s2", kSunday, "s2"},  // remembered and still the account's
        {"gone", kMidweek, "s2"},  // no longer the account's: the current one
        {"", "", "s1"},  // neither: the first
    };
    for (const auto& c : cases) {
        // Cleared each pass so the previous case's remembered uuid does not leak into the next.
        preferences->strings.clear();
        remember(c.remembered);
        // With no current stream the "stream" key is left out entirely, not sent empty.
        const std::string current = c.current.empty() ? "" : R"("stream":)" + c.current + ",";
        answer("GET", "/creator/home", 200,
               R"({)" + current + R"("streams":[)" + kSunday + "," + kMidweek + R"(],"can_broadcast":true})");
        quietStream("s1");
        quietStream("s2");
        await(make().bootstrap());
        EXPECT_EQ(s().stream->uuid(), c.chosen) << c.remembered.toStdString();
        EXPECT_EQ(status(), "Standby — mixer armed. Queue tracks, then go live.");
        EXPECT_FALSE(f().loading);
    }
}

// With no streams, start-up ends before any engine call and before the tour is checked or shown.
TEST_F(Lifecycle, NoStreamsStopsBeforeTheMixerAndTheTour) {
    home({});
    await(make().bootstrap());
    EXPECT_EQ(status(), "No stream configured for this account.");
    EXPECT_FALSE(f().loading);
    EXPECT_TRUE(engine->calls.isEmpty());
    EXPECT_FALSE(f().tourChecked);
    EXPECT_FALSE(f().tourVisible);
}

// A stream the home reports live with an open event starts paused on that event, ready to resume,
// and offers the tour.
TEST_F(Lifecycle, ALiveStreamStartsPausedAndOffersTheTourOnce) {
    home({streamJson("s1", "Sunday", "live")},
         R"("can_broadcast":true,"open_event":{"id":9,"status":"live","url":"http://l/9"})");
    quietStream("s1");
    await(make().bootstrap());
    EXPECT_TRUE(s().resumePending);
    EXPECT_EQ(status(), "Mixer armed — resume to reconnect publish for the open event.");
    EXPECT_EQ(state->session().openEventId(), 9);
    EXPECT_EQ(state->session().listenUrl(), "http://l/9");
    EXPECT_TRUE(f().tourVisible);

    await(state->finishTour());
    EXPECT_TRUE(preferences->bools.value(StudioTutorialStore::kKey));
    // After finishTour has stored its flag, maybeShowTour leaves the tour hidden, so it is offered
    // once.
    await(state->maybeShowTour());
    EXPECT_FALSE(f().tourVisible);
}

TEST_F(Lifecycle, PermissionAndSavedDeviceDecideHowTheMicIsArmed) {
    struct Case {
        QString permission;
        std::optional<QString> saved;
        QString armCall;  // "" when nothing is armed
        std::optional<QString> error;
        QString status;
    };
    // Denied permission puts this sentence on the error line; notDetermined leaves the error
    // empty.
    const QString denied =
        "Microphone access is denied. Enable it in System Settings → Privacy & Security → Microphone.";
    const std::vector<Case> cases = {
        {"authorized", "none", "armMic", std::nullopt, "Standby — mixer armed. Queue tracks, then go live."},
        {"authorized", "usb-3", "setInputDevice:usb-3", std::nullopt,
         "Standby — mixer armed. Queue tracks, then go live."},
        {"denied", std::nullopt, "", denied, "Native mixer ready — microphone permission required."},
        {"notDetermined", std::nullopt, "", std::nullopt, "Native mixer ready — choose a microphone to continue."},
    };
    for (const auto& c : cases) {
        // A new engine each pass, so the call log and permission start fresh.
        engine = std::make_shared<consoletest::FakeMixerEngine>();
        engine->permission = c.permission;
        preferences->strings.clear();
        // Trace: saved "none" arms the default mic with armMic; saved "usb-3" becomes
        // setInputDevice:usb-3; with nothing saved and no permission, nothing is armed.
        if (c.saved) preferences->strings[MixerBridge::kMicDeviceKey] = *c.saved;
        home({kSunday});
        quietStream("s1");
        await(make().bootstrap());
        // Either arm call counts as armed; the exact call is checked just below.
        const bool armed = engine->calls.contains("armMic") || engine->calls.filter("setInputDevice").size() > 0;
        EXPECT_EQ(armed, !c.armCall.isEmpty()) << c.permission.toStdString();
        if (!c.armCall.isEmpty()) {
            EXPECT_TRUE(engine->calls.contains(c.armCall)) << engine->calls.join(' ').toStdString();
        }
        EXPECT_EQ(error(), c.error);
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(Lifecycle, AFailedArmLeavesTheConsoleUsable) {
    engine->armFails = true;
    home({kSunday});
    quietStream("s1");
    await(make().bootstrap());
    EXPECT_EQ(shownError(), "PlatformException(input, No input device, null, null)");
    EXPECT_EQ(status(), "Native mixer ready — pick a microphone in SOURCE.");
    // The failed arm leaves no mic, so going live stays refused while the rest of the console
    // works.
    EXPECT_FALSE(state->session().goLiveAllowed());
}

TEST_F(Lifecycle, AMixerThatWillNotStartIsNamed) {
    engine->startFails = true;
    home({kSunday});
    await(make().bootstrap());
    EXPECT_EQ(status(), "Console ready — mixer engine unavailable.");
    EXPECT_EQ(shownError(), "PlatformException(engine, Audio engine unavailable, null, null)");
    // Even with the engine down, start-up still reaches the tour check.
    EXPECT_TRUE(f().tourChecked);
}

TEST_F(Lifecycle, AServiceOutageWithoutARememberedStreamAsksToSignInAgain) {
    answer("GET", "/creator/home", 500, R"({"message":"Service unavailable."})");
    await(make().bootstrap());
    EXPECT_EQ(shownError(), "Service unavailable.");
    EXPECT_EQ(status(), "Could not load studio. Check your connection, then sign in again.");
    EXPECT_FALSE(f().loading);
    // With no stream remembered, a service outage gives no offline mode: the mixer is never
    // touched.
    EXPECT_TRUE(engine->calls.isEmpty());
}

TEST_F(Lifecycle, OfflineModeRestoresTheSavedPlaylistAndCountsIt) {
    // A real local file, so a saved entry with a localPath has something to load.
    QFile track(folders->dir.filePath("a.mp3"));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("ID3");
    track.close();
    const QString local = track.fileName();
    struct Case {
        QString savedJson;
        QString status;
    };
    // Trace: no saved queue counts 0 with its own sentence; one local entry counts 1; one local
    // plus one streamed counts 2.
    const std::vector<Case> cases = {
        {"", "Offline — saved playlist is empty on this channel."},
        {R"([{"id":"asset-1","title":"One","url":"","localPath":")" + local + R"("}])", "Offline — 1 saved track ready."},
        {R"([{"id":"asset-1","title":"One","url":"","localPath":")" + local +
             R"("},{"id":"x","title":"Two","url":"https://cdn/two.mp3"}])",
         "Offline — 2 saved tracks ready."},
    };
    for (const auto& c : cases) {
        engine = std::make_shared<consoletest::FakeMixerEngine>();
        preferences->strings.clear();
        remember("s1");
        // Writes the saved queue straight under s1's preference key, as if an earlier session had
        // saved it.
        if (!c.savedJson.isEmpty()) preferences->strings[PlaylistQueueStore::keyFor("s1")] = c.savedJson;
        answer("GET", "/creator/home", 503, "");
        await(make().bootstrap());
        EXPECT_EQ(s().stream->title(), "Offline");
        EXPECT_EQ(s().stream->status(), "offline");
        EXPECT_EQ(status(), c.status);
        EXPECT_FALSE(error()->isEmpty());
        EXPECT_TRUE(engine->calls.contains("armMic"));
        EXPECT_FALSE(state->session().goLiveAllowed());
        EXPECT_FALSE(f().tourChecked);
    }
    // After the last pass, the engine's last queued source is the streamed entry's URL, queued
    // after the local one.
    EXPECT_EQ(engine->queued.back().source, "https://cdn/two.mp3");
}

TEST_F(Lifecycle, GoLiveWithoutAnArmedMicSendsNothing) {
    home({kSunday});
    quietStream("s1");
    engine->permission = "notDetermined";
    await(make().bootstrap());
    const auto before = server.requests().size();
    await(state->session().goLive());
    EXPECT_EQ(shownError(), "Arm a microphone in SOURCE before going live (Scarlett or Built-in).");
    // The request count is unchanged: going live is refused before anything is sent.
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_FALSE(s().busy);
}

TEST_F(Lifecycle, GoLivePublishesRunsTheClockPausesResumesAndEnds) {
    standBy();
    // The answer's whip_url is empty, so the console asks the publish path and goes live with the
    // URL it gets there.
    goLiveAnswers(R"({"publish":{"whip_url":""},"event":{"id":5,"status":"live"},"stream":)" +
                  streamJson("s1", "Sunday Service", "live") + "}");
    answer("GET", "/streams/s1/publish", 200, R"({"whip_url":"http://w/whip/5"})");
    QSignalSpy changes(state.get(), &ConsoleState::changed);
    auto going = state->session().goLive();
    EXPECT_TRUE(s().busy);
    EXPECT_EQ(status(), "Starting event & connecting publish…");
    await(std::move(going));
    EXPECT_TRUE(engine->calls.contains("goLive:http://w/whip/5"));  // the publish fall-back
    EXPECT_TRUE(s().onAir);
    EXPECT_FALSE(s().busy);
    EXPECT_EQ(status(), "On air — mic + playlist mix publishing.");
    EXPECT_EQ(s().event->id(), 5);
    EXPECT_TRUE(s().stream->isLive());

    // The clock follows the state's own time source, once a second.
    clockNow += std::chrono::seconds(61);
    // The clock is driven by clockNow and ticks once a second, so up to 3 s of real time are
    // allowed for 61 s to read as 01:01.
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->session().clock() == "01:01"; }, std::chrono::seconds(3)));

    answer("POST", "/streams/s1/pause", 200, R"({"stream":)" + kSunday + "}");
    await(state->session().pause());
    EXPECT_FALSE(s().onAir);
    EXPECT_TRUE(s().resumePending);
    // Pausing keeps the event and marks it paused, and the publication is stopped exactly once.
    EXPECT_EQ(s().event->status(), "paused");  // the held event, marked paused
    EXPECT_EQ(status(), "Paused — same event stays open. Resume when ready.");
    EXPECT_EQ(engine->calls.count("stopPublish"), 1);

    goLiveAnswers(R"({"publish":{"whip_url":"http://w/whip/5b"}})");
    auto resuming = state->session().goLive();
    EXPECT_EQ(status(), "Resuming event & reconnecting publish…");
    await(std::move(resuming));
    // Resuming sends the held event's id, where a new go-live sends "{}".
    EXPECT_EQ(lastBodyTo("/streams/s1/go-live"), R"({"event_id":5})");
    EXPECT_TRUE(s().onAir);

    answer("POST", "/streams/s1/end", 200, R"({"stream":)" + kSunday + R"(,"event":{"id":5,"status":"ended"}})");
    await(state->session().end());
    EXPECT_FALSE(s().onAir);
    EXPECT_FALSE(s().resumePending);
    // End clears the event, the gallery, the clock and the pending resume together.
    EXPECT_FALSE(s().event);
    EXPECT_TRUE(state->gallery().items().isEmpty());
    EXPECT_EQ(state->session().clock(), "00:00");
    EXPECT_EQ(status(), "Standby — last live ended. Next Go live starts a new event.");

    goLiveAnswers(R"({"publish":{"whip_url":"http://w/whip/6"}})");
    await(state->session().goLive());
    EXPECT_EQ(lastBodyTo("/streams/s1/go-live"), "{}");  // a new event
}

TEST_F(Lifecycle, APublicationMendedOnAirIsSaidAttemptByAttemptWhileTheClockGoesOn) {
    standBy();
    goLiveAnswers(R"({"publish":{"whip_url":"http://w/whip/5"},"event":{"id":5,"status":"live"}})");
    await(state->session().goLive());
    const QString onAir = QStringLiteral("On air — mic + playlist mix publishing.");
    // Emits a publish message from the engine saying the publication is reconnecting, with the
    // given attempt number.
    auto reconnecting = [&](int attempt) {
        engine->emitMessage(Json{{"type", "publish"}, {"state", "reconnecting"}, {"attempt", attempt}});
    };

    // The mixer's alert reaches the line when the mixer says it, and does
    // not cover what the console says after.
    engine->emitMessage(Json{{"type", "status"}, {"message", "Input device not found"}});
    EXPECT_EQ(status(), "Input device not found");

    reconnecting(1);
    EXPECT_TRUE(s().onAir);
    // Reconnecting does not take the console off the air; only the attempt count and the status
    // line change.
    EXPECT_EQ(s().reconnectAttempt, 1);
    EXPECT_EQ(status(), "Reconnecting to the stream — attempt 1. Listeners hear nothing until it is back.");
    reconnecting(2);
    EXPECT_EQ(status(), "Reconnecting to the stream — attempt 2. Listeners hear nothing until it is back.");
    // An alert while mending is news too; the next attempt takes the line back.
    engine->emitMessage(Json{{"type", "status"}, {"message", "Output device unavailable"}});
    EXPECT_EQ(status(), "Output device unavailable");
    reconnecting(3);
    EXPECT_EQ(status(), "Reconnecting to the stream — attempt 3. Listeners hear nothing until it is back.");
    // The clock keeps running through the reconnects: 75 s after going live it reads 01:15.
    clockNow += std::chrono::seconds(75);
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->session().clock() == "01:15"; }, std::chrono::seconds(3)));

    engine->emitMessage(Json{{"type", "publish"}, {"state", "connected"}});
    // Connected clears the attempt count and says so briefly; within 6 s the status returns to the
    // usual on-air sentence.
    EXPECT_FALSE(s().reconnectAttempt);
    EXPECT_EQ(status(), "Back on air.");
    EXPECT_TRUE(testsupport::waitUntil([&] { return status() == onAir; }, std::chrono::seconds(6)));

    // Pause acts at once, also in the middle of mending.
    reconnecting(1);
    answer("POST", "/streams/s1/pause", 200, R"({"stream":)" + kSunday + "}");
    await(state->session().pause());
    EXPECT_FALSE(s().onAir);
    // Pausing mid-reconnect clears the attempt count at once and stops the publication.
    EXPECT_FALSE(s().reconnectAttempt);
    EXPECT_TRUE(engine->calls.contains("stopPublish"));
    EXPECT_EQ(status(), "Paused — same event stays open. Resume when ready.");
}

TEST_F(Lifecycle, APublicationTheServiceRefusesForGoodTakesTheConsoleOffAirWithItsSentence) {
    standBy();
    goLiveAnswers(R"({"publish":{"whip_url":"http://w/whip/5"},"event":{"id":5,"status":"live"}})");
    await(state->session().goLive());
    engine->emitMessage(Json{{"type", "publish"}, {"state", "reconnecting"}, {"attempt", 1}});
    engine->emitMessage(
        Json{{"type", "publish"}, {"state", "failed"}, {"message", "That event is not live. Go live first."}});
    // A failed publish takes the console off the air but keeps the event open, showing the mixer's
    // own message.
    EXPECT_FALSE(s().onAir);
    EXPECT_FALSE(s().reconnectAttempt);
    EXPECT_TRUE(s().resumePending);  // the event stays open: Resume or End
    EXPECT_EQ(shownError(), "That event is not live. Go live first.");
    EXPECT_EQ(status(), "Publish failed — event is open. Fix the issue, then Resume.");
    const QString stopped = state->session().clock();
    clockNow += std::chrono::seconds(10);
    // A condition that is never true, so this simply lets 1.2 s of events run; the stopped clock
    // must not move even though clockNow went forward 10 s.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(state->session().clock(), stopped);
}

TEST_F(Lifecycle, GoLiveFailures) {
    struct Case {
        std::string goLive;
        std::string publish;
        std::optional<QString> engineFailure;
        QString error;
        bool resumePending;
        QString status;
    };
    // Without an event the status line keeps what it said; the error line shows instead.
    const QString standbyStatus = "Starting event & connecting publish…";
    const QString failedStatus = "Publish failed — event is open. Fix the issue, then Resume.";
    // Trace: with no WHIP URL from either answer, no event is taken and the status stays on
    // "Starting…". With a URL but an engine failure, an event in the answer leaves a resume
    // pending and the failed-publish status; without one, the status stays on "Starting…".
    const std::vector<Case> cases = {
        {R"({"publish":{}})", R"({})", {}, "No WHIP URL from server.", false, standbyStatus},
        // The event of an answer without a WHIP URL is not taken.
        {R"({"publish":{},"event":{"id":3,"status":"live"}})", R"({})", {}, "No WHIP URL from server.", false,
         standbyStatus},
        {R"({"publish":{"whip_url":"http://w/1"},"event":{"id":3,"status":"live"}})", "", "WHIP failed (503)",
         "WHIP failed (503)", true, failedStatus},
        {R"({"publish":{"whip_url":"http://w/1"}})", "", "WHIP failed (503)", "WHIP failed (503)", false,
         standbyStatus},
    };
    for (const auto& c : cases) {
        // A fresh engine each pass, so each case's stopPublish count starts at zero.
        engine = std::make_shared<consoletest::FakeMixerEngine>();
        standBy();
        goLiveAnswers(c.goLive);
        answer("GET", "/streams/s1/publish", 200, c.publish);
        engine->goLiveFailure = c.engineFailure;
        await(state->session().goLive());
        EXPECT_FALSE(s().onAir);
        EXPECT_FALSE(s().busy);
        EXPECT_EQ(shownError(), c.error);
        EXPECT_EQ(s().resumePending, c.resumePending) << c.goLive;
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(engine->calls.count("stopPublish"), 1) << "a failed go-live always stops publishing";
    }
    // A service refusal shows the service's own sentence.
    answer("POST", "/streams/s1/go-live", 403, R"({"message":"This account may not broadcast."})");
    await(state->session().goLive());
    EXPECT_EQ(shownError(), "This account may not broadcast.");
}

TEST_F(Lifecycle, StreamSwitchIsRefusedOnAirAndResetsTheStreamOtherwise) {
    standBy();
    answer("GET", "/streams/s1/library", 200, R"({"assets":[{"id":1,"title":"Hymn","url":"u"}]})");
    await(state->playlist().refreshLibrary());
    ASSERT_EQ(state->playlist().fields().library.size(), 1);

    goLiveAnswers(R"({"publish":{"whip_url":"http://w/1"}})");
    await(state->session().goLive());
    // On air, switching is refused and the console stays on s1.
    await(state->selectStream(QStringLiteral("s2")));
    EXPECT_EQ(shownError(), "End or pause the current broadcast before switching channels.");
    EXPECT_EQ(s().stream->uuid(), "s1");

    answer("POST", "/streams/s1/end", 200, R"({"stream":)" + kSunday + "}");
    await(state->session().end());
    answer("GET", "/streams/s2/library", 200, R"({"assets":[]})");
    answer("GET", "/streams/s2/gallery", 200, R"({"images":[]})");
    await(state->selectStream(QStringLiteral("s2")));
    EXPECT_EQ(s().stream->uuid(), "s2");
    EXPECT_EQ(status(), "Switched to Midweek Prayer.");
    EXPECT_FALSE(error());
    EXPECT_TRUE(state->playlist().fields().library.isEmpty());
    EXPECT_EQ(auth.streamUuid(), "s2");
    // Switching clears the mixer's tracks, remembers s2 and empties the library until s2's own
    // loads.
    EXPECT_TRUE(engine->calls.contains("clearTracks"));

    // Unknown, absent or the same stream: nothing happens.
    const auto before = server.requests().size();
    await(state->selectStream(QStringLiteral("s9")));
    await(state->selectStream(std::nullopt));
    await(state->selectStream(QStringLiteral("s2")));
    // None of the three selects sent a request.
    EXPECT_EQ(server.requests().size(), before);
}

// The Part's promise: whatever the service answers, or when it does not
// answer at all, signing out ends the session on this desk.
TEST_F(Lifecycle, SignOutEndsTheLocalSessionWhateverTheServiceAnswers) {
    struct Case {
        const char* what;
        testsupport::ScriptedResponse logout;
        bool keyringBroken;
    };
    const std::vector<Case> cases = {
        {"refused", {500, R"({"message":"Logout failed."})"}, false},
        {"no answer in time", {204, "", "application/json", {}, std::chrono::seconds(3)}, false},
        {"keyring gone", {204, ""}, true},
    };
    for (const auto& c : cases) {
        answer("POST", "/auth/login", 200,
               R"({"token":"t-1","user":{"id":1,"name":"Ada","organizations":[]}})");
        await(auth.login(QStringLiteral("ada@example.org"), QStringLiteral("pw")));
        ASSERT_TRUE(auth.user());
        standBy();
        server.on("POST", "/api/v1/auth/logout", c.logout);
        // The 300 ms timeout is shorter than the 3 s delay, so the second case really gets no
        // answer in time.
        auth.api().requestTimeout = std::chrono::milliseconds(300);
        secure->broken = c.keyringBroken;
        await(state->signOut());
        EXPECT_FALSE(auth.user()) << c.what;
        EXPECT_EQ(auth.api().token, std::nullopt) << c.what;
        // With a broken keyring the stored token cannot be checked, so only the in-memory sign-out
        // is asserted.
        if (!c.keyringBroken) {
            EXPECT_FALSE(secure->items.contains(AuthState::kTokenKey)) << c.what;
        }
        EXPECT_EQ(error(), std::nullopt) << c.what;
        // Reset so the next pass signs in with a working, empty keyring.
        secure->broken = false;
        secure->items.clear();
    }
}

TEST_F(Lifecycle, SendingThePlaylistToListenersIsRememberedForEachStream) {
    standBy();
    EXPECT_FALSE(state->mixer().playlistToListeners());
    // Turning it on sends the value to the engine as "playlistToListeners:1".
    state->chassis().onPlaylistToListeners();
    EXPECT_TRUE(state->mixer().playlistToListeners());
    EXPECT_EQ(engine->calls.filter("playlistToListeners").last(), "playlistToListeners:1");

    answer("GET", "/streams/s2/library", 200, R"({"assets":[]})");
    answer("GET", "/streams/s2/gallery", 200, R"({"images":[]})");
    await(state->selectStream(QStringLiteral("s2")));
    EXPECT_FALSE(state->mixer().playlistToListeners()) << "another stream keeps its own choice";
    // Each switch pushes the chosen stream's own saved choice to the engine: s2 has never turned
    // it on, so it gets 0; back on s1 it gets 1 again.
    EXPECT_EQ(engine->calls.filter("playlistToListeners").last(), "playlistToListeners:0");

    answer("GET", "/streams/s1/library", 200, R"({"assets":[]})");
    answer("GET", "/streams/s1/gallery", 200, R"({"images":[]})");
    await(state->selectStream(QStringLiteral("s1")));
    EXPECT_TRUE(state->mixer().playlistToListeners());
    EXPECT_EQ(engine->calls.filter("playlistToListeners").last(), "playlistToListeners:1");
}

TEST_F(Lifecycle, ShareCopiesTheFirstListenLinkThereIs) {
    // The organization's channel URL is the only listen link in this home, so it is the one copied
    // and shared.
    standBy(R"("can_broadcast":true,"organization":{"name":"Grace","slug":"grace","channel_url":"http://c/grace"})");
    QSignalSpy notices(state.get(), &ConsoleState::notice);
    await(state->share());
    EXPECT_EQ(share->clipboard, "http://c/grace");
    EXPECT_EQ(share->shared, QStringList{"http://c/grace"});
    ASSERT_EQ(notices.size(), 1);
    // Exactly one notice is raised for the copy.
    EXPECT_EQ(notices[0][0].toString(), "Listen link copied");
}

TEST_F(Lifecycle, TheMixerListenerCopiesOnlyWhatTheOperatorMustSee) {
    standBy();
    // Spies on the status line alone, to show that messages which change nothing emit nothing.
    QSignalSpy changes(&state->statusLine(), &StatusLine::changed);
    const QString before = status();

    engine->emitMessage({{"type", "status"}, {"message", "Native mixer ready"}});
    EXPECT_EQ(status(), before);  // not an alert
    EXPECT_EQ(changes.size(), 0) << "a notification that changes nothing tells nobody";

    engine->emitMessage({{"type", "levels"}, {"master", 0.5}, {"mic", 0.4}});
    EXPECT_EQ(changes.size(), 0);

    engine->emitMessage({{"type", "status"}, {"message", "Input device not found"}});
    EXPECT_EQ(status(), "Input device not found");

    // An error-type message from the mixer is not copied to the error line.
    engine->emitMessage({{"type", "error"}, {"message", "unsupported type: video"}});
    EXPECT_FALSE(error());

    engine->emitMessage({{"type", "publish"}, {"state", "failed"}});
    // A failed publish without a message gets the console's own sentence.
    EXPECT_EQ(shownError(), "WHIP publish failed. Check network and try Go live again.");
    // Once the mixer reports no error, a WHIP error clears itself; others stay.
    engine->emitMessage({{"type", "status"}, {"message", "Connected"}});
    EXPECT_FALSE(error());

    // Matching ignores case ("Access DENIED"), and a bare "fail" is an alert.
    for (const char* text : {"Could not open", "permission needed", "Access DENIED", "Engine unavailable", "fail"})
        EXPECT_TRUE(consoletext::isMixerOperatorAlert(text)) << text;
    // "Unfailing" holds "fail" and is still not an alert, so matching is not a plain substring
    // test; a "could not be played" sentence with that title is one.
    for (const char* text : {"Native mixer ready", "Playing “Unfailing Love” — listeners hear it with the microphone."})
        EXPECT_FALSE(consoletext::isMixerOperatorAlert(text)) << text;
    EXPECT_TRUE(consoletext::isMixerOperatorAlert("“Unfailing Love” could not be played."));
}

TEST(ConsoleText, ClockTexts) {
    using namespace std::chrono;
    // Trace: 247,900 ms drops the 0.9 s and reads 04:07. Under an hour it is mm:ss; from an hour
    // it is h:mm:ss with unpadded hours, so 36,061 s reads 10:01:01.
    const std::vector<std::pair<milliseconds, QString>> cases = {
        {0s, "00:00"}, {59s, "00:59"}, {60s, "01:00"}, {milliseconds(247'900), "04:07"},
        {3599s, "59:59"}, {3600s, "1:00:00"}, {3729s, "1:02:09"}, {36000s + 61s, "10:01:01"},
    };
    for (const auto& [elapsed, text] : cases) EXPECT_EQ(consoletext::clock(elapsed), text) << elapsed.count();
}

// The recording follows the broadcast: it starts on air, stamps a lost and
// mended publication and the microphone's mute on its own clock, and closes
// at End with the chapters in the file.
TEST_F(Lifecycle, TheRecordingFollowsTheBroadcastAndStampsWhatListenersHeard) {
    standBy();
    const RecordingState& rec = state->recording().state();
    // The recording folder is built from the music folder and the stream's title.
    EXPECT_EQ(rec.fields().folder, folders->music() + "/Veltrane Studio/Sunday Service");
    goLiveAnswers(R"({"publish":{"whip_url":"http://w/whip/5"},"event":{"id":5,"status":"live","title":"Easter"}})");
    await(state->session().goLive());
    ASSERT_TRUE(testsupport::waitUntil([&] { return rec.fields().recording; }));
    consoletest::FakeRecording& file = *recorder->recordings.back();
    // The file name ends with the event's title, taken from the go-live answer.
    EXPECT_TRUE(recorder->paths.back().endsWith(" Easter.opus")) << recorder->paths.back().toStdString();

    // play advances the recording's own clock, which times the chapters in milliseconds.
    file.play(std::chrono::seconds(3));
    engine->emitMessage(Json{{"type", "publish"}, {"state", "reconnecting"}, {"attempt", 1}});
    file.play(std::chrono::seconds(2));
    engine->emitMessage(Json{{"type", "publish"}, {"state", "connected"}});
    EXPECT_TRUE(rec.fields().recording);  // a mended publication is no new file
    state->chassis().onMicMute();
    file.play(std::chrono::seconds(1));
    state->recording().boardShown({LiveBoardMode::Ndi, QStringLiteral("Camera 1")});
    // The same board shown again adds no chapter, so only one still is stamped.
    state->recording().boardShown({LiveBoardMode::Ndi, QStringLiteral("Camera 1")});  // the next still: no news

    answer("POST", "/streams/s1/end", 200, R"({"stream":)" + kSunday + R"(,"event":{"id":5,"status":"ended"}})");
    await(state->session().end());
    ASSERT_TRUE(testsupport::waitUntil([&] { return file.finished.has_value(); }));
    QStringList chapters;
    for (const auto& chapter : file.finished->chapters)
        chapters << QStringLiteral("%1 %2").arg(chapter.start.count()).arg(chapter.title);
    // Stamps landing at the same moment share one chapter, joined by "; ": the reconnect and the
    // mute at 5000 ms, the still and the end at 6000 ms.
    EXPECT_EQ(chapters, (QStringList{"0 Easter", "3000 Connection lost", "5000 Connection back; Microphone muted",
                                     "6000 NDI still — Camera 1; Ended"}));
    // Only one recording was made: the lost and mended publication did not start a new file.
    EXPECT_EQ(recorder->recordings.size(), 1u);
}
