/*
 * Builds the console's parts, wires them together and drives start-up, stream switches, sharing,
 * sign-out and shutdown. Construction order matters: the mixer, status line and chassis come
 * before the session, and the playlist, gallery and recording all take the session by reference.
 * Coroutines hold a QPointer to this and check `shown()` or the session ticket after awaits, so
 * work begun for a closed console or for a stream chosen away ends quietly. dispose retires the
 * session once, and later `retired()` checks in the parts stop their work.
 */
#include "app/console/console_state.h"

#include "app/console/console_recording.h"
#include "app/console/console_text.h"
#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "engine/detached.h"
#include "engine/facilities/folders.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/share.h"

#include <QDebug>
#include <QPointer>
#include <nlohmann/json.hpp>

ConsoleState::ConsoleState(ConsoleDependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      mixer_(new MixerBridge(deps_.messenger, *deps_.preferences, deps_.mixerEngine, {}, this)),
      tutorialStore_(*deps_.preferences),
      queueStore_(*deps_.preferences, deps_.fileExists),
      files_(deps_.filePicker, deps_.folders),
      line_(new StatusLine(this)),
      chassis_(new ChassisControls(*mixer_, *line_, [this] { return shown(); }, this)),
      session_(new BroadcastSession(deps_.auth, *mixer_, *line_, *chassis_, deps_.now, this)),
      playlist_(new ConsolePlaylist({deps_.auth, *mixer_, queueStore_, *session_, *line_, files_, deps_.folders},
                                    this)),
      gallery_(new ConsoleGallery({deps_.auth, *session_, *line_, files_}, this)),
      recording_(new ConsoleRecording({*session_, *mixer_, *gallery_},
                                      {deps_.recorder, *deps_.preferences,
                                       deps_.folders ? deps_.folders->music() : QString(),
                                       &RecordingState::freeSpaceOf, &QDateTime::currentDateTime},
                                      this)) {
    // The connection is kept so dispose can cut the mixer's updates to the status line.
    mixerListener_ = connect(mixer_, &MixerBridge::changed, this, &ConsoleState::onMixer);
    // A new event has a gallery of its own; an ended one takes its gallery with it.
    connect(session_, &BroadcastSession::wentLive, this,
            [this] { engine::runDetached(gallery_->refreshGallery(), "Gallery refresh after going live"); });
    connect(session_, &BroadcastSession::ended, gallery_, &ConsoleGallery::forget);
    // The console belongs to the session it was opened for: once that ends,
    // the sign-in screen takes over and nothing here may start.
    if (deps_.auth.user())
        connect(&deps_.auth, &AuthState::changed, this, [this] {
            if (!deps_.auth.user()) dispose();
        });
}

ConsoleState::~ConsoleState() { dispose(); }

// True while any part has an operation under way: a session step, an audio upload, a gallery post
// or removal, or arming the microphone.
bool ConsoleState::busy() const {
    return session_->fields().busy || playlist_->fields().uploading || gallery_->fields().busy ||
           chassis_->fields().arming;
}

// Start-up.

void ConsoleState::initState() { engine::runDetached(bootstrap(), "Console start-up"); }

// Loads the creator home, chooses a stream, starts the mixer and then loads the stream's library,
// gallery and saved queue, in that order. The tour check runs after the failure handling, but not
// when no stream was found or the offline start took over.
QCoro::Task<> ConsoleState::bootstrap() {
    QPointer<ConsoleState> self(this);
    // alive is false once the object is destroyed or no longer shown; each await below is followed
    // by this check.
    auto alive = [&] { return self && shown(); };
    std::exception_ptr failure;
    try {
        const CreatorHome home = co_await deps_.auth.api().creatorHome();
        if (!alive()) co_return;
        std::optional<StreamSummary> stream;
        if (const auto& remembered = deps_.auth.streamUuid()) {
            for (const auto& s : home.streams())
                if (s.uuid() == *remembered) {
                    stream = s;
                    break;
                }
        }
        // Choice order: the remembered stream if the home still lists it, else the home's current
        // stream, else the first listed one.
        if (!stream) stream = home.stream();
        if (!stream && !home.streams().isEmpty()) stream = home.streams().first();
        const bool wasLive = stream && stream->isLive();
        // The home's open event is its current stream's: another stream chosen
        // has none known yet.
        const bool homeStream = stream && home.stream() && home.stream()->uuid() == stream->uuid();
        // Once the session has begun the loading flag drops, so the console shows even while the
        // mixer is still starting.
        session_->begin(home, stream, homeStream ? home.openEvent() : std::nullopt, wasLive);
        update([](Fields& f) { f.loading = false; });
        line_->setStatus(!stream   ? QStringLiteral("No stream configured for this account.")
                         : wasLive ? QStringLiteral(
                                         "Server shows an open live — press Go live / Resume to reconnect publish.")
                                   : QStringLiteral("Starting mixer engine…"));
        if (!stream) co_return;
        const SessionTicket ticket = session_->ticket();

        line_->setStatus(QStringLiteral("Starting native mixer…"));
        co_await mixer_->startEngine();
        if (!alive()) co_return;
        co_await mixer_->listDevices();
        if (!alive()) co_return;
        co_await mixer_->listOutputs();
        if (!alive()) co_return;
        const QString permission = co_await mixer_->refreshMicPermissionStatus();
        if (!alive()) co_return;

        // Only an authorized permission tries to arm a microphone; an arming failure is shown but
        // does not stop the rest of start-up.
        if (permission == QLatin1String("authorized")) {
            std::exception_ptr armFailure;
            try {
                co_await chassis_->armSavedOrDefaultMic();
                if (!alive()) co_return;
                mixer_->clearError();
            } catch (...) {
                armFailure = std::current_exception();
            }
            if (!alive()) co_return;
            if (armFailure)
                line_->set(consoletext::failureSentence(armFailure),
                           QStringLiteral("Native mixer ready — pick a microphone in SOURCE."));
            else
                line_->say(wasLive ? QStringLiteral("Mixer armed — resume to reconnect publish for the open event.")
                                   : QStringLiteral("Standby — mixer armed. Queue tracks, then go live."));
        } else if (permission == QLatin1String("denied")) {
            line_->set(consoletext::kMicDenied, QStringLiteral("Native mixer ready — microphone permission required."));
        } else {
            line_->setStatus(QStringLiteral("Native mixer ready — choose a microphone to continue."));
        }

        // The operator may have chosen another stream meanwhile: its own
        // switch loads what it needs.
        if (session_->holds(ticket)) co_await playlist_->refreshLibrary();
        if (!alive()) co_return;
        if (session_->holds(ticket)) co_await gallery_->refreshGallery();
        if (!alive()) co_return;
        if (session_->holds(ticket)) co_await playlist_->restoreSavedQueue(ticket.stream);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive()) co_return;
    // Rethrown to tell a service error from the others: only a service error with a remembered
    // stream leads to offline mode.
    if (failure) {
        std::optional<QString> serviceMessage;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& e) {
            serviceMessage = e.message();
        } catch (...) {
        }
        if (serviceMessage) {
            const auto remembered = deps_.auth.streamUuid();
            // An empty remembered uuid counts as none.
            if (remembered && !remembered->isEmpty()) {
                co_await offlineMode(*remembered, *serviceMessage);
                co_return;
            }
            update([](Fields& f) { f.loading = false; });
            line_->set(serviceMessage, QStringLiteral("Could not load studio. Check your connection, then sign in again."));
        } else {
            update([](Fields& f) { f.loading = false; });
            line_->set(consoletext::failureSentence(failure), QStringLiteral("Console ready — mixer engine unavailable."));
        }
    }
    co_await maybeShowTour();
}

// Starts a session on a placeholder stream built from the remembered uuid, with no home or event
// passed in, and then runs the local steps one by one.
QCoro::Task<> ConsoleState::offlineMode(QString uuid, QString message) {
    QPointer<ConsoleState> self(this);
    auto alive = [&] { return self && shown(); };
    const StreamSummary offline = StreamSummary::fromJson(
        Json{{"uuid", uuid.toStdString()}, {"title", "Offline"}, {"status", "offline"}});
    session_->begin(std::nullopt, offline, std::nullopt, false);
    update([](Fields& f) { f.loading = false; });
    line_->set(message, QStringLiteral("Offline — restoring saved playlist…"));
    // Each step on its own: while the service is away any of them may fail,
    // and local playback still works with what the others did.
    auto step = [](const char* what, std::exception_ptr failure) {
        if (failure) qWarning().noquote() << "Offline start:" << what << "failed:" << failureText(failure);
    };
    std::exception_ptr failure;
    try { co_await mixer_->startEngine(); } catch (...) { failure = std::current_exception(); }
    if (!alive()) co_return;
    // std::exchange hands the failure to step and resets it, so the next step starts clean.
    step("starting the mixer", std::exchange(failure, nullptr));
    try { co_await mixer_->listDevices(); } catch (...) { failure = std::current_exception(); }
    if (!alive()) co_return;
    step("listing inputs", std::exchange(failure, nullptr));
    try { co_await mixer_->listOutputs(); } catch (...) { failure = std::current_exception(); }
    if (!alive()) co_return;
    step("listing outputs", std::exchange(failure, nullptr));
    QString permission;
    // On failure permission stays empty, so arming is skipped below.
    try { permission = co_await mixer_->refreshMicPermissionStatus(); } catch (...) { failure = std::current_exception(); }
    if (!alive()) co_return;
    step("asking for the microphone permission", std::exchange(failure, nullptr));
    if (permission == QLatin1String("authorized")) {
        try { co_await chassis_->armSavedOrDefaultMic(); } catch (...) { failure = std::current_exception(); }
        if (!alive()) co_return;
        step("arming the microphone", std::exchange(failure, nullptr));
    }
    try { co_await playlist_->restoreSavedQueue(uuid); } catch (...) { failure = std::current_exception(); }
    if (!alive()) co_return;
    step("restoring the saved playlist", std::exchange(failure, nullptr));
    // Counted from the mixer, so the figure includes whatever the restore queued.
    const auto count = mixer_->tracks().size();
    line_->setStatus(count == 0 ? QStringLiteral("Offline — saved playlist is empty on this channel.")
                                : QStringLiteral("Offline — %1 saved track%2 ready.")
                                      .arg(count)
                                      .arg(consoletext::pluralS(count)));
}

// Stream switch.

QCoro::Task<> ConsoleState::selectStream(std::optional<QString> uuid) {
    const BroadcastSession::Fields& s = session_->fields();
    // Nothing happens with no uuid, with no home loaded, or when the stream is already chosen; an
    // unlisted uuid returns below.
    if (!uuid || !s.home || (s.stream && s.stream->uuid() == *uuid)) co_return;
    std::optional<StreamSummary> chosen;
    for (const auto& candidate : s.home->streams())
        if (candidate.uuid() == *uuid) chosen = candidate;
    if (!chosen) co_return;
    // A broadcast under way, or on its way, belongs to the stream it started on.
    if (s.onAir || s.busy) {
        line_->setError(QStringLiteral("End or pause the current broadcast before switching channels."));
        co_return;
    }
    // switchTo gives a new ticket. From here on each await is followed by held(), so a later
    // switch cancels the rest of this one.
    session_->switchTo(*chosen);
    const SessionTicket ticket = session_->ticket();
    // The old stream's gallery and library are dropped before any await, so the view never shows
    // them under the new stream.
    gallery_->forget();
    playlist_->forgetLibrary();
    line_->say(QStringLiteral("Switched to %1.").arg(chosen->title()));
    QPointer<ConsoleState> self(this);
    auto held = [&] { return self && session_->holds(ticket); };
    co_await deps_.auth.rememberStreamUuid(*uuid);
    if (!held()) co_return;
    // The previous stream's tracks leave the mixer before this stream's saved queue is restored
    // into it.
    co_await mixer_->clearTracks();
    if (!held()) co_return;
    co_await playlist_->refreshLibrary();
    if (!held()) co_return;
    co_await gallery_->refreshGallery();
    if (!held()) co_return;
    co_await playlist_->restoreSavedQueue(*uuid);
}

QCoro::Task<> ConsoleState::share() {
    const auto url = session_->listenUrl();
    if (!url || url->isEmpty() || !deps_.share) co_return;
    QPointer<ConsoleState> self(this);
    auto share = deps_.share;
    // The link goes to the clipboard before the share sheet, so a failed share still leaves it
    // copied.
    share->setClipboardText(*url);
    try {
        co_await share->shareText(*url);
    } catch (...) {
        // The link is on the clipboard already; the share sheet is a bonus.
        qWarning().noquote() << "Sharing the listen link failed:" << failureText(std::current_exception());
    }
    if (self && shown()) emit notice(QStringLiteral("Listen link copied"));
}

// Merges mixer state into the status line without dropping what the console has said. A mixer
// error replaces the line's error unless its text contains "unsupported type". With no such mixer
// error, a line error mentioning "whip" in any case is cleared.
void ConsoleState::onMixer() {
    if (!shown()) return;
    std::optional<QString> error = line_->error();
    QString status = line_->status();
    // A mixer's alert is news once: repeated on every later change of the
    // mixer it would cover what the console has said since (reconnecting,
    // back on air).
    if (const auto& said = mixer_->statusMessage(); said != mixerSaid_) {
        mixerSaid_ = said;
        if (said && consoletext::isMixerOperatorAlert(*said)) status = *said;
    }
    if (const auto& failed = mixer_->error(); failed && !failed->contains(QLatin1String("unsupported type")))
        error = failed;
    else if (error && error->toLower().contains(QLatin1String("whip")))
        error.reset();
    line_->set(std::move(error), std::move(status));
}

QCoro::Task<> ConsoleState::signOut() {
    // Held in a local reference so the logout after the await does not go through this object.
    AuthState& auth = deps_.auth;
    try {
        if (mixer_->hasEngine()) co_await mixer_->stopPublish();
    } catch (...) {
        qWarning().noquote() << "Stopping the publication at sign-out failed:"
                             << failureText(std::current_exception());
    }
    // The console may be gone by now; the session outlives it. Signing out
    // cannot fail: the session on this desk ends whatever the service says.
    co_await auth.logout();
}

// The clock stops first, then the recording file closes, and only then is publishing stopped.
QCoro::Task<> ConsoleState::shutDown() {
    session_->stopClock();
    co_await recording_->shutDown();
    if (mixer_->hasEngine()) co_await mixer_->stopPublish();
}

// Runs once: the retired session guards repeated calls from the sign-out listener and the
// destructor. The recording is closed detached because dispose cannot await.
void ConsoleState::dispose() {
    if (session_->retired()) return;
    session_->retire();
    if (mixerListener_) disconnect(mixerListener_);
    mixerListener_ = {};
    engine::runDetached(recording_->shutDown(), "Closing the recording");
    mixer_->dispose();
}

// Workspaces and the tour.

void ConsoleState::setWorkspace(StudioWorkspace workspace) {
    update([&](Fields& f) { f.workspace = workspace; });
}

void ConsoleState::showTour() {
    update([](Fields& f) { f.tourVisible = true; });
}

QCoro::Task<> ConsoleState::maybeShowTour() {
    // tourChecked is set before the await, so a second call during it returns at once.
    if (f_.tourChecked) co_return;
    update([](Fields& f) { f.tourChecked = true; });
    QPointer<ConsoleState> self(this);
    const bool completed = co_await tutorialStore_.isCompleted();
    if (self && shown() && !completed) showTour();
}

QCoro::Task<> ConsoleState::finishTour() {
    QPointer<ConsoleState> self(this);
    // The completion is stored before the view changes; the tour closes and the Live workspace
    // opens only if the console is still shown.
    co_await tutorialStore_.markCompleted();
    if (!self || !shown()) co_return;
    update([](Fields& f) {
        f.tourVisible = false;
        f.workspace = StudioWorkspace::Live;
    });
}
