#pragma once

#include "app/console/recording/timeline.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// A recording's timeline next to its audio: "{base}.json" and "{base}.vtt".
// Blocking file work: run it off the UI thread.

QString timelinePathOf(const QString& audioPath);
QString chaptersPathOf(const QString& audioPath);

// Both files' contents, made on the UI thread and saved on a worker.
struct TimelineFiles {
    QString audioPath;
    QByteArray json;
    QByteArray vtt;

    static TimelineFiles of(const QString& audioPath, const RecordingFacts& facts, const QList<TimelineEntry>& entries);
    // Each file replaced whole or not at all; false when either failed.
    bool save() const;
};

// None when the file is missing or is not a timeline.
std::optional<std::pair<RecordingFacts, QList<TimelineEntry>>> readTimelineFile(const QString& path);

// The audio and its timeline; an exported MP3 is the operator's and stays.
bool removeRecordingFiles(const QString& audioPath);
