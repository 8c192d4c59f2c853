// What the console chassis' controls do: the mixer holds what they set.
#include "app/console/chassis_controls.h"

#include "app/console/console_text.h"
#include "app/console/status_line.h"
#include "app/models/failure.h"
#include "app/services/failure_text.h"
#include "app/services/mixer/mixer_bridge.h"

#include <QPointer>

// shown_ is consulted after each await, so a console closed in the meantime gets no status writes.
ChassisControls::ChassisControls(MixerBridge& mixer, StatusLine& line, Shown shown, QObject* parent)
    : QObject(parent), mixer_(mixer), line_(line), shown_(std::move(shown)) {}

bool ChassisControls::needsMicPermission() const {
    // Permission is needed when it was never asked, or when it was denied and no microphone is
    // armed. A denial with a microphone still armed needs nothing.
    const QString& permission = mixer_.micPermission();
    return permission == QLatin1String("notDetermined") ||
           (permission == QLatin1String("denied") && !mixer_.micArmed());
}

// Cue counts as on when either strip is cued. The on-air sentence then warns about headphones.
bool ChassisControls::cueOn() const { return mixer_.mix().micCued || mixer_.mix().playlistCued; }

// setGains takes master, playlist, then mic; std::nullopt leaves that gain unchanged.
void ChassisControls::onMicGain(double gain) { mixer_.setGains(std::nullopt, std::nullopt, gain); }

void ChassisControls::onPlaylistGain(double gain) { mixer_.setGains(std::nullopt, gain); }

void ChassisControls::onMasterGain(double gain) { mixer_.setGains(gain, std::nullopt); }

// Each mute and cue pad reads the mixer's current value and sends its negation. setMutes and
// setCues take the playlist first, then the mic.
void ChassisControls::onMicMute() { mixer_.setMutes(std::nullopt, !mixer_.mix().micMuted); }

void ChassisControls::onPlaylistMute() { mixer_.setMutes(!mixer_.mix().playlistMuted); }

void ChassisControls::onMicCue() { mixer_.setCues(std::nullopt, !mixer_.mix().micCued); }

void ChassisControls::onPlaylistCue() { mixer_.setCues(!mixer_.mix().playlistCued); }

void ChassisControls::onMono(bool on) { mixer_.setMono(on); }

void ChassisControls::onPlaylistToListeners() { mixer_.setPlaylistToListeners(!mixer_.playlistToListeners()); }

QCoro::Task<> ChassisControls::armSavedOrDefaultMic() {
    const auto saved = mixer_.savedMicDeviceId();
    // An empty saved id, or "none", counts as nothing saved, and the default microphone is armed
    // instead.
    if (saved && !saved->isEmpty() && *saved != QLatin1String("none"))
        co_await mixer_.setInputDevice(*saved);
    else
        co_await mixer_.armMic();
    // After arming, the mixer's own master and playlist gains are sent back to it, and the mic
    // gain is left as it is.
    mixer_.setGains(mixer_.mix().masterGain, mixer_.mix().playlistGain);
}

QCoro::Task<> ChassisControls::selectMic(std::optional<QString> id) {
    if (!id) co_return;
    QPointer<ChassisControls> self(this);
    std::exception_ptr failure;
    try {
        // Choosing "none" skips the permission request. Any other id needs access granted first,
        // or kMicDenied is raised.
        if (*id != QLatin1String("none")) {
            const bool granted = co_await mixer_.ensureMicAccess(true);
            if (!self || !shown()) co_return;
            if (!granted) throw AppException(consoletext::kMicDenied);
        }
        co_await mixer_.setInputDevice(*id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    // Success clears the error line, and a failure is shown through micFailure.
    line_.setError(failure ? std::optional(consoletext::micFailure(failureText(failure))) : std::nullopt);
}

QCoro::Task<> ChassisControls::enableMic() {
    QPointer<ChassisControls> self(this);
    // arming is cleared at the end, but not if the console stopped being shown or the object went
    // away, since those paths return early.
    update([](Fields& f) { f.arming = true; });
    line_.say(QStringLiteral("Arming microphone…"));
    std::exception_ptr failure;
    try {
        const bool granted = co_await mixer_.ensureMicAccess(true);
        if (!self || !shown()) co_return;
        if (!granted) throw AppException(consoletext::kMicDenied);
        co_await armSavedOrDefaultMic();
        if (!self || !shown()) co_return;
        // Inputs, then outputs, are listed only after arming succeeds, with the shown check after
        // each await.
        co_await mixer_.listDevices();
        if (!self || !shown()) co_return;
        co_await mixer_.listOutputs();
        if (!self || !shown()) co_return;
        line_.say(QStringLiteral("Standby — mixer armed. Queue tracks, then go live."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    if (failure) line_.setError(consoletext::failureSentence(failure));
    update([](Fields& f) { f.arming = false; });
}

QCoro::Task<> ChassisControls::onSelectOutput(std::optional<QString> id) {
    if (!id) co_return;
    QPointer<ChassisControls> self(this);
    std::exception_ptr failure;
    try {
        co_await mixer_.setOutputDevice(*id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    // Success clears any earlier error, and a failure replaces it with its sentence.
    line_.setError(failure ? std::optional(consoletext::failureSentence(failure)) : std::nullopt);
}

QCoro::Task<> ChassisControls::onReloadDevices() {
    QPointer<ChassisControls> self(this);
    std::exception_ptr failure;
    try {
        co_await mixer_.reloadDevices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) co_return;
    line_.setError(failure ? std::optional(consoletext::failureSentence(failure)) : std::nullopt);
}
