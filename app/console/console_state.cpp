#include "app/console/console_state.h"

#include "app/console/console_text.h"
#include "app/models/failure.h"
#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "engine/detached.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/share.h"

#include <QDebug>
#include <QPointer>

namespace {

const QString kDenied = QStringLiteral(
    "Microphone access is denied. Enable it in System Settings → Privacy & Security → Microphone.");

QString failureSentence(std::exception_ptr failure) {
    return consoletext::withoutExceptionPrefix(failureText(failure));
}

}  // namespace

ConsoleState::ConsoleState(ConsoleDependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      mixer_(new MixerBridge(deps_.messenger, *deps_.preferences, deps_.mixerEngine, {}, this)),
      tutorialStore_(*deps_.preferences),
      queueStore_(*deps_.preferences, deps_.fileExists),
      gallery_(new ConsoleGallery(*this, this)) {
    mixerListener_ = connect(mixer_, &MixerBridge::changed, this, &ConsoleState::onMixer);
    clockTimer_.setInterval(std::chrono::seconds(1));
    connect(&clockTimer_, &QTimer::timeout, this, [this] {
        if (!f_.liveSince) return;
        const auto since = *f_.liveSince;
        update([&](ConsoleFields& f) {
            f.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - since);
        });
    });
}

ConsoleState::~ConsoleState() { dispose(); }

std::chrono::steady_clock::time_point ConsoleState::now() const {
    return deps_.now ? deps_.now() : std::chrono::steady_clock::now();
}

bool ConsoleState::fileExists(const QString& path) const { return queueStore_.localFileReady({.localPath = path}); }

// Derived values.

std::optional<qint64> ConsoleState::openEventId() const {
    if (f_.event && f_.event->isOpen()) return f_.event->id();
    return std::nullopt;
}

bool ConsoleState::galleryReady() const { return openEventId() || f_.onAir || f_.resumePending; }

std::optional<QString> ConsoleState::listenUrl() const {
    if (f_.event && f_.event->url() && !f_.event->url()->isEmpty()) return f_.event->url();
    if (f_.stream && f_.stream->listenUrl() && !f_.stream->listenUrl()->isEmpty()) return f_.stream->listenUrl();
    if (f_.home && f_.home->organization()) return f_.home->organization()->publicChannelUrl();
    return std::nullopt;
}

QString ConsoleState::clock() const { return consoletext::clock(f_.elapsed); }

bool ConsoleState::goLiveAllowed() const {
    return f_.home && f_.home->canBroadcast() && f_.stream && mixer_->engineReady() && mixer_->micArmed();
}

bool ConsoleState::needsMicPermission() const {
    const QString& permission = mixer_->micPermission();
    return permission == QLatin1String("notDetermined") ||
           (permission == QLatin1String("denied") && !mixer_->micArmed());
}

void ConsoleState::setError(std::optional<QString> error) {
    update([&](ConsoleFields& f) { f.error = std::move(error); });
}

ApiClient& ConsoleState::api() { return deps_.auth.api(); }

std::optional<QString> ConsoleState::streamUuid() const {
    if (f_.stream) return f_.stream->uuid();
    return std::nullopt;
}

void ConsoleState::setGallery(QList<GalleryItem> items) {
    update([&](ConsoleFields& f) { f.gallery = std::move(items); });
}

void ConsoleState::setBusy(bool busy) {
    update([&](ConsoleFields& f) { f.busy = busy; });
}

void ConsoleState::setStatus(QString status) {
    update([&](ConsoleFields& f) { f.status = std::move(status); });
}

// Start-up.

void ConsoleState::initState() { engine::runDetached(bootstrap(), "Console start-up"); }

QCoro::Task<> ConsoleState::armSavedOrDefaultMic() {
    const auto saved = mixer_->savedMicDeviceId();
    if (saved && !saved->isEmpty() && *saved != QLatin1String("none"))
        co_await mixer_->setInputDevice(*saved);
    else
        co_await mixer_->armMic();
}

QCoro::Task<> ConsoleState::bootstrap() {
    QPointer<ConsoleState> self(this);
    std::exception_ptr failure;
    try {
        const CreatorHome home = co_await deps_.auth.api().creatorHome();
        if (!self) co_return;
        std::optional<StreamSummary> stream;
        if (const auto& remembered = deps_.auth.streamUuid()) {
            for (const auto& s : home.streams())
                if (s.uuid() == *remembered) {
                    stream = s;
                    break;
                }
        }
        if (!stream) stream = home.stream();
        if (!stream && !home.streams().isEmpty()) stream = home.streams().first();
        const bool wasLive = stream && stream->isLive();
        update([&](ConsoleFields& f) {
            f.home = home;
            f.stream = stream;
            f.event = home.openEvent();
            f.loading = false;
            f.resumePending = wasLive;
            f.onAir = false;
            f.status = !stream   ? QStringLiteral("No stream configured for this account.")
                       : wasLive ? QStringLiteral(
                                       "Server shows an open live — press Go live / Resume to reconnect publish.")
                                 : QStringLiteral("Starting mixer engine…");
        });
        if (!stream) co_return;

        update([](ConsoleFields& f) { f.status = QStringLiteral("Starting native mixer…"); });
        co_await mixer_->startEngine();
        if (!self) co_return;
        co_await mixer_->listDevices();
        if (!self) co_return;
        co_await mixer_->listOutputs();
        if (!self) co_return;
        const QString permission = co_await mixer_->refreshMicPermissionStatus();
        if (!self) co_return;

        if (permission == QLatin1String("authorized")) {
            std::exception_ptr armFailure;
            try {
                co_await armSavedOrDefaultMic();
                if (!self) co_return;
                mixer_->setGains(f_.masterGain, f_.playlistGain);
                mixer_->clearError();
            } catch (...) {
                armFailure = std::current_exception();
            }
            if (!self) co_return;
            update([&](ConsoleFields& f) {
                if (armFailure) {
                    f.error = failureSentence(armFailure);
                    f.status = QStringLiteral("Native mixer ready — pick a microphone in SOURCE.");
                    return;
                }
                f.error.reset();
                f.status = wasLive ? QStringLiteral("Mixer armed — resume to reconnect publish for the open event.")
                                   : QStringLiteral("Standby — mixer armed. Queue tracks, then go live.");
            });
        } else if (permission == QLatin1String("denied")) {
            update([](ConsoleFields& f) {
                f.error = kDenied;
                f.status = QStringLiteral("Native mixer ready — microphone permission required.");
            });
        } else {
            update([](ConsoleFields& f) { f.status = QStringLiteral("Native mixer ready — choose a microphone to continue."); });
        }

        co_await refreshLibrary();
        if (!self) co_return;
        co_await gallery_->refreshGallery();
        if (!self) co_return;
        co_await restoreSavedQueue(stream->uuid());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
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
            if (remembered && !remembered->isEmpty()) {
                co_await offlineMode(*remembered, *serviceMessage);
                co_return;
            }
            update([&](ConsoleFields& f) {
                f.loading = false;
                f.error = serviceMessage;
                f.status = QStringLiteral("Could not load studio. Check your connection, then sign in again.");
            });
        } else {
            update([&](ConsoleFields& f) {
                f.loading = false;
                f.error = failureSentence(failure);
                f.status = QStringLiteral("Console ready — mixer engine unavailable.");
            });
        }
    }
    co_await maybeShowTour();
}

QCoro::Task<> ConsoleState::offlineMode(QString uuid, QString message) {
    QPointer<ConsoleState> self(this);
    const StreamSummary offline = StreamSummary::fromJson(
        Json{{"uuid", uuid.toStdString()}, {"title", "Offline"}, {"status", "offline"}});
    update([&](ConsoleFields& f) {
        f.stream = offline;
        f.loading = false;
        f.error = message;
        f.status = QStringLiteral("Offline — restoring saved playlist…");
    });
    // Every step may fail while the service is away; local playback still works.
    try {
        co_await mixer_->startEngine();
        if (!self) co_return;
        co_await mixer_->listDevices();
        if (!self) co_return;
        co_await mixer_->listOutputs();
        if (!self) co_return;
        if (co_await mixer_->refreshMicPermissionStatus() == QLatin1String("authorized")) {
            if (!self) co_return;
            co_await armSavedOrDefaultMic();
            if (!self) co_return;
            mixer_->setGains(f_.masterGain, f_.playlistGain);
        }
    } catch (...) {
        qWarning().noquote() << "Offline start of the mixer failed:" << failureText(std::current_exception());
    }
    if (!self) co_return;
    try {
        co_await restoreSavedQueue(uuid);
    } catch (...) {
        qWarning().noquote() << "Offline restore failed:" << failureText(std::current_exception());
    }
    if (!self) co_return;
    const auto count = mixer_->tracks().size();
    update([&](ConsoleFields& f) {
        f.status = count == 0 ? QStringLiteral("Offline — saved playlist is empty on this channel.")
                              : QStringLiteral("Offline — %1 saved track%2 ready.")
                                    .arg(count)
                                    .arg(consoletext::pluralS(count));
    });
}

// Stream switch.

QCoro::Task<> ConsoleState::selectStream(std::optional<QString> uuid) {
    if (!uuid || !f_.home || (f_.stream && f_.stream->uuid() == *uuid)) co_return;
    std::optional<StreamSummary> chosen;
    for (const auto& s : f_.home->streams())
        if (s.uuid() == *uuid) chosen = s;
    if (!chosen) co_return;
    if (f_.onAir) {
        setError(QStringLiteral("End or pause the current broadcast before switching channels."));
        co_return;
    }
    QPointer<ConsoleState> self(this);
    co_await deps_.auth.rememberStreamUuid(*uuid);
    if (!self) co_return;
    update([&](ConsoleFields& f) {
        f.stream = chosen;
        f.event.reset();
        f.gallery.clear();
        f.library.clear();
        f.resumePending = chosen->isLive();
        f.error.reset();
        f.status = QStringLiteral("Switched to %1.").arg(chosen->title());
    });
    co_await mixer_->clearTracks();
    if (!self) co_return;
    co_await refreshLibrary();
    if (!self) co_return;
    co_await gallery_->refreshGallery();
    if (!self) co_return;
    co_await restoreSavedQueue(*uuid);
}

// Broadcast lifecycle.

void ConsoleState::startClock() {
    const auto since = now();
    update([&](ConsoleFields& f) {
        f.liveSince = since;
        f.elapsed = std::chrono::milliseconds(0);
    });
    clockTimer_.start();
}

void ConsoleState::stopClock() { clockTimer_.stop(); }

QCoro::Task<> ConsoleState::goLive() {
    if (!f_.stream) co_return;
    if (!mixer_->micArmed()) {
        setError(QStringLiteral("Arm a microphone in SOURCE before going live (Scarlett or Built-in)."));
        co_return;
    }
    QPointer<ConsoleState> self(this);
    const QString uuid = f_.stream->uuid();
    update([](ConsoleFields& f) {
        f.busy = true;
        f.error.reset();
        f.status = f.resumePending ? QStringLiteral("Resuming event & reconnecting publish…")
                                   : QStringLiteral("Starting event & connecting publish…");
    });
    std::exception_ptr failure;
    try {
        const PublishInfo live = co_await deps_.auth.api().goLive(uuid, openEventId());
        if (!self) co_return;
        QString whipUrl = live.whipUrl();
        if (whipUrl.isEmpty()) {
            const PublishInfo publish = co_await deps_.auth.api().publish(uuid);
            if (!self) co_return;
            whipUrl = publish.whipUrl();
        }
        if (whipUrl.isEmpty()) throw AppException(QStringLiteral("No WHIP URL from server."));
        update([&](ConsoleFields& f) {
            if (live.event()) f.event = live.event();
            if (live.stream()) f.stream = live.stream();
        });
        co_await mixer_->goLive(whipUrl);
        if (!self) co_return;
        startClock();
        update([](ConsoleFields& f) {
            f.onAir = true;
            f.resumePending = false;
            f.error.reset();
            f.status = f.micCued || f.playlistCued
                           ? QStringLiteral("On air — cue is on; use headphones to avoid feedback.")
                           : QStringLiteral("On air — mic + playlist mix publishing.");
        });
        co_await gallery_->refreshGallery();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    std::exception_ptr stopFailure;
    if (failure) {
        try {
            co_await mixer_->stopPublish();
        } catch (...) {
            stopFailure = std::current_exception();
        }
        if (!self) co_return;
        update([&](ConsoleFields& f) {
            f.onAir = false;
            if (f.event) {
                f.resumePending = true;
                f.status = QStringLiteral("Publish failed — event is open. Fix the issue, then Resume.");
            }
            f.error = failureSentence(failure);
        });
    }
    update([](ConsoleFields& f) { f.busy = false; });
    if (stopFailure) std::rethrow_exception(stopFailure);
}

QCoro::Task<> ConsoleState::pause() { return leaveAir(Leaving::Pause); }

QCoro::Task<> ConsoleState::end() { return leaveAir(Leaving::End); }

QCoro::Task<> ConsoleState::leaveAir(Leaving how) {
    if (!f_.stream) co_return;
    QPointer<ConsoleState> self(this);
    const QString uuid = f_.stream->uuid();
    update([](ConsoleFields& f) { f.busy = true; });
    std::optional<QString> serviceFailure;
    std::exception_ptr other;
    try {
        ApiClient& service = deps_.auth.api();
        // Named, not a temporary chosen inside co_await: GCC 12 destroys such a
        // temporary twice.
        QCoro::Task<StreamTransition> call =
            how == Leaving::Pause ? service.pauseStream(uuid) : service.endStream(uuid);
        const StreamTransition left = co_await std::move(call);
        if (!self) co_return;
        co_await mixer_->stopPublish();
        if (!self) co_return;
        stopClock();
        update([&](ConsoleFields& f) {
            f.stream = left.stream;
            f.onAir = false;
            if (how == Leaving::Pause) {
                if (left.event)
                    f.event = left.event;
                else if (f.event)
                    f.event = f.event->copyWithStatus(QStringLiteral("paused"));
                f.resumePending = true;
                f.status = QStringLiteral("Paused — same event stays open. Resume when ready.");
            } else {
                f.liveSince.reset();
                f.event.reset();
                f.resumePending = false;
                f.elapsed = std::chrono::milliseconds(0);
                f.gallery.clear();
                f.status = QStringLiteral("Standby — last live ended. Next Go live starts a new event.");
            }
        });
    } catch (const ApiException& e) {
        serviceFailure = e.message();
    } catch (...) {
        other = std::current_exception();
    }
    if (!self) co_return;
    update([&](ConsoleFields& f) {
        if (serviceFailure) f.error = serviceFailure;
        f.busy = false;
    });
    if (other) std::rethrow_exception(other);
}

QCoro::Task<> ConsoleState::share() {
    const auto url = listenUrl();
    if (!url || url->isEmpty() || !deps_.share) co_return;
    QPointer<ConsoleState> self(this);
    deps_.share->setClipboardText(*url);
    try {
        co_await deps_.share->shareText(*url);
    } catch (...) {
        // The link is on the clipboard already; the share sheet is a bonus.
        qWarning().noquote() << "Sharing the listen link failed:" << failureText(std::current_exception());
    }
    if (self) emit notice(QStringLiteral("Listen link copied"));
}

void ConsoleState::onMixer() {
    update([this](ConsoleFields& f) {
        if (const auto& status = mixer_->statusMessage(); status && consoletext::isMixerOperatorAlert(*status))
            f.status = *status;
        if (const auto& error = mixer_->error(); error && !error->contains(QLatin1String("unsupported type"))) {
            f.error = error;
            return;
        }
        if (f.error && f.error->toLower().contains(QLatin1String("whip"))) f.error.reset();
    });
}

QCoro::Task<> ConsoleState::signOut() {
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

QCoro::Task<> ConsoleState::shutDown() {
    stopClock();
    if (mixer_->hasEngine()) co_await mixer_->stopPublish();
}

void ConsoleState::dispose() {
    if (std::exchange(disposed_, true)) return;
    stopClock();
    if (mixerListener_) disconnect(mixerListener_);
    mixerListener_ = {};
    mixer_->dispose();
}

// Workspaces and the tour.

void ConsoleState::setWorkspace(StudioWorkspace workspace) {
    update([&](ConsoleFields& f) { f.workspace = workspace; });
}

void ConsoleState::showTour() {
    update([](ConsoleFields& f) { f.tourVisible = true; });
}

QCoro::Task<> ConsoleState::maybeShowTour() {
    if (f_.tourChecked) co_return;
    update([](ConsoleFields& f) { f.tourChecked = true; });
    QPointer<ConsoleState> self(this);
    const bool completed = co_await tutorialStore_.isCompleted();
    if (self && !completed) showTour();
}

QCoro::Task<> ConsoleState::finishTour() {
    QPointer<ConsoleState> self(this);
    co_await tutorialStore_.markCompleted();
    if (!self) co_return;
    update([](ConsoleFields& f) {
        f.tourVisible = false;
        f.workspace = StudioWorkspace::Live;
    });
}
