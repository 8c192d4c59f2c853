/*
 * Drives voice training as a phase machine. start() opens a recording session with the trainer,
 * each finished take arrives through onTake, check() compares it with the current sentence, and
 * each match moves on through nextPrompt(). After the last sentence, adapt() builds the profile
 * and hands it to the recognizer. Every asynchronous continuation carries the session number it
 * began with and stops once the object is gone or session_ has moved on, so cancel() and a restart
 * only need to bump session_. enter() is the one place that changes phase and status and emits
 * changed().
 */
#include "app/console/voice_training_state.h"

#include "app/console/voice_training_prompts.h"
#include "app/services/failure_text.h"
#include "app/support/screen_ref.h"
#include "engine/detached.h"
#include "engine/platform_exception.h"
#include "engine/workers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The constructor fills %1 with the number of prompts.
const QString kIntro = QStringLiteral(
    "Read %1 short sentences aloud in your usual preaching voice, pausing after each. The "
    "studio then adapts listening to your voice; only you, on this computer, use it.");
const QString kRead = QStringLiteral("Read this aloud, then pause.");
const QString kAgain =
    QStringLiteral("That did not match the sentence — please read it again as it stands.");
const QString kChecking = QStringLiteral("Checking…");
const QString kAdapting = QStringLiteral("Adapting listening to your voice…");
const QString kDone = QStringLiteral("Your voice is trained. Listening uses it from now on.");
const QString kNotKept = QStringLiteral(
    "Training did not help listening hear your voice, so it was not kept. Listening stays as "
    "it was.");
const QString kCancelled = QStringLiteral("Voice training cancelled. Nothing was changed.");
const QString kForgotten =
    QStringLiteral("Your voice training is forgotten. Listening hears every voice alike.");

// The message of a trainer's failure, as the operator reads it.
QString trainerMessage(std::exception_ptr failure) {
    // Rethrowing is the only way to see the exception's type. A platform failure that carries a
    // message is shown as it stands, and anything else, including a platform failure without a
    // message, falls through to the generic failure text.
    try {
        std::rethrow_exception(failure);
    } catch (const engine::PlatformException& e) {
        if (e.message()) return QString::fromStdString(*e.message());
    } catch (...) {
    }
    return failureText(failure);
}

}  // namespace

VoiceTrainingState::VoiceTrainingState(SpeechPlatform platform,
                                       std::function<QString()> inputDeviceId, QObject* parent)
    : QObject(parent), platform_(std::move(platform)), inputDeviceId_(std::move(inputDeviceId)) {
    // An existing profile folder counts as trained, but only when training is available; without a
    // trainer or a profile path, trained_ stays false even if the folder exists.
    trained_ = available() && QFileInfo(platform_.voiceProfile).isDir();
    // The recognizer is the app's: it listens with this operator's training,
    // or with none when another operator trained it before.
    if (platform_.recognizer)
        platform_.recognizer->useVoiceProfile(trained_ ? platform_.voiceProfile : QString());
    status_ = kIntro.arg(promptCount());
}

VoiceTrainingState::~VoiceTrainingState() {
    // Bumping the session makes any callback still queued for this attempt treat itself as stale.
    ++session_;
    if (platform_.trainer) {
        // Only a running adaptation is cancelled. Recording is ended detached because a destructor
        // cannot await.
        if (phase_ == Phase::Adapting) platform_.trainer->cancel();
        engine::runDetached(platform_.trainer->stopTakes(), "Ending voice training");
    }
}

bool VoiceTrainingState::available() const {
    // Both the trainer and a non-empty profile path are required; the recognizer is optional.
    return platform_.trainer && !platform_.voiceProfile.isEmpty();
}

int VoiceTrainingState::promptCount() const { return int(voiceTrainingPrompts().size()); }

QString VoiceTrainingState::prompt() const {
    // QList::value gives an empty string for an index out of range instead of failing.
    return voiceTrainingPrompts().value(promptIndex_);
}

void VoiceTrainingState::enter(Phase phase, QString status) {
    phase_ = phase;
    status_ = std::move(status);
    emit changed();
}

void VoiceTrainingState::fail(const QString& message) {
    enter(Phase::Failed, QStringLiteral("Voice training failed: %1").arg(message));
}

QCoro::Task<> VoiceTrainingState::start() {
    // Starting is refused while an attempt runs; from Idle, Done or Failed it begins afresh.
    if (!available() || phase_ == Phase::Reading || phase_ == Phase::Checking ||
        phase_ == Phase::Adapting)
        co_return;
    // The new session number invalidates takes and answers still in flight from an earlier
    // attempt.
    const quint64 session = ++session_;
    ScreenRef self(this);
    // Each attempt gets a fresh temporary folder, and replacing the old one removes that folder's
    // recordings.
    recordings_ = std::make_unique<QTemporaryDir>();
    clips_.clear();
    waiting_.clear();
    promptIndex_ = 0;
    misses_ = 0;
    progress_ = 0;
    enter(Phase::Reading, kRead);
    // Named first: g++ 12 destroys temporaries inside an awaited expression
    // twice (the guard's count goes with them).
    QPointer<VoiceTrainingState> guard(this);
    // The callback holds a QPointer instead of this, so a take delivered after destruction is
    // dropped.
    engine::VoiceTrainer::TakeCallback onTake = [guard, session](QString path, double) {
        if (guard) guard->onTake(session, std::move(path));
    };
    QCoro::Task<> taking = platform_.trainer->startTakes(
        inputDeviceId_ ? inputDeviceId_() : QString(), recordings_->path(), std::move(onTake));
    try {
        co_await std::move(taking);
    } catch (...) {
        if (self.gone() || session != session_) co_return;
        fail(trainerMessage(std::current_exception()));
    }
}

void VoiceTrainingState::onTake(quint64 session, QString path) {
    // Takes that belong to an earlier session are ignored.
    if (session != session_) return;
    // A take that arrives while the last one is checked is the operator
    // reading on: it is checked next, against the sentence shown by then.
    if (phase_ == Phase::Checking) {
        waiting_.append(std::move(path));
        return;
    }
    // Takes that arrive in Idle, Adapting, Done or Failed are dropped.
    if (phase_ != Phase::Reading) return;
    // Checking runs detached because the take callback cannot await; the session goes with it so
    // that a late answer can be discarded.
    engine::runDetached(check(session, std::move(path)), "Checking a training sentence");
}

QCoro::Task<> VoiceTrainingState::check(quint64 session, QString path) {
    ScreenRef self(this);
    // Entering Checking at once makes later takes queue in waiting_ instead of being checked side
    // by side.
    enter(Phase::Checking, kChecking);
    bool says = false;
    QCoro::Task<bool> checking = platform_.trainer->saysWords(path, promptWords(prompt()));
    try {
        says = co_await std::move(checking);
    } catch (...) {
        if (self.gone() || session != session_) co_return;
        fail(trainerMessage(std::current_exception()));
        co_return;
    }
    if (self.gone() || session != session_) co_return;
    if (says) {
        // The clip pairs the recording with the normalised words of the sentence it matched.
        clips_.append({path, promptWords(prompt())});
        // After the last sentence, nextPrompt goes on into adaptation, and this await then lasts
        // until adaptation ends.
        co_await nextPrompt(session);
    } else {
        // Misses count toward kTriesBeforeSkip while the same sentence is shown again.
        ++misses_;
        enter(Phase::Reading, kAgain);
    }
    // Queued takes are checked only while reading; once adaptation has begun, the phase is no
    // longer Reading and the queue is left alone.
    if (self.gone() || session != session_ || phase_ != Phase::Reading || waiting_.isEmpty())
        co_return;
    // The oldest queued take is checked against whatever sentence is current by now, through a
    // recursive check.
    QCoro::Task<> next = check(session, waiting_.takeFirst());
    co_await std::move(next);
}

QCoro::Task<> VoiceTrainingState::skip() {
    // Skipping needs the Reading phase and at least kTriesBeforeSkip misses, that is, two failed
    // takes of one sentence.
    if (!canSkip()) co_return;
    co_await nextPrompt(session_);
}

QCoro::Task<> VoiceTrainingState::nextPrompt(quint64 session) {
    // The miss count belongs to one sentence, so it resets whether that sentence matched or was
    // skipped.
    misses_ = 0;
    // With 20 prompts, indexes 0 to 18 move on to the next sentence, and finishing index 19 starts
    // adaptation.
    if (promptIndex_ + 1 < promptCount()) {
        ++promptIndex_;
        enter(Phase::Reading, kRead);
        co_return;
    }
    co_await adapt(session);
}

QCoro::Task<> VoiceTrainingState::adapt(quint64 session) {
    ScreenRef self(this);
    progress_ = 0;
    enter(Phase::Adapting, kAdapting);
    // Recording stops before adapting, so no more takes arrive for this session.
    co_await platform_.trainer->stopTakes();
    if (self.gone() || session != session_) co_return;
    // With 20 prompts and kFewestClips at 12, matching only 11 sentences fails here.
    if (clips_.size() < kFewestClips) {
        fail(QStringLiteral("only %1 of %2 sentences matched. Try again somewhere quieter, "
                            "closer to the microphone.")
                 .arg(clips_.size())
                 .arg(promptCount()));
        co_return;
    }
    QPointer<VoiceTrainingState> guard(this);
    // Progress reports from a stale session are ignored, so a cancelled adaptation cannot move the
    // bar.
    engine::VoiceTrainer::ProgressCallback onProgress = [guard, session](double p) {
        if (!guard || guard->session_ != session) return;
        guard->progress_ = p;
        emit guard->changed();
    };
    QCoro::Task<bool> adapting =
        platform_.trainer->adapt(clips_, platform_.voiceProfile, std::move(onProgress));
    bool kept = false;
    try {
        kept = co_await std::move(adapting);
    } catch (...) {
        if (self.gone() || session != session_) co_return;
        fail(trainerMessage(std::current_exception()));
        co_return;
    }
    if (self.gone() || session != session_) co_return;
    // The recordings are no longer needed once adaptation has finished, kept or not.
    recordings_.reset();
    progress_ = 1;
    // When the trainer does not keep the result, trained_ and the recognizer stay as they were.
    if (!kept) {
        enter(Phase::Done, kNotKept);
        co_return;
    }
    trained_ = true;
    if (platform_.recognizer) platform_.recognizer->useVoiceProfile(platform_.voiceProfile);
    enter(Phase::Done, kDone);
}

QCoro::Task<> VoiceTrainingState::cancel() {
    // Nothing runs in these phases, so there is nothing to cancel.
    if (phase_ == Phase::Idle || phase_ == Phase::Done || phase_ == Phase::Failed) co_return;
    ScreenRef self(this);
    ++session_;
    if (phase_ == Phase::Adapting) platform_.trainer->cancel();
    // The status changes before the await, so the screen shows the cancellation at once.
    enter(Phase::Idle, kCancelled);
    co_await platform_.trainer->stopTakes();
    if (self.gone()) co_return;
    recordings_.reset();
    clips_.clear();
    waiting_.clear();
}

QCoro::Task<> VoiceTrainingState::forget() {
    if (!trained_ || phase_ == Phase::Adapting) co_return;
    ScreenRef self(this);
    // The recognizer lets go of the profile before its folder is deleted.
    if (platform_.recognizer) platform_.recognizer->useVoiceProfile(QString());
    // The recursive delete runs on a worker thread, and the folder path is captured by value so
    // that the task does not touch this.
    auto removal = engine::workers::run(
        [folder = platform_.voiceProfile] { return QDir(folder).removeRecursively(); });
    const bool removed = co_await std::move(removal);
    if (self.gone()) co_return;
    if (!removed) {
        fail(QStringLiteral("the training in %1 could not be deleted.").arg(platform_.voiceProfile));
        co_return;
    }
    trained_ = false;
    enter(Phase::Idle, kForgotten);
}
