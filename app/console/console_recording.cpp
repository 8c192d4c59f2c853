/*
 * Turns session, mixer and gallery changes into timeline notes on RecordingState. Each watched
 * condition keeps its last value in a member, and a note is written only when it flips;
 * std::exchange compares and stores in one step. The constructor calls onSession and onMixer once
 * so the state starts from the current broadcast. Because the members start false, a condition
 * that is already true at that point gets a note then.
 */
#include "app/console/console_recording.h"

#include "app/console/broadcast_session.h"
#include "app/console/console_gallery.h"
#include "app/services/mixer/mixer_bridge.h"

ConsoleRecording::ConsoleRecording(Needs needs, RecordingDependencies dependencies, QObject* parent)
    : QObject(parent),
      n_(needs),
      recorder_(dependencies.recorder),
      musicFolder_(dependencies.musicFolder),
      state_(new RecordingState(std::move(dependencies), this)) {
    connect(&n_.session, &BroadcastSession::changed, this, &ConsoleRecording::onSession);
    connect(&n_.mixer, &MixerBridge::changed, this, &ConsoleRecording::onMixer);
    connect(&n_.gallery, &ConsoleGallery::posted, this,
            [this](const QString& kind, const QString& name) {
                state_->note(TimelineKind::GalleryPost, QStringLiteral("%1 %2").arg(kind, name));
            });
    // A new file starts with whatever the page shows next.
    connect(state_, &RecordingState::changed, this, [this] {
        // started is true only on the step from not recording to recording. Clearing lastShown_
        // lets the first board item of a new file be noted even when it equals the last item of
        // the previous file.
        const bool started = state_->fields().recording && !recording_;
        recording_ = state_->fields().recording;
        if (started) lastShown_.reset();
    });
    onSession();
    onMixer();
}

void ConsoleRecording::onSession() {
    const BroadcastSession::Fields& f = n_.session.fields();
    RecordingBroadcast b;
    if (f.stream) {
        b.streamUuid = f.stream->uuid();
        b.streamTitle = f.stream->title();
    }
    if (f.home && f.home->organization()) b.organisation = f.home->organization()->name();
    if (f.event) {
        b.eventId = f.event->id();
        b.eventTitle = f.event->title().value_or(QString());
    }
    b.onAir = f.onAir;
    b.resumePending = f.resumePending;
    state_->setBroadcast(std::move(b));

    // A reconnect is under way exactly while the session carries an attempt number; only the edges
    // are noted, not each attempt.
    const bool reconnecting = f.reconnectAttempt.has_value();
    if (reconnecting != std::exchange(reconnecting_, reconnecting))
        state_->note(reconnecting ? TimelineKind::ConnectionLost : TimelineKind::ConnectionBack);
}

void ConsoleRecording::onMixer() {
    const bool silent = n_.mixer.listenersHearSilence();
    if (silent != std::exchange(silent_, silent)) state_->note(silent ? TimelineKind::SilenceAlarm : TimelineKind::SoundBack);
    const bool muted = n_.mixer.mix().micMuted;
    if (muted != std::exchange(micMuted_, muted)) state_->note(muted ? TimelineKind::MicMuted : TimelineKind::MicUnmuted);
}

void ConsoleRecording::boardShown(const LiveBoardItem& item) {
    // The item is compared before it is stored, so a repeated item writes no note.
    if (lastShown_ == item) return;
    lastShown_ = item;
    switch (item.mode) {
    case LiveBoardMode::Scripture:
        state_->note(TimelineKind::Verse, item.subject, item.text);
        break;
    case LiveBoardMode::Song:
        state_->note(TimelineKind::Song, item.subject, item.text, item.slide, item.slides);
        break;
    case LiveBoardMode::Ndi:
        state_->note(TimelineKind::NdiStill, item.subject);
        break;
    }
}

QCoro::Task<> ConsoleRecording::shutDown() { co_await state_->shutDown(); }
