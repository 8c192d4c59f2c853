#include "app/console/recording/recordings_state.h"

#include "app/console/recording/recording_names.h"
#include "app/console/recording/timeline_files.h"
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
    static const QRegularExpression start(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2} "));
    const QString title = QString(baseName).remove(start);
    return title.isEmpty() ? baseName : title;
}

// Every recording under the studio's folder, read from disk: blocking.
QList<RecordingItem> scan(const QString& musicFolder, const QString& extension) {
    QList<RecordingItem> items;
    QDirIterator files(QDir(musicFolder).filePath(recordingnames::kStudioFolder), {QStringLiteral("*.") + extension},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo audio(files.next());
        RecordingItem item{audio.absoluteFilePath(), audio.lastModified(), audio.dir().dirName(),
                           titleOf(audio.completeBaseName()), 0ms, audio.size(), {}};
        if (const auto timeline = readTimelineFile(timelinePathOf(item.path))) {
            const RecordingFacts& facts = timeline->first;
            if (facts.started.isValid()) item.started = facts.started;
            if (!facts.streamTitle.isEmpty()) item.stream = facts.streamTitle;
            // An event without a title was named after its stream, as its file was.
            item.title = facts.eventTitle.isEmpty() ? item.stream : facts.eventTitle;
            if (facts.finished) item.duration = facts.duration;
            item.timeline = timeline->second;
        }
        items.append(item);
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.started > b.started; });
    return items;
}

QString failureText(const engine::PlatformException& e) { return QString::fromStdString(e.message().value_or(e.code())); }

}  // namespace

RecordingsState::RecordingsState(RecordingsDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

RecordingsState::~RecordingsState() {
    // Forgotten first: the export's coroutine may resume inside cancel().
    if (auto job = std::exchange(export_, nullptr)) job->cancel();
}

const RecordingItem* RecordingsState::selectedItem() const {
    return f_.selected && *f_.selected < f_.items.size() ? &f_.items[*f_.selected] : nullptr;
}

QCoro::Task<> RecordingsState::refresh() {
    if (!deps_.recorder || f_.loading) co_return;
    QPointer<RecordingsState> self(this);
    update([](Fields& f) { f.loading = true; });
    auto scanning = engine::workers::run(
        [music = deps_.musicFolder, extension = deps_.recorder->extension()] { return scan(music, extension); });
    QList<RecordingItem> items = co_await std::move(scanning);
    if (!self) co_return;
    // A recording cut short has no finished timeline: its sound tells its length.
    for (RecordingItem& item : items) {
        if (item.duration > 0ms) continue;
        const auto length = co_await deps_.recorder->duration(item.path);
        if (!self) co_return;
        item.duration = length.value_or(0ms);
    }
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
    if (index < 0 || index >= f_.items.size()) return;
    update([&](Fields& f) { f.selected = index; });
}

void RecordingsState::openFolder() {
    if (!deps_.openFolder) return;
    const RecordingItem* item = selectedItem();
    deps_.openFolder(item ? QFileInfo(item->path).absolutePath()
                          : QDir(deps_.musicFolder).filePath(recordingnames::kStudioFolder));
}

QCoro::Task<> RecordingsState::exportMp3() {
    const RecordingItem* item = selectedItem();
    if (!item || export_ || !deps_.recorder) co_return;
    QPointer<RecordingsState> self(this);
    const QFileInfo audio(item->path);
    // An earlier export stays: the next one takes the next free name.
    const QString base = recordingnames::unusedBaseName(audio.completeBaseName(), [&](const QString& name) {
        return QFile::exists(audio.dir().filePath(name + QStringLiteral(".mp3")));
    });
    const QString to = audio.dir().filePath(base + QStringLiteral(".mp3"));
    engine::RecordingTags tags{item->title, {}, item->stream, item->started.toString(QStringLiteral("yyyy-MM-dd")), {}};
    for (const Chapter& chapter : chaptersOf(item->timeline, item->duration))
        tags.chapters.push_back({chapter.start, chapter.end, chapter.title});
    auto job = deps_.recorder->exportMp3(item->path, to, tags);
    export_ = job;
    // The job keeps its callback: holding the job in it would keep both forever.
    job->onProgress([self, raw = job.get()](double progress) {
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
        outcome = e.code() == "cancelled" ? QStringLiteral("Export cancelled — nothing was kept.")
                                          : QStringLiteral("Export failed: %1").arg(failureText(e));
    }
    if (!self || job != export_) co_return;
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
    if (!item || export_ || !deps_.ask) co_return;
    QPointer<RecordingsState> self(this);
    const QString path = item->path;
    const Question question{QStringLiteral("delete-recording"), QStringLiteral("Delete recording?"),
                            QStringLiteral("Delete “%1” and its timeline? This cannot be undone.")
                                .arg(QFileInfo(path).fileName()),
                            QStringLiteral("Delete")};
    const bool yes = co_await deps_.ask(question);
    if (!self || !yes) co_return;
    auto removing = engine::workers::run([path] { return removeRecordingFiles(path); });
    const bool removed = co_await std::move(removing);
    if (!self) co_return;
    update([&](Fields& f) {
        if (removed) {
            f.items.erase(std::remove_if(f.items.begin(), f.items.end(), [&](const auto& i) { return i.path == path; }),
                          f.items.end());
            f.selected.reset();
        }
        f.status = removed ? QStringLiteral("Recording deleted.") : QStringLiteral("Could not delete the recording.");
    });
}
