#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include "app/models/json_fwd.h"

#include <chrono>
#include <optional>

// What happened during a recording, stamped on the recording's own clock
// (the sound written so far, pauses left out) and on the wall clock.
enum class TimelineKind {
    Started,
    Verse,
    Song,
    NdiStill,
    GalleryPost,
    Paused,
    Resumed,
    ConnectionLost,
    ConnectionBack,
    SilenceAlarm,
    SoundBack,
    MicMuted,
    MicUnmuted,
    RecordingOff,
    RecordingOn,
    Ended,
};

struct TimelineEntry {
    std::chrono::milliseconds at{0};
    QDateTime wallClock;
    TimelineKind kind = TimelineKind::Started;
    // What was shown: the reference, the song's title, the NDI source, the
    // gallery item's title; empty for broadcast events.
    QString subject;
    // The verse's text or the slide's lines.
    QString text;
    int slide = 0;  // song slides, 1-based
    int slides = 0;

    bool operator==(const TimelineEntry&) const = default;
};

struct Chapter {
    std::chrono::milliseconds start{0};
    std::chrono::milliseconds end{0};
    QString title;
    bool operator==(const Chapter&) const = default;
};

// The chapter title players show: "John 3:16", "Amazing Grace — slide 2 of 5", "Paused"…
QString chapterTitle(const TimelineEntry& entry);

// One chapter from each entry to the next, the last to `duration`; entries
// at the same moment make one chapter, their titles joined.
QList<Chapter> chaptersOf(const QList<TimelineEntry>& entries, std::chrono::milliseconds duration);

// A WebVTT file of chapter cues.
QString webVttChapters(const QList<Chapter>& chapters);

// "hh:mm:ss.mmm" (WebVTT and the Vorbis chapter comments write the same form).
QString clockText(std::chrono::milliseconds at);

struct RecordingFacts {
    QString streamUuid;
    QString streamTitle;
    std::optional<qint64> eventId;
    QString eventTitle;
    QString audioFile;  // the name, next to the timeline
    QDateTime started;
    std::chrono::milliseconds duration{0};
    bool finished = false;
    bool operator==(const RecordingFacts&) const = default;
};

Json timelineJson(const RecordingFacts& facts, const QList<TimelineEntry>& entries);
// Raises std::exception for a document that is not a timeline.
std::pair<RecordingFacts, QList<TimelineEntry>> timelineFromJson(const Json& json);
