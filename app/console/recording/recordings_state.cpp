/*
 * Holds the recordings view's state in one Fields value, and every change goes through update,
 * which copies it, edits it, compares it and emits changed only when something differs. refresh
 * scans the studio folder on a worker. It reads each recording's timeline for its facts and
 * chapters, then asks the recorder for any length the timeline lacks. One headphones player exists
 * at a time; playOrPause, seek and jumpToChapter first make sure the selected recording is loaded
 * in it. Each coroutine checks after every await that this object still lives and that its player
 * or export is still the current one before touching state. While export_ is set, no second export
 * and no delete starts.
 */
#include "app/console/recording/recordings_state.h"

#include "app/console/recording/recording_names.h"
#include "app/console/recording/timeline_files.h"
#include "engine/detached.h"
#include "engine/platform_exception.h"
#include "engine/workers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A file's name without the start it begins with: the date has a column of its own.
QString titleOf(const QString& baseName) {
    // A leading stamp of four-digit year, then two-digit month, day, hour and minute separated by
    // dashes, then one space; anchored, so a stamp later in the name stays.
    static const QRegularExpression start(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2} "));
    const QString title = QString(baseName).remove(start);
    // A name that is the stamp alone would leave nothing, so it is shown whole.
    return title.isEmpty() ? baseName : title;
}

// Every recording under the studio's folder, read from disk: blocking.
QList<RecordingItem> scan(const QString& musicFolder, const QString& extension) {
    QList<RecordingItem> items;
    // Searches subfolders too and lists only files with the recorder's extension, so the timeline
    // files beside each audio are not listed as recordings.
    QDirIterator files(QDir(musicFolder).filePath(recordingnames::kStudioFolder), {QStringLiteral("*.") + extension},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo audio(files.next());
        // Defaults come from the file: its modified time as start, its folder's name as stream,
        // its title from the name, and zero length meaning unknown. The timeline below overrides
        // whatever it holds.
        RecordingItem item{audio.absoluteFilePath(), audio.lastModified(), audio.dir().dirName(),
                           titleOf(audio.completeBaseName()), 0ms, audio.size(), {}};
        // A missing or unreadable timeline keeps those defaults and an empty chapter list.
        if (const auto timeline = readTimelineFile(timelinePathOf(item.path))) {
            const RecordingFacts& facts = timeline->first;
            if (facts.started.isValid()) item.started = facts.started;
            if (!facts.streamTitle.isEmpty()) item.stream = facts.streamTitle;
            // An event without a title was named after its stream, as its file was.
            item.title = facts.eventTitle.isEmpty() ? item.stream : facts.eventTitle;
            // An unfinished timeline leaves duration at zero, which refresh later fills from the
            // audio.
            if (facts.finished) item.duration = facts.duration;
            item.timeline = timeline->second;
        }
        items.append(item);
    }
    // Newest first by start time.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.started > b.started; });
    return items;
}

// The platform's message when it has one, otherwise its code.
QString failureText(const engine::PlatformException& e) { return QString::fromStdString(e.message().value_or(e.code())); }

QString playFailure(const QString& reason) { return QStringLiteral("The recording could not be played: %1").arg(reason); }

// Often enough that the slider moves smoothly through a long recording.
constexpr auto kPositionInterval = 250ms;

using ProcessingState = engine::AudioPlayer::ProcessingState;

}  // namespace

RecordingsState::RecordingsState(RecordingsDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), positionTimer_(new QTimer(this)) {
    // The timer runs only while playing; each tick copies the player's position into Fields.
    positionTimer_->setInterval(kPositionInterval);
    connect(positionTimer_, &QTimer::timeout, this, &RecordingsState::readPosition);
}

RecordingsState::~RecordingsState() {
    // Forgotten first: the export's coroutine may resume inside cancel().
    if (auto job = std::exchange(export_, nullptr)) job->cancel();
    releasePlayer();
}

const RecordingItem* RecordingsState::selectedItem() const {
    // An index past the end of items, left after the list shrank, reads as no selection.
    return f_.selected && *f_.selected < f_.items.size() ? &f_.items[*f_.selected] : nullptr;
}

QList<Chapter> RecordingsState::chapters() const {
    const RecordingItem* item = selectedItem();
    // Chapters end at the recording's known duration; with zero, the last chapter ends where it
    // starts.
    return item ? chaptersOf(item->timeline, item->duration) : QList<Chapter>{};
}

bool RecordingsState::selectedIsLoaded() const {
    const RecordingItem* item = selectedItem();
    // Matched by path, not by index, so a refresh that reorders items still recognises the loaded
    // recording.
    return item && player_ && f_.playback && f_.playback->path == item->path;
}

void RecordingsState::releasePlayer() {
    positionTimer_->stop();
    // Releasing clears the player's callbacks at once; the rest runs on a worker.
    if (auto player = std::exchange(player_, nullptr))
        engine::runDetached([](std::shared_ptr<engine::AudioPlayer> p) -> QCoro::Task<> { co_await p->release(); }(player),
                            "Releasing a recording's player");
}

void RecordingsState::readPosition() {
    if (!player_ || !f_.playback) return;
    // Clamped so the slider never passes the end, e.g. a position of 61 000 ms on a 60 000 ms
    // recording shows 60 000.
    const auto position = std::min(player_->position(), f_.playback->duration);
    update([&](Fields& f) { f.playback->position = position; });
}

QCoro::Task<bool> RecordingsState::loadSelected() {
    const RecordingItem* item = selectedItem();
    // Without a selection or a player factory there is nothing to load.
    if (!item || !deps_.players) co_return false;
    // Any earlier player goes before the new one takes player_.
    releasePlayer();
    // Lets the code after the await tell whether this object was destroyed meanwhile.
    QPointer<RecordingsState> self(this);
    // Copied now, because the item pointer may dangle once items change during the await.
    const QString path = item->path;
    const auto known = item->duration;
    auto player = deps_.players->createHeadphonesPlayer();
    player_ = player;
    // The player's callbacks end with its release, which the destructor does.
    player->onProcessingStateChanged([this, raw = player.get()](ProcessingState state) {
        // Comparing the raw pointer with player_ ignores events from a player that has since been
        // replaced.
        if (player_.get() != raw || state != ProcessingState::Completed) return;
        positionTimer_->stop();
        // Completion shows the recording stopped at its end; playOrPause then sees Completed and
        // seeks to zero before playing again.
        update([](Fields& f) {
            f.playback->playing = false;
            f.playback->position = f.playback->duration;
        });
    });
    // The player's own figure replaces the duration taken from the timeline.
    player->onDurationChanged([this, raw = player.get()](std::chrono::milliseconds duration) {
        if (player_.get() == raw) update([&](Fields& f) { f.playback->duration = duration; });
    });
    player->onFailure([this, raw = player.get()](QString reason) {
        if (player_.get() != raw) return;
        positionTimer_->stop();
        update([&](Fields& f) {
            f.playback->playing = false;
            f.status = playFailure(reason);
        });
    });
    // Playback shows the path and known duration at once, before the load finishes, and any
    // earlier status is cleared.
    update([&](Fields& f) {
        f.playback = Playback{path, 0ms, known, false};
        f.status.reset();
    });
    QString failed;
    std::optional<std::chrono::milliseconds> duration;
    // Only platform exceptions are caught; a failure is kept as text and shown only after the
    // guards below.
    try {
        duration = co_await player->load(path);
    } catch (const engine::PlatformException& e) {
        failed = failureText(e);
    }
    // Gone, or superseded by a newer load or a release: the newer state is left alone.
    if (!self || player_ != player) co_return false;
    if (!failed.isEmpty()) {
        // A failed load drops the player and its playback, so selectedIsLoaded turns false and the
        // next action loads again.
        releasePlayer();
        update([&](Fields& f) {
            f.playback.reset();
            f.status = playFailure(failed);
        });
        co_return false;
    }
    // A duration returned by the load wins over the known one.
    if (duration) update([&](Fields& f) { f.playback->duration = *duration; });
    co_return true;
}

QCoro::Task<bool> RecordingsState::selectionReady() {
    // Already loaded: the player and its position are reused instead of reloading.
    if (selectedIsLoaded()) co_return true;
    co_return co_await loadSelected();
}

QCoro::Task<> RecordingsState::playOrPause() {
    QPointer<RecordingsState> self(this);
    if (!co_await selectionReady()) co_return;
    // A local copy keeps the player alive across the await even if player_ is replaced.
    auto player = player_;
    // The toggle is decided from Fields, not from the player, and shown before the player call, so
    // the button responds at once.
    const bool playing = !f_.playback->playing;
    update([&](Fields& f) { f.playback->playing = playing; });
    QString failed;
    try {
        if (!playing) {
            positionTimer_->stop();
            co_await player->pause();
        } else {
            // Played to its end: again from the start.
            if (player->processingState() == ProcessingState::Completed) co_await player->seek(0ms);
            // The timer starts before play, so position updates begin as soon as the sound does.
            positionTimer_->start();
            co_await player->play();
        }
    } catch (const engine::PlatformException& e) {
        failed = failureText(e);
    }
    if (!self || player_ != player) co_return;
    // On failure, the playing flag set before the call is turned back off.
    if (!failed.isEmpty()) {
        positionTimer_->stop();
        update([&](Fields& f) {
            f.playback->playing = false;
            f.status = playFailure(failed);
        });
    }
    // One more reading, so a pause or failure shows the exact position rather than the last
    // tick's.
    readPosition();
}

QCoro::Task<> RecordingsState::seek(std::chrono::milliseconds position) {
    QPointer<RecordingsState> self(this);
    if (!co_await selectionReady()) co_return;
    auto player = player_;
    // Clamped to the range from zero to duration, e.g. -500 ms seeks to 0; while duration is still
    // zero, every seek goes to 0.
    const auto to = std::clamp(position, 0ms, f_.playback->duration);
    QString failed;
    try {
        co_await player->seek(to);
    } catch (const engine::PlatformException& e) {
        failed = failureText(e);
    }
    if (!self || player_ != player) co_return;
    // The position is set from the target, not read back, so the slider lands exactly where it was
    // asked to.
    update([&](Fields& f) {
        if (failed.isEmpty()) f.playback->position = to;
        else f.status = playFailure(failed);
    });
    // A seek ends a playing player's "completed"; it goes on where it was told.
    if (failed.isEmpty() && f_.playback->playing) {
        try {
            co_await player->play();
        } catch (const engine::PlatformException& e) {
            failed = failureText(e);
        }
        // The new position stays even if resuming fails; only the status reports the failure.
        if (self && player_ == player && !failed.isEmpty())
            update([&](Fields& f) { f.status = playFailure(failed); });
    }
}

QCoro::Task<> RecordingsState::jumpToChapter(int index) {
    // Chapters are read before any await, from the selection as it is now.
    const QList<Chapter> all = chapters();
    if (index < 0 || index >= all.size()) co_return;
    QPointer<RecordingsState> self(this);
    // seek loads the selection first when it is not in the player.
    co_await seek(all[index].start);
    // Starts playback only when it is not already playing; a playing recording just moves, because
    // seek resumes it.
    if (self && f_.playback && !f_.playback->playing) co_await playOrPause();
}

QCoro::Task<> RecordingsState::refresh() {
    // Without a recorder there is no extension to scan for, and a scan already running is not
    // started twice.
    if (!deps_.recorder || f_.loading) co_return;
    QPointer<RecordingsState> self(this);
    update([](Fields& f) { f.loading = true; });
    // The blocking scan runs on a worker with copies of the folder and extension.
    auto scanning = engine::workers::run(
        [music = deps_.musicFolder, extension = deps_.recorder->extension()] { return scan(music, extension); });
    QList<RecordingItem> items = co_await std::move(scanning);
    if (!self) co_return;
    // A recording cut short has no finished timeline: its sound tells its length.
    for (RecordingItem& item : items) {
        // Only items whose length is still zero are asked about, one at a time, each behind its
        // own await.
        if (item.duration > 0ms) continue;
        const auto length = co_await deps_.recorder->duration(item.path);
        if (!self) co_return;
        // An unknown length stays zero.
        item.duration = length.value_or(0ms);
    }
    // The selection is kept by path and read after the awaits, so it follows the same recording to
    // its new index, or is cleared when the recording is gone.
    const QString selectedPath = selectedItem() ? selectedItem()->path : QString();
    update([&](Fields& f) {
        f.loading = false;
        f.items = items;
        f.selected.reset();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].path == selectedPath) f.selected = i;
    });
}

void RecordingsState::select(int index) {
    // An index out of range is ignored and the current selection stays.
    if (index < 0 || index >= f_.items.size()) return;
    update([&](Fields& f) { f.selected = index; });
}

void RecordingsState::openFolder() {
    if (!deps_.openFolder) return;
    const RecordingItem* item = selectedItem();
    // With a selection, its own folder; otherwise the studio folder under the music folder.
    deps_.openFolder(item ? QFileInfo(item->path).absolutePath()
                          : QDir(deps_.musicFolder).filePath(recordingnames::kStudioFolder));
}

QCoro::Task<> RecordingsState::exportMp3() {
    const RecordingItem* item = selectedItem();
    // Only one export at a time; a call while one runs does nothing.
    if (!item || export_ || !deps_.recorder) co_return;
    QPointer<RecordingsState> self(this);
    const QFileInfo audio(item->path);
    // An earlier export stays: the next one takes the next free name.
    const QString base = recordingnames::unusedBaseName(audio.completeBaseName(), [&](const QString& name) {
        return QFile::exists(audio.dir().filePath(name + QStringLiteral(".mp3")));
    });
    const QString to = audio.dir().filePath(base + QStringLiteral(".mp3"));
    // The tags carry title, stream and start date as yyyy-MM-dd; the {} entries leave those fields
    // at their defaults.
    engine::RecordingTags tags{item->title, {}, item->stream, item->started.toString(QStringLiteral("yyyy-MM-dd")), {}};
    // Chapters are recomputed from the timeline and duration the same way chapters() does.
    for (const Chapter& chapter : chaptersOf(item->timeline, item->duration))
        tags.chapters.push_back({chapter.start, chapter.end, chapter.title});
    auto job = deps_.recorder->exportMp3(item->path, to, tags);
    // Stored before any await, so cancelExport and the check in deleteSelected see it at once.
    export_ = job;
    // The job keeps its callback: holding the job in it would keep both forever.
    job->onProgress([self, raw = job.get()](double progress) {
        // Captures the QPointer rather than this, so progress arriving after destruction is
        // dropped.
        if (self && self->export_.get() == raw) self->update([&](Fields& f) { f.exportProgress = progress; });
    });
    update([](Fields& f) {
        f.exportProgress = 0.0;
        f.status = QStringLiteral("Exporting MP3…");
    });
    QString outcome;
    try {
        co_await job->done();
        outcome = QStringLiteral("Exported %1").arg(QFileInfo(to).fileName());
    } catch (const engine::PlatformException& e) {
        // A cancelled job is told apart from a failure by its code.
        outcome = e.code() == "cancelled" ? QStringLiteral("Export cancelled — nothing was kept.")
                                          : QStringLiteral("Export failed: %1").arg(failureText(e));
    }
    // Destruction, or the destructor nulling export_ before it cancels, makes the resumed
    // coroutine stop here.
    if (!self || job != export_) co_return;
    // Cleared before the update, so a new export can start as soon as changed is emitted.
    export_.reset();
    update([&](Fields& f) {
        f.exportProgress.reset();
        f.status = outcome;
    });
}

void RecordingsState::cancelExport() {
    if (export_) export_->cancel();
}

QCoro::Task<> RecordingsState::deleteSelected() {
    const RecordingItem* item = selectedItem();
    // Refused while an export runs, and without an ask callback nothing is deleted.
    if (!item || export_ || !deps_.ask) co_return;
    QPointer<RecordingsState> self(this);
    // Copied, because the items may change while the question is open.
    const QString path = item->path;
    const Question question{QStringLiteral("delete-recording"), QStringLiteral("Delete recording?"),
                            QStringLiteral("Delete “%1” and its timeline? This cannot be undone.")
                                .arg(QFileInfo(path).fileName()),
                            QStringLiteral("Delete")};
    const bool yes = co_await deps_.ask(question);
    if (!self || !yes) co_return;
    // The player lets go of the file before the file is removed.
    if (f_.playback && f_.playback->path == path) {
        releasePlayer();
        update([](Fields& f) { f.playback.reset(); });
    }
    // Removal blocks, so it runs on a worker; it reports true once the audio is gone, including
    // when it was already missing.
    auto removing = engine::workers::run([path] { return removeRecordingFiles(path); });
    const bool removed = co_await std::move(removing);
    if (!self) co_return;
    update([&](Fields& f) {
        if (removed) {
            // Removed by path rather than by the old index, because the list may have changed
            // while the question was open.
            f.items.erase(std::remove_if(f.items.begin(), f.items.end(), [&](const auto& i) { return i.path == path; }),
                          f.items.end());
            f.selected.reset();
        }
        f.status = removed ? QStringLiteral("Recording deleted.") : QStringLiteral("Could not delete the recording.");
    });
}
