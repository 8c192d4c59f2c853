/*
 * Drives one console's broadcast. It holds the session's Fields, asks the service through
 * ApiClient to go live, pause or end, and tells MixerBridge to publish or stop. Every change to
 * Fields goes through update, which emits changed only when something differs and repoints the
 * mixer when the stream changes. Asynchronous operations take a SessionTicket first. After each
 * await they write nothing unless the object still exists and holds that ticket, so answers for an
 * earlier stream choice or a retired console are dropped. A one-second timer advances the on-air
 * clock, and a single-shot timer replaces the back-on-air notice with the usual on-air sentence.
 */
#include "app/console/broadcast_session.h"

#include "app/console/chassis_controls.h"
#include "app/console/console_text.h"
#include "app/console/status_line.h"
#include "app/models/failure.h"
#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "app/services/mixer/mixer_bridge.h"

#include <QPointer>

BroadcastSession::BroadcastSession(AuthState& auth, MixerBridge& mixer, StatusLine& line,
                                   const ChassisControls& chassis, Now clock, QObject* parent)
    : QObject(parent), auth_(auth), mixer_(mixer), line_(line), chassis_(chassis), now_(std::move(clock)) {
    // Each tick recomputes elapsed from liveSince rather than adding a second, so late or missed
    // ticks cause no drift. For example, liveSince 90 s ago gives 90000 ms.
    clockTimer_.setInterval(std::chrono::seconds(1));
    connect(&clockTimer_, &QTimer::timeout, this, [this] {
        if (!f_.liveSince || retired_) return;
        const auto since = *f_.liveSince;
        update([&](Fields& f) {
            f.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - since);
        });
    });
    backOnAir_.setSingleShot(true);
    backOnAir_.setInterval(kBackOnAirShown);
    connect(&backOnAir_, &QTimer::timeout, this, [this] {
        // The notice is replaced only if nothing has happened since: still on air, not
        // reconnecting again, no error shown, and the line still reads exactly kBackOnAir.
        if (f_.onAir && !f_.reconnectAttempt && !line_.error() && line_.status() == kBackOnAir)
            line_.say(onAirSentence());
    });
    connect(&mixer_, &MixerBridge::changed, this, &BroadcastSession::onMixer);
}

QString BroadcastSession::onAirSentence() const {
    return chassis_.cueOn() ? QStringLiteral("On air — cue is on; use headphones to avoid feedback.")
                            : QStringLiteral("On air — mic + playlist mix publishing.");
}

void BroadcastSession::onMixer() {
    // Mixer changes are ignored while retired, off air, or while goLive or leaveAir is busy,
    // because those operations set the line themselves.
    if (retired_ || !f_.onAir || f_.busy) return;
    switch (mixer_.publishState()) {
    case MixerPublishState::Reconnecting: {
        // The clock goes on: the event does, and so does the operator's time on air.
        const int attempt = mixer_.reconnectAttempt();
        // The mixer may emit changed several times during one attempt. The line is rewritten only
        // when the attempt number moves, for example from 2 to 3.
        if (f_.reconnectAttempt == attempt) return;
        backOnAir_.stop();
        update([&](Fields& f) { f.reconnectAttempt = attempt; });
        line_.say(QStringLiteral("Reconnecting to the stream — attempt %1. Listeners hear nothing until it is back.")
                      .arg(attempt));
        return;
    }
    case MixerPublishState::Failed: publicationLost(); return;
    // Connected after a reconnect shows kBackOnAir and starts the four-second timer. Breaking out
    // of the switch lets the silence check below run, unlike the cases that return.
    case MixerPublishState::Connected:
        if (f_.reconnectAttempt) {
            update([](Fields& f) { f.reconnectAttempt.reset(); });
            line_.say(kBackOnAir);
            backOnAir_.start();
        }
        break;
    case MixerPublishState::Idle:
    case MixerPublishState::Connecting: return;
    }
    // Silence raises kSilence once. When sound returns while kSilence is the error shown, the
    // on-air sentence replaces it. Any other error is left alone.
    const bool silent = mixer_.listenersHearSilence();
    if (silent && line_.error() != kSilence) {
        line_.setError(kSilence);
    } else if (!silent && line_.error() == kSilence) {
        backOnAir_.stop();
        line_.say(onAirSentence());
    }
}

void BroadcastSession::publicationLost() {
    // The service refused the publication for good (the event was paused or
    // ended elsewhere): its sentence is the mixer's error, which the console
    // shows; what stays open can be resumed.
    stopClock();
    backOnAir_.stop();
    update([](Fields& f) {
        f.onAir = false;
        f.reconnectAttempt.reset();
        // Resume is offered only when an event is known to resume.
        f.resumePending = f.event.has_value();
    });
    if (f_.event) line_.setStatus(QStringLiteral("Publish failed — event is open. Fix the issue, then Resume."));
}

std::chrono::steady_clock::time_point BroadcastSession::now() const {
    // An injected clock is used when one was given, so elapsed can be driven from outside;
    // otherwise the steady clock is used.
    return now_ ? now_() : std::chrono::steady_clock::now();
}

bool BroadcastSession::holds(const SessionTicket& ticket) const {
    // Both generation and stream uuid must match. begin and switchTo bump the generation, so
    // choosing the same stream again still makes earlier tickets stale.
    return !retired_ && ticket.generation == generation_ && ticket.stream == streamUuid();
}

void BroadcastSession::retire() {
    retired_ = true;
    stopClock();
    backOnAir_.stop();
}

std::optional<qint64> BroadcastSession::openEventId() const {
    if (f_.event && f_.event->isOpen()) return f_.event->id();
    return std::nullopt;
}

// The gallery accepts posts while an event is open, while on air, or while a paused event awaits
// resume.
bool BroadcastSession::galleryReady() const { return openEventId() || f_.onAir || f_.resumePending; }

// Falls back from the event's URL to the stream's listen URL, then to the organization's public
// channel page. Empty strings are skipped at the first two steps.
std::optional<QString> BroadcastSession::listenUrl() const {
    if (f_.event && f_.event->url() && !f_.event->url()->isEmpty()) return f_.event->url();
    if (f_.stream && f_.stream->listenUrl() && !f_.stream->listenUrl()->isEmpty()) return f_.stream->listenUrl();
    if (f_.home && f_.home->organization()) return f_.home->organization()->publicChannelUrl();
    return std::nullopt;
}

QString BroadcastSession::clock() const { return consoletext::clock(f_.elapsed); }

bool BroadcastSession::goLiveAllowed() const {
    return f_.home && f_.home->canBroadcast() && f_.stream && mixer_.engineReady() && mixer_.micArmed();
}

void BroadcastSession::begin(std::optional<CreatorHome> home, std::optional<StreamSummary> stream,
                             std::optional<EventSummary> event, bool resumePending) {
    // Bumping the generation first makes every ticket taken before this call stale.
    ++generation_;
    update([&](Fields& f) {
        f.home = std::move(home);
        f.stream = std::move(stream);
        f.event = std::move(event);
        f.onAir = false;
        f.resumePending = resumePending;
    });
}

void BroadcastSession::switchTo(const StreamSummary& stream) {
    ++generation_;
    update([&](Fields& f) {
        f.stream = stream;
        f.event.reset();
        // The event is dropped on a switch. A stream that is already live is therefore marked as
        // awaiting resume.
        f.resumePending = stream.isLive();
    });
}

void BroadcastSession::followStream() { mixer_.setStreamUuid(streamUuid()); }

void BroadcastSession::startClock() {
    // liveSince is set at go-live, and elapsed restarts from zero each time.
    const auto since = now();
    update([&](Fields& f) {
        f.liveSince = since;
        f.elapsed = std::chrono::milliseconds(0);
    });
    clockTimer_.start();
}

void BroadcastSession::stopClock() { clockTimer_.stop(); }

QCoro::Task<> BroadcastSession::goLive() {
    if (!f_.stream) co_return;
    if (!mixer_.micArmed()) {
        line_.setError(QStringLiteral("Arm a microphone in SOURCE before going live (Scarlett or Built-in)."));
        co_return;
    }
    // The coroutine may outlive this object. held checks self and the ticket after each await, and
    // a false result returns without touching Fields or the line.
    QPointer<BroadcastSession> self(this);
    const SessionTicket ticket = this->ticket();
    auto held = [&] { return self && holds(ticket); };
    update([](Fields& f) { f.busy = true; });
    line_.set(std::nullopt, f_.resumePending ? QStringLiteral("Resuming event & reconnecting publish…")
                                             : QStringLiteral("Starting event & connecting publish…"));
    std::exception_ptr failure;
    try {
        ApiClient& api = auth_.api();
        // The open event's id, when there is one, goes to the service so it can resume that event
        // rather than start another.
        const PublishInfo live = co_await api.goLive(ticket.stream, openEventId());
        if (!held()) co_return;
        QString whipUrl = live.whipUrl();
        // When goLive's answer carries no WHIP URL, a separate publish call asks for one. If that
        // is empty too, the attempt fails with an AppException.
        if (whipUrl.isEmpty()) {
            const PublishInfo publish = co_await api.publish(ticket.stream);
            if (!held()) co_return;
            whipUrl = publish.whipUrl();
        }
        if (whipUrl.isEmpty()) throw AppException(QStringLiteral("No WHIP URL from server."));
        // Only the parts the service returned replace the current event and stream.
        update([&](Fields& f) {
            if (live.event()) f.event = live.event();
            if (live.stream()) f.stream = live.stream();
        });
        co_await mixer_.goLive(whipUrl);
        if (!held()) co_return;
        startClock();
        update([](Fields& f) {
            f.onAir = true;
            f.resumePending = false;
        });
        line_.say(onAirSentence());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!held()) co_return;
    std::exception_ptr stopFailure;
    // On failure the publication is stopped. If an event exists it stays resumable and the status
    // says how to resume; otherwise only the error is shown.
    if (failure) {
        try {
            co_await mixer_.stopPublish();
        } catch (...) {
            stopFailure = std::current_exception();
        }
        if (!held()) co_return;
        update([&](Fields& f) {
            f.onAir = false;
            if (f.event) f.resumePending = true;
        });
        if (f_.event)
            line_.set(consoletext::failureSentence(failure),
                      QStringLiteral("Publish failed — event is open. Fix the issue, then Resume."));
        else
            line_.setError(consoletext::failureSentence(failure));
    }
    update([](Fields& f) { f.busy = false; });
    // A failure to stop publishing is rethrown after busy is cleared. The original failure is
    // already on the line and is not rethrown.
    if (stopFailure) std::rethrow_exception(stopFailure);
    if (failure) co_return;
    // Listeners may have heard silence since before Go live.
    onMixer();
    emit wentLive();
}

QCoro::Task<> BroadcastSession::pause() { return leaveAir(Leaving::Pause); }

QCoro::Task<> BroadcastSession::end() { return leaveAir(Leaving::End); }

// The service call comes first. Once it succeeds, the console reports paused or standby even when
// stopping the mixer throws; that failure is shown as an error.
QCoro::Task<> BroadcastSession::leaveAir(Leaving how) {
    if (!f_.stream) co_return;
    QPointer<BroadcastSession> self(this);
    const SessionTicket ticket = this->ticket();
    auto held = [&] { return self && holds(ticket); };
    update([](Fields& f) { f.busy = true; });
    std::optional<QString> failure;
    std::exception_ptr other;
    try {
        ApiClient& service = auth_.api();
        // Named, not a temporary chosen inside co_await: GCC 12 destroys such a
        // temporary twice.
        QCoro::Task<StreamTransition> call =
            how == Leaving::Pause ? service.pauseStream(ticket.stream) : service.endStream(ticket.stream);
        const StreamTransition left = co_await std::move(call);
        if (!held()) co_return;
        // The service has paused or ended: the console says so whatever the
        // mixer does next, and a publication that will not stop is told.
        try {
            co_await mixer_.stopPublish();
        } catch (...) {
            failure = consoletext::failureSentence(std::current_exception());
        }
        if (!held()) co_return;
        stopClock();
        backOnAir_.stop();
        // Pause keeps elapsed and the event, marking the local copy paused when the service
        // returned none. End clears the clock, the event and the resume flag.
        update([&](Fields& f) {
            f.stream = left.stream;
            f.onAir = false;
            f.reconnectAttempt.reset();
            if (how == Leaving::Pause) {
                if (left.event)
                    f.event = left.event;
                else if (f.event)
                    f.event = f.event->copyWithStatus(QStringLiteral("paused"));
                f.resumePending = true;
            } else {
                f.liveSince.reset();
                f.event.reset();
                f.resumePending = false;
                f.elapsed = std::chrono::milliseconds(0);
            }
        });
        line_.setStatus(how == Leaving::Pause
                            ? QStringLiteral("Paused — same event stays open. Resume when ready.")
                            : QStringLiteral("Standby — last live ended. Next Go live starts a new event."));
        if (how == Leaving::End) emit ended();
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        other = std::current_exception();
    }
    if (!held()) co_return;
    if (failure) line_.setError(failure);
    update([](Fields& f) { f.busy = false; });
    if (other) std::rethrow_exception(other);
}
