/*
 * Turns a recording's timeline entries into chapter titles, chapter spans, a WebVTT chapters file
 * and a JSON document, and reads that document back. kKinds is the single table that maps each
 * kind to its JSON key and its default title. Writing looks a kind up with nameOf and reading
 * searches by key, so both directions use the same words. timelineJson writes a format tag that
 * timelineFromJson requires, and entries of unknown kinds are skipped instead of failing the whole
 * file.
 */
#include "app/console/recording/timeline.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

struct KindName {
    TimelineKind kind;
    const char* key;    // in the JSON
    const char* title;  // as a chapter, when the entry names no subject
};

// The keys are the words stored in timeline files; changing one makes entries already written
// under it unreadable as that kind.
constexpr std::array kKinds{
    KindName{TimelineKind::Started, "started", "On air"},
    KindName{TimelineKind::Verse, "verse", "Verse"},
    KindName{TimelineKind::Song, "song", "Song"},
    KindName{TimelineKind::NdiStill, "ndi_still", "NDI still"},
    KindName{TimelineKind::GalleryPost, "gallery_post", "Gallery post"},
    KindName{TimelineKind::Paused, "paused", "Paused"},
    KindName{TimelineKind::Resumed, "resumed", "Resumed"},
    KindName{TimelineKind::ConnectionLost, "connection_lost", "Connection lost"},
    KindName{TimelineKind::ConnectionBack, "connection_back", "Connection back"},
    KindName{TimelineKind::SilenceAlarm, "silence_alarm", "Silence alarm"},
    KindName{TimelineKind::SoundBack, "sound_back", "Sound back"},
    KindName{TimelineKind::MicMuted, "mic_muted", "Microphone muted"},
    KindName{TimelineKind::MicUnmuted, "mic_unmuted", "Microphone unmuted"},
    KindName{TimelineKind::RecordingOff, "recording_off", "Recording switched off"},
    KindName{TimelineKind::RecordingOn, "recording_on", "Recording switched on"},
    KindName{TimelineKind::Ended, "ended", "Ended"},
};

const KindName& nameOf(TimelineKind kind) {
    for (const KindName& name : kKinds)
        if (name.kind == kind) return name;
    // Every enumerator has a row, so this fallback to the first row is not reached.
    return kKinds.front();
}

QString escapedCueText(QString text) {
    // The ampersand is replaced first, so the & of the escapes added after it is not escaped
    // again.
    text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    // A blank line would end the cue.
    return text.simplified();
}

}  // namespace

QString clockText(std::chrono::milliseconds at) {
    // Negative times show as zero, and hours do not wrap: 3 723 456 ms gives 01:02:03.456, and 100
    // hours gives 100:00:00.000.
    const qint64 ms = std::max<qint64>(0, at.count());
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QChar(u'0'))
        .arg(ms / 60000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

QString chapterTitle(const TimelineEntry& entry) {
    switch (entry.kind) {
    case TimelineKind::Verse:
        // A verse's title is its subject alone, even when the subject is empty.
        return entry.subject;
    case TimelineKind::Song:
        // Slide numbers appear only when the entry counts slides, e.g. subject "Hymn", slide 2 of
        // 5 slides gives "Hymn — slide 2 of 5".
        return entry.slides > 0 ? QStringLiteral("%1 — slide %2 of %3").arg(entry.subject).arg(entry.slide).arg(entry.slides)
                                : entry.subject;
    case TimelineKind::NdiStill:
    case TimelineKind::GalleryPost:
    case TimelineKind::Started:
        // A Started entry with a subject uses it plainly, stills and gallery posts put their
        // kind's title in front, and without a subject each falls through to the kind's title
        // below.
        if (!entry.subject.isEmpty())
            return entry.kind == TimelineKind::Started ? entry.subject
                                                       : QStringLiteral("%1 — %2").arg(QString::fromLatin1(nameOf(entry.kind).title), entry.subject);
        break;
    default:
        break;
    }
    return QString::fromLatin1(nameOf(entry.kind).title);
}

QList<Chapter> chaptersOf(const QList<TimelineEntry>& entries, std::chrono::milliseconds duration) {
    QList<Chapter> chapters;
    for (const TimelineEntry& entry : entries) {
        const QString title = chapterTitle(entry);
        // Entries at the same time merge into one chapter, e.g. titles "A" then "B" both at 90 000
        // ms give "A; B". Only the last chapter's start is compared, so equal times must be next
        // to each other.
        if (!chapters.isEmpty() && chapters.back().start == entry.at) {
            chapters.back().title += QStringLiteral("; ") + title;
            continue;
        }
        // Each new chapter closes the previous one at its own start; entries are taken in list
        // order, not sorted.
        if (!chapters.isEmpty()) chapters.back().end = entry.at;
        chapters.append({entry.at, entry.at, title});
    }
    // The last chapter runs to duration but never ends before it starts, e.g. duration 0 and a
    // start of 5 000 ms give an end of 5 000.
    if (!chapters.isEmpty()) chapters.back().end = std::max(duration, chapters.back().start);
    return chapters;
}

QString webVttChapters(const QList<Chapter>& chapters) {
    QString vtt = QStringLiteral("WEBVTT\n");
    int number = 0;
    for (const Chapter& chapter : chapters) {
        // Cues are numbered from 1, and each begins after a blank line, which WebVTT uses to
        // separate cues.
        vtt += QStringLiteral("\n%1\n%2 --> %3\n%4\n")
                   .arg(++number)
                   .arg(clockText(chapter.start), clockText(chapter.end), escapedCueText(chapter.title));
    }
    return vtt;
}

Json timelineJson(const RecordingFacts& facts, const QList<TimelineEntry>& entries) {
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (const TimelineEntry& entry : entries) {
        // Each entry stores its time twice: reading uses at_ms, while at is for people. The title
        // is written but never read back.
        Json item{{"at_ms", entry.at.count()},
                  {"at", clockText(entry.at).toStdString()},
                  {"wall_clock", entry.wallClock.toString(Qt::ISODateWithMs).toStdString()},
                  {"kind", nameOf(entry.kind).key},
                  {"title", chapterTitle(entry).toStdString()}};
        if (!entry.subject.isEmpty()) item["subject"] = entry.subject.toStdString();
        if (!entry.text.isEmpty()) item["text"] = entry.text.toStdString();
        // slide and slides are written only together, and only when there are slides.
        if (entry.slides > 0) {
            item["slide"] = entry.slide;
            item["slides"] = entry.slides;
        }
        list.push_back(std::move(item));
    }
    Json stream{{"uuid", facts.streamUuid.toStdString()}, {"title", facts.streamTitle.toStdString()}};
    // A missing event id is written as null; reading accepts only an integer.
    Json event{{"id", facts.eventId ? Json(*facts.eventId) : Json()}, {"title", facts.eventTitle.toStdString()}};
    return Json{{"format", "veltrane-recording-timeline"},
                {"version", 1},
                {"audio", facts.audioFile.toStdString()},
                {"stream", stream},
                {"event", event},
                {"started", facts.started.toString(Qt::ISODateWithMs).toStdString()},
                {"duration_ms", facts.duration.count()},
                {"finished", facts.finished},
                {"entries", list}};
}

namespace {

QString textAt(const nlohmann::ordered_json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QDateTime timeAt(const nlohmann::ordered_json& json, const char* key) {
    return QDateTime::fromString(textAt(json, key), Qt::ISODateWithMs);
}

}  // namespace

std::pair<RecordingFacts, QList<TimelineEntry>> timelineFromJson(const Json& json) {
    // Only an object carrying the matching format tag is accepted; the version is not checked.
    if (!json.is_object() || json.value("format", "") != "veltrane-recording-timeline")
        throw std::runtime_error("not a recording timeline");
    RecordingFacts facts;
    // at throws when stream, event or entries is missing, and readTimelineFile turns that into no
    // timeline.
    const auto& stream = json.at("stream");
    const auto& event = json.at("event");
    facts.streamUuid = textAt(stream, "uuid");
    facts.streamTitle = textAt(stream, "title");
    if (event.contains("id") && event["id"].is_number_integer()) facts.eventId = event["id"].get<qint64>();
    facts.eventTitle = textAt(event, "title");
    facts.audioFile = textAt(json, "audio");
    facts.started = timeAt(json, "started");
    // value falls back to zero or false when a key is missing, but throws when a key is present
    // with the wrong type.
    facts.duration = std::chrono::milliseconds(json.value("duration_ms", qint64(0)));
    facts.finished = json.value("finished", false);
    QList<TimelineEntry> entries;
    for (const auto& item : json.at("entries")) {
        TimelineEntry entry;
        const std::string kind = item.value("kind", "");
        // The kind is matched by its JSON key.
        const auto known = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindName& k) { return kind == k.key; });
        if (known == kKinds.end()) continue;  // written by a later version
        entry.kind = known->kind;
        entry.at = std::chrono::milliseconds(item.value("at_ms", qint64(0)));
        entry.wallClock = timeAt(item, "wall_clock");
        entry.subject = textAt(item, "subject");
        entry.text = textAt(item, "text");
        entry.slide = item.value("slide", 0);
        entry.slides = item.value("slides", 0);
        entries.append(entry);
    }
    return {facts, entries};
}
