/*
 * Keeps one recording file per broadcast event, driven by the broadcast snapshots and the REC
 * switch the console hands in. setBroadcast and setEnabled store the change and call follow().
 * follow() closes a file whose event ended or changed, applies the pause, and launches the
 * asynchronous start when a file is wanted. start, finish, checkSpace and the timeline writer run
 * detached and check a QPointer after their awaits, because the object may be destroyed meanwhile.
 * Every change to Fields goes through update(), which emits changed() only when something differs.
 */
#include "app/console/recording/recording_state.h"

#include "engine/detached.h"
#include "engine/workers.h"
#include "app/console/recording/recording_names.h"
#include "engine/facilities/preferences.h"
#include "engine/platform_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>

using namespace std::chrono_literals;

namespace {

QString startFailure(const engine::PlatformException& e) {
    // The exception's code is shown when it carries no message.
    return QStringLiteral("Recording could not start — %1 The broadcast goes on.")
        .arg(QString::fromStdString(e.message().value_or(e.code())));
}

}  // namespace

RecordingState::RecordingState(RecordingDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    // Only this line sets `available`, so without a recorder and a music folder no recording is
    // ever wanted.
    f_.available = deps_.recorder != nullptr && !deps_.musicFolder.isEmpty();
    ticker_.setInterval(1s);
    ticker_.callOnTimeout(this, [this] {
        // Refreshes the shown position once a second while a file is open.
        if (recording_) update([&](Fields& f) { f.position = recording_->position(); });
    });
    spaceTimer_.setInterval(1min);
    // Runs only while off air: setBroadcast starts it then and stops it on air.
    spaceTimer_.callOnTimeout(this, [this] { engine::runDetached(checkSpace(), "Checking the recording space"); });
}

RecordingState::~RecordingState() { disposed_ = true; }

QString RecordingState::streamFolder() const {
    return recordingnames::streamFolder(deps_.musicFolder, broadcast_.streamTitle);
}

void RecordingState::setEnabled(bool on) {
    if (on == f_.enabled) return;
    // REC is remembered only when a stream is chosen.
    if (!broadcast_.streamUuid.isEmpty()) deps_.preferences.setBool(kRecordKey + broadcast_.streamUuid, on);
    update([&](Fields& f) { f.enabled = on; });
    if (on && stoppedEvent_ == broadcast_.eventId) {
        // Switched on again after writing stopped: a new file is wanted.
        stoppedEvent_.reset();
        update([](Fields& f) { f.stopped.reset(); });
    }
    // A timeline entry is made only while a file is open.
    if (recording_) note(on ? TimelineKind::RecordingOn : TimelineKind::RecordingOff);
    follow();
    if (on) engine::runDetached(checkSpace(), "Checking the recording space");
}

void RecordingState::setBroadcast(RecordingBroadcast broadcast) {
    if (broadcast == broadcast_) return;
    // A new stream restores its own REC setting, which defaults to on, and clears any stopped
    // state left from the previous stream.
    const bool streamChanged = broadcast.streamUuid != broadcast_.streamUuid || broadcast.streamTitle != broadcast_.streamTitle;
    const RecordingBroadcast before = std::exchange(broadcast_, std::move(broadcast));
    if (streamChanged) {
        const bool on = broadcast_.streamUuid.isEmpty()
                            ? true
                            : deps_.preferences.getBool(kRecordKey + broadcast_.streamUuid).value_or(true);
        update([&](Fields& f) {
            f.enabled = on;
            f.folder = broadcast_.streamUuid.isEmpty() ? QString() : streamFolder();
            f.stopped.reset();
        });
        stoppedEvent_.reset();
    }
    // Paused and Resumed are noted only for the open file's own event, and only when onAir flips
    // while the event stays open. Going off air without resumePending is handled by follow() as
    // End.
    if (recording_ && recorded_ && recorded_->eventId == broadcast_.eventId &&
        recorded_->streamUuid == broadcast_.streamUuid && before.onAir != broadcast_.onAir && (broadcast_.onAir || broadcast_.resumePending))
        note(broadcast_.onAir ? TimelineKind::Resumed : TimelineKind::Paused);
    follow();
    if (!broadcast_.onAir) {
        if (!spaceTimer_.isActive()) spaceTimer_.start();
        // Checks at once when the broadcast has just left the air or the stream changed; otherwise
        // the minute timer checks.
        if (before.onAir || streamChanged) engine::runDetached(checkSpace(), "Checking the recording space");
    } else {
        spaceTimer_.stop();
        // The space warning applies only before going live.
        update([](Fields& f) { f.spaceWarning.reset(); });
    }
}

void RecordingState::follow() {
    const RecordingBroadcast& b = broadcast_;
    const bool sameEvent = recorded_ && recorded_->streamUuid == b.streamUuid && recorded_->eventId == b.eventId;
    const bool eventOpen = b.onAir || b.resumePending;
    // Ended: the event closed on this stream (the session forgets its id then).
    const bool ended = recorded_ && recorded_->streamUuid == b.streamUuid && !eventOpen;
    if (recording_ && (!sameEvent || !eventOpen)) engine::runDetached(finish(ended), "Closing the recording");
    applyPause();
    // The event whose writing stopped by itself gets no new file until REC is switched on again.
    const bool wanted = b.onAir && f_.enabled && f_.available && !(stoppedEvent_ && stoppedEvent_ == b.eventId);
    // starting_ keeps a second start from being launched while one is still making its file.
    if (wanted && !recording_ && !starting_) engine::runDetached(start(b, ++generation_), "Starting the recording");
}

void RecordingState::applyPause() {
    if (!recording_) return;
    const bool paused = !broadcast_.onAir || !f_.enabled;
    recording_->setPaused(paused);
    update([&](Fields& f) { f.paused = paused; });
}

QCoro::Task<> RecordingState::start(RecordingBroadcast broadcast, quint64 generation) {
    starting_ = true;
    QPointer<RecordingState> self(this);
    const QDateTime now = deps_.now();
    const QString folder = streamFolder();
    // An untitled event is named after its stream.
    const QString base = recordingnames::baseName(now, broadcast.eventTitle.isEmpty() ? broadcast.streamTitle
                                                                                        : broadcast.eventTitle);
    const QString extension = deps_.recorder->extension();
    std::shared_ptr<engine::Recording> recording;
    QString path;
    std::optional<QString> failure;
    bool diskFull = false;
    // The recorder never overwrites: a name that is taken gives way to the next.
    for (int n = 1; n <= 99 && !recording && !failure; ++n) {
        // Tries "base", then "base (2)" up to "base (99)". For n=3 the path is "{folder}/base
        // (3).{extension}".
        const QString name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        path = QDir(folder).filePath(name + u'.' + extension);
        try {
            engine::RecordingTags tags{broadcast.eventTitle, broadcast.organisation, broadcast.streamTitle,
                                       now.toString(QStringLiteral("yyyy-MM-dd")), {}};
            recording = co_await deps_.recorder->record(path, tags);
        } catch (const engine::PlatformException& e) {
            // A taken name moves on to the next number. Any other error ends the loop with its
            // message, and a full disk gets kDiskFull.
            if (e.code() == "exists") continue;
            diskFull = e.code() == "disk-full";
            failure = diskFull ? kDiskFull : startFailure(e);
        }
    }
    // When the object is gone, a file that was opened is closed untagged and nothing else is
    // touched.
    if (!self) {
        if (recording) co_await recording->finish({});
        co_return;
    }
    starting_ = false;
    if (!recording) {
        // A failed start counts as stopped for this event, so follow() does not retry it. When all
        // 99 names were taken there is no failure text, and the "no free file name" message is
        // used.
        stoppedEvent_ = broadcast.eventId;
        update([&](Fields& f) { f.stopped = failure.value_or(startFailure(engine::PlatformException("exists", "no free file name."))); });
        co_return;
    }
    recording_ = recording;
    recorded_ = broadcast;
    path_ = path;
    started_ = now;
    entries_ = {TimelineEntry{0ms, now, TimelineKind::Started, broadcast.eventTitle}};
    recording_->onStopped([this, recording](engine::RecordingStop reason, QString detail) {
        // A stop reported by a file that is no longer the open one is ignored.
        if (recording == recording_) onStopped(reason, std::move(detail));
    });
    update([&](Fields& f) {
        f.recording = true;
        f.position = 0ms;
        f.fileName = QFileInfo(path).fileName();
        f.stopped.reset();
    });
    ticker_.start();
    writeTimeline();
    // The broadcast may have moved on while the file was being made.
    if (generation != generation_ || broadcast_.eventId != broadcast.eventId) follow();
    else applyPause();
}

void RecordingState::onStopped(engine::RecordingStop reason, QString detail) {
    qWarning("Recording stopped: %s", qPrintable(detail));
    // Blocks a restart for this event, as the start failure does.
    stoppedEvent_ = recorded_ ? recorded_->eventId : std::nullopt;
    update([&](Fields& f) {
        f.stopped = reason == engine::RecordingStop::DiskFull
                        ? kDiskFull
                        : QStringLiteral("Recording stopped — the file could not be written (%1). The broadcast goes on.")
                              .arg(detail);
    });
    engine::runDetached(finish(false), "Closing the recording after it stopped");
}

QCoro::Task<> RecordingState::finish(bool ended) {
    // Taken out first, so a second finish finds no file and returns at once.
    auto recording = std::exchange(recording_, nullptr);
    if (!recording) co_return;
    QPointer<RecordingState> self(this);
    const auto duration = recording->position();
    if (ended) entries_.append({duration, deps_.now(), TimelineKind::Ended});
    ticker_.stop();
    // Named after what was recorded: at End the session has already let go of the event.
    const RecordingFacts facts = [&] {
        RecordingFacts f = this->facts();
        f.duration = duration;
        f.finished = true;
        return f;
    }();
    engine::RecordingTags tags = this->tags();
    // Cleared only after facts() and tags() have read it, since both prefer the recorded event
    // over the current broadcast.
    recorded_.reset();
    for (const Chapter& chapter : chaptersOf(entries_, duration))
        tags.chapters.push_back({chapter.start, chapter.end, chapter.title});
    // The last timeline carries finished=true and the final duration.
    writeTimeline(facts);
    update([](Fields& f) {
        f.recording = false;
        f.paused = false;
    });
    try {
        co_await recording->finish(tags);
    } catch (const engine::PlatformException& e) {
        // A failure to close is only logged; the state was already reset above.
        qWarning("Closing the recording failed: %s", e.what());
    }
}

void RecordingState::note(TimelineKind kind, QString subject, QString text, int slide, int slides) {
    if (!recording_) return;
    // Stamped both on the recording's own clock (its position) and on the wall clock.
    entries_.append({recording_->position(), deps_.now(), kind, std::move(subject), std::move(text), slide, slides});
    writeTimeline();
}

RecordingFacts RecordingState::facts() const {
    const RecordingBroadcast& b = recorded_.value_or(broadcast_);
    return {b.streamUuid, b.streamTitle, b.eventId, b.eventTitle, QFileInfo(path_).fileName(), started_,
            recording_ ? recording_->position() : 0ms, false};
}

engine::RecordingTags RecordingState::tags() const {
    const RecordingBroadcast& b = recorded_.value_or(broadcast_);
    return {b.eventTitle.isEmpty() ? b.streamTitle : b.eventTitle, b.organisation, b.streamTitle,
            started_.toString(QStringLiteral("yyyy-MM-dd")), {}};
}

void RecordingState::writeTimeline(std::optional<RecordingFacts> facts) {
    // The latest state wins; one write at a time, never on the UI thread.
    pendingTimeline_ = TimelineFiles::of(path_, facts.value_or(this->facts()), entries_);
    if (!timelineWriting_) engine::runDetached(writeTimelineFiles(), "Writing the recording's timeline");
}

QCoro::Task<> RecordingState::writeTimelineFiles() {
    QPointer<RecordingState> self(this);
    timelineWriting_ = true;
    // Stops draining when the object is gone; in that case the flag is left alone.
    while (self && pendingTimeline_) {
        TimelineFiles files = *std::exchange(pendingTimeline_, std::nullopt);
        auto saving = engine::workers::run([files] { return files.save(); });
        if (!co_await std::move(saving)) qWarning("The recording's timeline could not be written next to it.");
    }
    if (self) timelineWriting_ = false;
}

QCoro::Task<> RecordingState::checkSpace() {
    // No check is made when nothing could be recorded, REC is off, no stream is chosen or no
    // freeSpace function was given.
    if (!f_.available || !f_.enabled || broadcast_.streamUuid.isEmpty() || !deps_.freeSpace) co_return;
    QPointer<RecordingState> self(this);
    const std::optional<qint64> free = co_await deps_.freeSpace(streamFolder());
    // The result is dropped if the broadcast went on air meanwhile.
    if (!self || broadcast_.onAir) co_return;
    std::optional<QString> warning;
    if (free) {
        const qint64 usable = std::max<qint64>(0, *free - deps_.recorder->reserveBytes());
        // For example, 1,200,000,000 bytes free with a 200,000,000-byte reserve at 500,000,000
        // bytes per hour gives 1,000,000,000 × 60 / 500,000,000 = 120 minutes, which is not below
        // two hours. A zero rate counts as one byte per hour.
        const auto left = std::chrono::minutes(usable * 60 / std::max<qint64>(1, deps_.recorder->bytesPerHour()));
        if (left < kWarnBelow) warning = lowSpaceText(left);
    }
    // Unknown or ample space clears the warning.
    update([&](Fields& f) { f.spaceWarning = warning; });
}

QString RecordingState::lowSpaceText(std::chrono::minutes left) {
    if (left.count() <= 0)
        return QStringLiteral("The disk is full: nothing can be recorded. Free some space before going live.");
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(left);
    // 135 minutes reads "2 h 15 min"; 45 reads "45 min".
    const QString amount = hours.count() > 0 ? QStringLiteral("%1 h %2 min").arg(hours.count()).arg((left - hours).count())
                                             : QStringLiteral("%1 min").arg(left.count());
    return QStringLiteral("Low disk space: about %1 of recording left. Free some space before going live.").arg(amount);
}

QCoro::Task<> RecordingState::shutDown() {
    spaceTimer_.stop();
    // The event may stay open on the service: the file closes, not the event.
    co_await finish(false);
}

QCoro::Task<std::optional<qint64>> RecordingState::freeSpaceOf(QString folder) {
    auto reading = engine::workers::run([folder]() -> std::optional<qint64> {
        // The stream's folder is made with its first recording.
        QString at = folder;
        // Climbs to the nearest existing parent. A path whose parent is itself ends the climb with
        // none.
        while (!QFileInfo::exists(at)) {
            const QString up = QFileInfo(at).path();
            if (up == at) return std::nullopt;
            at = up;
        }
        const QStorageInfo volume(at);
        // An invalid or unready volume gives none.
        if (!volume.isValid() || !volume.isReady()) return std::nullopt;
        return volume.bytesAvailable();
    });
    co_return co_await std::move(reading);
}
