/*
 * Locates, writes, reads and removes the two files beside each recording's audio: a JSON timeline
 * and a WebVTT chapters file, each named by swapping the audio's last extension. Writes go through
 * QSaveFile, so each file is either replaced whole or left as it was.
 */
#include "app/console/recording/timeline_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace {

QString sibling(const QString& audioPath, const char* extension) {
    const QFileInfo audio(audioPath);
    // completeBaseName drops only the last suffix, e.g. "a.b.flac" gives "a.b.json".
    return audio.dir().filePath(audio.completeBaseName() + u'.' + QLatin1String(extension));
}

bool saveWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // commit runs only after a full write; without it QSaveFile discards the data and the old file
    // stays.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

QString timelinePathOf(const QString& audioPath) { return sibling(audioPath, "json"); }
QString chaptersPathOf(const QString& audioPath) { return sibling(audioPath, "vtt"); }

TimelineFiles TimelineFiles::of(const QString& audioPath, const RecordingFacts& facts,
                                const QList<TimelineEntry>& entries) {
    return {audioPath, QByteArray::fromStdString(timelineJson(facts, entries).dump(2)),
            webVttChapters(chaptersOf(entries, facts.duration)).toUtf8()};
}

bool TimelineFiles::save() const {
    // The folder is created first; its result is not checked, so a failure shows up as a failed
    // save.
    QDir().mkpath(QFileInfo(audioPath).absolutePath());
    // Both saves are attempted even when the first one fails.
    const bool json = saveWhole(timelinePathOf(audioPath), this->json);
    const bool chapters = saveWhole(chaptersPathOf(audioPath), vtt);
    return json && chapters;
}

std::optional<std::pair<RecordingFacts, QList<TimelineEntry>>> readTimelineFile(const QString& path) {
    QFile file(path);
    // A timeline is small; anything far larger is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (16 << 20)) return std::nullopt;
    try {
        // Any parse error or shape error, the format check included, gives none.
        return timelineFromJson(nlohmann::ordered_json::parse(file.readAll().toStdString()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool removeRecordingFiles(const QString& audioPath) {
    QFile::remove(timelinePathOf(audioPath));
    QFile::remove(chaptersPathOf(audioPath));
    // The timeline files are removed whatever happens to the audio; success means the audio is
    // gone, including when it was already missing.
    return QFile::remove(audioPath) || !QFile::exists(audioPath);
}
