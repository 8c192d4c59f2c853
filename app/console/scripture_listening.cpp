/*
 * Drives one speech recognizer for the operator and turns what it hears into offered scripture
 * references. toggleListen loads the recognizer through initSpeech and starts a run with
 * beginListenSession. Recognizer callbacks come back through onSpeechStatus, onSpeechError and
 * onSpeechResult, and a run that ends or fails to start is retried through scheduleListenRestart.
 * Heard words become an offer in offerConfirm, which the panel shows after kOfferDelay unless the
 * operator takes, dismisses or replaces it first. Fields change through update, which only marks
 * the object dirty, and announce then emits one changed() for the whole batch.
 */
#include "app/console/scripture_listening.h"

#include "app/scripture/spoken.h"
#include "app/services/failure_text.h"
#include "engine/detached.h"
#include "engine/platform_exception.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kUnavailableStatus =
    u"Speech recognition is unavailable on this computer. Type a reference instead."_s;
const QString kLoadingStatus = u"Loading speech recognition…"_s;
const QString kRetryingStatus = u"Could not start speech recognition. Retrying…"_s;
const QString kCouldNotStartStatus =
    u"Could not start speech recognition. Type a reference instead."_s;
const QString kNoSpeechHint = u"Listening — speak a reference like “John 3 16”, or type one."_s;
const QString kOffStatus = u"Speech recognition off"_s;

// Why recognition cannot be used, in the recognizer's own words.
QString unavailableBecause(const QString& cause) {
    QString reason = cause.trimmed();
    if (reason.isEmpty()) return kUnavailableStatus;
    if (reason.endsWith(u'.')) reason.chop(1);
    // "The speech model is missing" reads on after the colon in lower case.
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower())
        reason[0] = reason[0].toLower();
    return u"Speech recognition is unavailable: %1. Type a reference instead."_s.arg(reason);
}

// True when any needle occurs in the text. QString::contains is case-sensitive by default, so
// callers lower-case the text first where case can vary.
bool containsAny(const QString& text, std::initializer_list<QStringView> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](QStringView n) { return text.contains(n); });
}

}  // namespace

bool scriptureStatusIsDiagnostic(const QString& text) {
    // The status is lower-cased first, so "Microphone Permission Denied" counts as diagnostic.
    // Both apostrophe forms of "isn't reaching" are listed.
    return containsAny(text.toLower(), {u"permission denied", u"isn’t reaching", u"isn't reaching",
                                        u"is silent", u"could not enable"});
}

bool sameScriptureRef(const QString& a, const std::optional<QString>& b) {
    // Only case and surrounding spaces are ignored: " john 3:16" equals "John 3:16", but "John 3
    // 16" does not.
    return b && a.trimmed().toLower() == b->trimmed().toLower();
}

// The checks run in order and the first match wins, so a message holding both "permission" and
// "audio" gets the permission sentence. Matching is case-sensitive; onSpeechError passes the
// lower-cased message.
QString ScriptureListening::humanSpeechError(const QString& m) {
    if (containsAny(m, {u"permission", u"not_allowed"}))
        return u"Microphone permission denied. Allow Veltrane Studio to use the microphone in "
               u"the sound settings, then try again."_s;
    if (containsAny(m, {u"disabled", u"recognizer"}))
        return u"Speech recognition is disabled on this computer. Type a reference instead."_s;
    if (m.contains(u"language"))
        return u"English (US) speech recognition is not available. Type a reference instead."_s;
    if (m.contains(u"audio"))
        return u"Could not access the microphone for speech (it may be in use by the mixer). Type "
               u"a reference, or stop the mic and try again."_s;
    return u"Speech recognition failed. Type a reference instead."_s;
}

ScriptureListening::ScriptureListening(std::shared_ptr<engine::SpeechRecognizer> recognizer,
                                       PanelClock& clock, Panel panel, QObject* parent)
    : QObject(parent),
      recognizer_(std::move(recognizer)),
      clock_(clock),
      panel_(std::move(panel)) {}

ScriptureListening::~ScriptureListening() {
    dispose();
}

template <class T>
void ScriptureListening::update(T& field, T value) {
    // Setting a field to the value it already holds marks nothing, so it leads to no changed().
    if (field == value) return;
    field = std::move(value);
    dirty_ = true;
}

void ScriptureListening::announce() {
    // Emits changed() once for any number of updates since the last call and clears the mark; with
    // nothing changed it emits nothing.
    if (!std::exchange(dirty_, false)) return;
    emit changed();
}

void ScriptureListening::setStatus(const QString& status) {
    if (auto set = panel_.setStatus) set(status);
}

engine::SpeechListenOptions ScriptureListening::listenOptions() const {
    engine::SpeechListenOptions options;  // the defaults are the panel's options
    // The device is read each time a run starts, so a new choice takes effect on the next run.
    // Without the callback the option keeps its default.
    if (auto device = panel_.inputDeviceId) options.inputDeviceId = device();
    return options;
}

QCoro::Task<> ScriptureListening::toggleListen() {
    if (gone()) co_return;
    // Any on state, whether wished for or still running, makes this click a stop.
    if (listenWanted_ || recognizerActive_) {
        co_await stopListenSession();
        co_return;
    }
    QPointer self(this);
    // Wanted from the first click: the toggle reads "Stop listening" while the
    // models load, and a second click then switches the wish off again.
    const quint64 session = ++session_;
    update(listenWanted_, true);
    update(heardSomething_, false);
    update(transcript_, QString());
    update(transcriptFinal_, false);
    if (!speechAvailable_) {
        setStatus(kLoadingStatus);
        announce();
        co_await initSpeech();
        // After the load, this start gives up if the object was destroyed or disposed, or if a
        // newer click took over.
        if (!self || gone() || session != session_) co_return;
        if (!speechAvailable_) {
            update(listenWanted_, false);
            setStatus(unavailable_);
            announce();
            co_return;
        }
        // A second click during the load switched the wish off, and stopListenSession has already
        // reported that.
        if (!listenWanted_) co_return;
    }
    update(recognizerActive_, true);
    setStatus(kListeningStatus);
    announce();
    armWatchdog();
    co_await beginListenSession();
}

QCoro::Task<> ScriptureListening::initSpeech() {
    if (gone() || speechAvailable_) co_return;
    QPointer self(this);
    // One load at a time: a click while the models load waits for that load.
    if (loading_) {
        // Copied before waiting because initSpeech resets loading_ once its load ends.
        const engine::Completion<> loading = *loading_;
        co_await loading;
        co_return;
    }
    if (!recognizer_) {
        unavailable_ = unavailableBecause(u"this studio has no speech recognizer"_s);
        co_return;
    }
    // Stored before initialize is awaited, so errors reported during the load land in initError_
    // (see onSpeechError) and any later caller waits on this load.
    const engine::Completion<> loading;
    loading_ = loading;
    initError_.reset();
    // The callbacks hold a QPointer and drop calls once this object is destroyed.
    auto onError = [self](const engine::SpeechRecognitionError& error) {
        if (self) self->onSpeechError(error);
    };
    auto onStatus = [self](const QString& status) {
        if (self) self->onSpeechStatus(status);
    };
    // The shared_ptr copy keeps the recognizer alive across the await even if this object goes.
    auto recognizer = recognizer_;
    bool available = false;
    std::optional<QString> failure;
    try {
        available = co_await recognizer->initialize(onError, onStatus);
    } catch (const engine::PlatformException& e) {
        // A broken recognizer is as good as none; the toggle says why.
        failure = QString::fromStdString(e.message().value_or(e.code()));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && !gone()) {
        loading_.reset();
        update(speechAvailable_, available);
        // The recognizer's own error message wins over the exception text, which wins over
        // nothing. With neither, the status is kUnavailableStatus.
        if (!available)
            unavailable_ = unavailableBecause(initError_.value_or(failure.value_or(QString())));
    }
    // Whoever waits for this load goes on once its outcome is in place.
    loading.resolve();
    if (!self || gone()) co_return;
    announce();
}

QCoro::Task<> ScriptureListening::beginListenSession() {
    if (gone() || !speechAvailable_ || !listenWanted_ || !recognizer_) co_return;
    QPointer self(this);
    auto onResult = [self](const engine::SpeechRecognitionResult& result) {
        if (self) self->onSpeechResult(result);
    };
    auto recognizer = recognizer_;
    const quint64 session = session_;
    const engine::SpeechListenOptions options = listenOptions();
    // Recorded before the run starts, so inputChanged can tell whether a later input choice
    // differs from this run's input.
    runInput_ = options.inputDeviceId;
    bool started = true;
    try {
        co_await recognizer->listen(options, onResult);
    } catch (...) {
        // Any exception from listen counts as a failed start; the error itself is not shown.
        started = false;
    }
    if (!self || gone()) co_return;
    if (!listenWanted_) {
        if (started) {
            // Switched off while the run was starting: the run that came up
            // goes at once, so nothing more is heard, offered or shown.
            if (recognizer->isListening()) co_await recognizer->cancel();
        } else {
            update(recognizerActive_, false);
            setStatus(kCouldNotStartStatus);
            announce();
        }
        co_return;
    }
    // Switched off and on again meanwhile: the newer start reports.
    if (session != session_) co_return;
    // A start that threw, or one that returned without the recognizer listening, is retried after
    // kRestartDelay instead of being reported.
    if (!started) {
        setStatus(kRetryingStatus);
        scheduleListenRestart();
    } else if (!recognizer->isListening()) {
        setStatus(kRetryingStatus);
        scheduleListenRestart();
    } else {
        update(recognizerActive_, true);
        // A pending offer keeps its "Heard:" status.
        if (!pendingRef_) setStatus(kListeningStatus);
    }
    announce();
}

void ScriptureListening::scheduleListenRestart() {
    // restartPending_ keeps to one scheduled restart at a time, so repeated end reports within
    // kRestartDelay collapse into one.
    if (gone() || !listenWanted_ || restartPending_) return;
    update(restartPending_, true);
    restartTimer_ = clock_.after(kRestartDelay, [this] {
        update(restartPending_, false);
        announce();
        // The conditions are checked again when the timer fires: a stop, dispose, or a run that
        // came up meanwhile means no new session starts.
        if (!gone() && listenWanted_ && recognizer_ && !recognizer_->isListening())
            engine::runDetached(beginListenSession(), "Restarting speech recognition");
    });
    announce();
}

void ScriptureListening::armWatchdog() {
    if (gone()) return;
    watchdogTimer_ = clock_.after(kNoSpeechHintDelay, [this] {
        // Fires kNoSpeechHintDelay after the run starts, and only if nothing has been heard while
        // listening is still wanted.
        if (gone() || !listenWanted_ || heardSomething_) return;
        // The panel's current status is read, so an error line shown meanwhile stays in place.
        const QString status = panel_.status ? panel_.status() : QString();
        if (!scriptureStatusIsDiagnostic(status)) setStatus(kNoSpeechHint);
    });
}

QCoro::Task<> ScriptureListening::stopListenSession() {
    if (gone()) co_return;
    // The wish and the timers are cleared before the await, so callbacks that arrive while the
    // recognizer stops already see listening as unwanted.
    update(listenWanted_, false);
    restartTimer_.reset();
    update(restartPending_, false);
    watchdogTimer_.reset();
    update(heardSomething_, false);
    announce();
    QPointer self(this);
    // Copied before the await because this object may be destroyed by the time stop returns. The
    // mixer is told even then.
    auto stopMixerListening = panel_.stopMixerListening;
    if (recognizer_) {
        auto recognizer = recognizer_;
        try {
            co_await recognizer->stop();
        } catch (...) {
            // The run is over either way; the toggle must not stick.
        }
    }
    if (stopMixerListening) stopMixerListening();
    if (!self || gone()) co_return;
    update(recognizerActive_, false);
    update(transcript_, QString());
    update(transcriptFinal_, false);
    const auto live = panel_.liveRef ? panel_.liveRef() : std::nullopt;
    // Example: with John 3:16 live the status reads "Showing John 3:16 on listen"; with nothing
    // live it reads kOffStatus.
    setStatus(live ? u"Showing %1 on listen"_s.arg(*live) : kOffStatus);
    announce();
}

void ScriptureListening::onSpeechStatus(const QString& status) {
    if (gone()) return;
    if (status == engine::SpeechRecognizer::kListening) {
        // A run that comes up after switching off is being ended: the toggle
        // must not flip back to "Stop listening" for it.
        if (listenWanted_) {
            update(recognizerActive_, true);
            if (!pendingRef_) setStatus(kListeningStatus);
        }
    } else if (listenWanted_) {
        // While listening is wanted, a run that ended by itself is restarted; any other status
        // changes nothing.
        if (status == engine::SpeechRecognizer::kNotListening ||
            status == engine::SpeechRecognizer::kDone)
            scheduleListenRestart();
    } else {
        // When listening is not wanted, any status other than listening means the recognizer is no
        // longer active, so the toggle can read off.
        update(recognizerActive_, false);
    }
    announce();
}

void ScriptureListening::onSpeechError(const engine::SpeechRecognitionError& error) {
    if (gone()) return;
    // While the models load, the error is why recognition is unavailable.
    if (loading_) {
        // Kept for initSpeech to turn into the unavailable status; it is not shown as a listening
        // error.
        initError_ = error.errorMsg;
        return;
    }
    if (!listenWanted_) return;
    const QString m = error.errorMsg.toLower();
    // Permanent errors, and messages naming permission, a disabled recognizer, an unsupported
    // language or the audio device, end listening. Any other error leaves the run to go on or
    // restart.
    const bool fatal =
        error.permanent ||
        containsAny(m, {u"permission", u"not_allowed", u"disabled", u"recognizer_disabled",
                        u"language_not_supported", u"language_unavailable", u"audio_error"});
    if (!fatal) {
        // A passing error only restores the listening line, unless an offer is showing.
        if (!pendingRef_) setStatus(kListeningStatus);
        return;
    }
    update(listenWanted_, false);
    restartTimer_.reset();
    update(restartPending_, false);
    watchdogTimer_.reset();
    // The cancel is not awaited: the state below is reset at once, before the recognizer has
    // stopped.
    if (recognizer_) engine::runDetached(recognizer_->cancel(), "Cancelling speech recognition");
    update(recognizerActive_, false);
    update(transcript_, QString());
    update(transcriptFinal_, false);
    update(heardSomething_, false);
    setStatus(humanSpeechError(m));
    announce();
}

void ScriptureListening::onSpeechResult(const engine::SpeechRecognitionResult& result) {
    heardAtSeconds_ = result.audioSeconds;
    // Only the first alternate is used. A result without alternates gives empty words, which
    // handleHeardWords ignores.
    handleHeardWords(
        result.alternates.empty() ? QString() : result.alternates.front().recognizedWords,
        result.type == engine::SpeechResultType::Final);
}

void ScriptureListening::handleHeardWords(const QString& words, bool final) {
    // Words that arrive after switching off (the run's last words as it
    // stops) are not heard: nothing is offered that the operator did not want.
    if (gone() || !listenWanted_) return;
    const QString t = words.trimmed();
    if (t.isEmpty()) return;
    // Hearing anything drops the no-speech hint's timer.
    update(heardSomething_, true);
    watchdogTimer_.reset();
    update(transcript_, t);
    update(transcriptFinal_, final);
    announce();
    // Example: the partial "John 3" (6 characters) may be offered, but "Jn 3" may be offered only
    // once it is final.
    const bool offerable = final || t.size() >= kShortestOfferedPartial;
    // A full reference wins over a spoken step, and a step needs a live reference to count from.
    if (const auto ref = scripture::parseSpokenReference(t)) {
        if (offerable) offerConfirm(*ref);
    } else if (offerable && !steppedInUtterance_) {
        // "Next verse" counts once for the utterance it is said in, however
        // often its partial and final results arrive.
        const auto live = panel_.liveRef ? panel_.liveRef() : std::nullopt;
        if (const auto step = live ? scripture::spokenStep(t, *live) : std::nullopt) {
            steppedInUtterance_ = true;
            offerConfirm(*step);
        }
    }
    // A final result ends the utterance, so the next utterance may step again.
    if (final) steppedInUtterance_ = false;
}

void ScriptureListening::offerConfirm(const QString& ref) {
    if (gone()) return;
    // The same reference already pending, one that is suppressed, or one already live is not
    // offered again.
    if (pendingRef_ == ref) return;
    if (sameScriptureRef(ref, suppressedRef_)) return;
    if (sameScriptureRef(ref, panel_.liveRef ? panel_.liveRef() : std::nullopt)) return;
    // A new offer replaces the previous one together with its delayed show.
    confirmTimer_.reset();
    update(pendingRef_, std::optional(ref));
    setStatus(u"Heard: "_s + ref);
    announce();
    emit offered(ref, heardAtSeconds_);
    // ref is captured by value and compared when the delay ends, so an offer that was taken,
    // dismissed or replaced is not shown.
    confirmTimer_ = clock_.after(kOfferDelay, [this, ref] {
        if (gone() || pendingRef_ != ref) return;
        if (auto show = panel_.showHeard) show(ref);
    });
}

void ScriptureListening::dismissPendingListen() {
    if (gone()) return;
    confirmTimer_.reset();
    // The dismissed reference becomes suppressed, so offerConfirm ignores it when it is heard
    // again.
    if (pendingRef_) update(suppressedRef_, pendingRef_);
    update(pendingRef_, std::optional<QString>());
    // Only statuses about an offer or its outcome go back to the listening line. A diagnostic or
    // error line stays.
    const QString status = panel_.status ? panel_.status().toLower() : QString();
    if (containsAny(status, {u"could not find", u"could not show"}) ||
        status.startsWith(u"heard:") || status.startsWith(u"showing "))
        setStatus(kListeningStatus);
    announce();
}

std::optional<QString> ScriptureListening::takePendingRef() {
    if (gone()) return std::nullopt;
    confirmTimer_.reset();
    auto ref = std::exchange(pendingRef_, std::nullopt);
    // std::exchange bypasses update, so the dirty mark is set by hand when an offer ended.
    if (ref) dirty_ = true;
    announce();
    return ref;
}

void ScriptureListening::shown() {
    if (gone()) return;
    // Showing ends both the offer and any suppression, so a reference dismissed earlier may be
    // offered again.
    update(pendingRef_, std::optional<QString>());
    update(suppressedRef_, std::optional<QString>());
    announce();
}

void ScriptureListening::heardShowFailed(const QString& ref) {
    if (gone()) return;
    update(suppressedRef_, std::optional(ref));
    update(pendingRef_, std::optional<QString>());
    setStatus(kListeningStatus);
    announce();
}

bool ScriptureListening::dismissedWhileShown(const QString& ref) const {
    // True only after a dismissal: dismissPendingListen moves ref into suppressedRef_ and clears
    // pendingRef_.
    return !gone() && pendingRef_ != ref && sameScriptureRef(ref, suppressedRef_);
}

void ScriptureListening::inputChanged() {
    // There is nothing to switch without a run. runInput_ is empty before the first run and while
    // a switch is under way.
    if (gone() || !listenWanted_ || !recognizer_ || !runInput_) return;
    if (*runInput_ == listenOptions().inputDeviceId) return;
    engine::runDetached(switchInput(), "Switching the speech input");
}

QCoro::Task<> ScriptureListening::switchInput() {
    QPointer self(this);
    auto recognizer = recognizer_;
    // Cleared before the await, so further input changes during the cancel do not start a second
    // switch.
    runInput_.reset();
    try {
        co_await recognizer->cancel();
    } catch (...) {
        // The restart below starts afresh either way.
    }
    if (!self || gone()) co_return;
    // The restarted session reads listenOptions again and so picks up the new input.
    scheduleListenRestart();
}

void ScriptureListening::dispose() {
    // Runs only once, although the destructor calls it too.
    if (std::exchange(disposed_, true)) return;
    // Set directly and never announced, so disposal emits no changed().
    listenWanted_ = false;
    confirmTimer_.reset();
    restartTimer_.reset();
    watchdogTimer_.reset();
    if (auto stopMixerListening = panel_.stopMixerListening) stopMixerListening();
    // Detached because dispose cannot await the stop.
    if (recognizer_ && recognizer_->isListening())
        engine::runDetached(recognizer_->stop(), "Stopping speech recognition");
}
