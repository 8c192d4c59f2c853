// What the console chassis' controls do.
#include "app/console/console_state.h"

#include "app/console/console_text.h"
#include "app/services/failure_text.h"

#include <QPointer>

// The chassis' controls: the console state changes first, then the mixer hears.

void ConsoleState::onMicGain(double gain) {
    // Each handler first records the value in the console fields, so update can emit a change,
    // then passes it to the mixer. Gains use setGains' master, playlist, mic order, with
    // std::nullopt for the untouched ones.
    update([&](ConsoleFields& f) { f.micGain = gain; });
    mixer_->setGains(std::nullopt, std::nullopt, gain);
}

void ConsoleState::onPlaylistGain(double gain) {
    update([&](ConsoleFields& f) { f.playlistGain = gain; });
    mixer_->setGains(std::nullopt, gain);
}

void ConsoleState::onMasterGain(double gain) {
    update([&](ConsoleFields& f) { f.masterGain = gain; });
    mixer_->setGains(gain, std::nullopt);
}

void ConsoleState::onMicMute() {
    // Mute and cue toggle the console's own copy, then send the result read back from f_, not from
    // the mixer's state.
    update([](ConsoleFields& f) { f.micMuted = !f.micMuted; });
    mixer_->setMutes(std::nullopt, f_.micMuted);
}

void ConsoleState::onPlaylistMute() {
    update([](ConsoleFields& f) { f.playlistMuted = !f.playlistMuted; });
    mixer_->setMutes(f_.playlistMuted);
}

void ConsoleState::onMicCue() {
    update([](ConsoleFields& f) { f.micCued = !f.micCued; });
    mixer_->setCues(std::nullopt, f_.micCued);
}

void ConsoleState::onPlaylistCue() {
    update([](ConsoleFields& f) { f.playlistCued = !f.playlistCued; });
    mixer_->setCues(f_.playlistCued);
}

void ConsoleState::onMono(bool on) {
    update([&](ConsoleFields& f) { f.mono = on; });
    mixer_->setMono(on);
}

// This control toggles the mixer's value directly and keeps no console copy.
void ConsoleState::onPlaylistToListeners() { mixer_->setPlaylistToListeners(!mixer_->playlistToListeners()); }

QCoro::Task<> ConsoleState::onSelectOutput(std::optional<QString> id) {
    if (!id) co_return;
    QPointer<ConsoleState> self(this);
    std::exception_ptr failure;
    try {
        co_await mixer_->setOutputDevice(*id);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the object's existence is checked after the await. Success clears the error, and a
    // failure shows its text with the exception prefix removed.
    if (!self) co_return;
    setError(failure ? std::optional(consoletext::withoutExceptionPrefix(failureText(failure))) : std::nullopt);
}

QCoro::Task<> ConsoleState::onReloadDevices() {
    QPointer<ConsoleState> self(this);
    std::exception_ptr failure;
    try {
        co_await mixer_->reloadDevices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    setError(failure ? std::optional(consoletext::withoutExceptionPrefix(failureText(failure))) : std::nullopt);
}
