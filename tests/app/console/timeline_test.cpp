/*
 * Tests the recording timeline's pure functions: titles for single entries, splitting a recording
 * into chapters, writing chapters as WebVTT, and reading the timeline JSON back. Entries are built
 * with one helper that ties the wall-clock time to a fixed start plus the entry's offset, so the
 * chapter and round-trip checks compare exact values.
 */
#include "app/console/recording/timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// `slide` and `slides` default to 0 for kinds without slides; the wall-clock time is the fixed
// start plus `at`.
TimelineEntry entry(std::chrono::milliseconds at, TimelineKind kind, QString subject = {}, int slide = 0, int slides = 0) {
    return {at, QDateTime(QDate(2025, 1, 5), QTime(10, 0)).addMSecs(at.count()), kind, subject, {}, slide, slides};
}

// Verse and start titles are the subject alone; a start with no subject becomes "On air", and a
// song adds "slide n of m".
TEST(Timeline, ChapterTitlesSayWhatListenersSaw) {
    const struct {
        TimelineEntry entry;
        QString title;
    } cases[] = {
        {entry(0ms, TimelineKind::Verse, QStringLiteral("John 3:16")), QStringLiteral("John 3:16")},
        {entry(0ms, TimelineKind::Song, QStringLiteral("Amazing Grace"), 2, 5), QStringLiteral("Amazing Grace — slide 2 of 5")},
        {entry(0ms, TimelineKind::NdiStill, QStringLiteral("STAGE-PC")), QStringLiteral("NDI still — STAGE-PC")},
        {entry(0ms, TimelineKind::GalleryPost, QStringLiteral("Choir.jpg")), QStringLiteral("Gallery post — Choir.jpg")},
        {entry(0ms, TimelineKind::Started, QStringLiteral("Sunday Service")), QStringLiteral("Sunday Service")},
        {entry(0ms, TimelineKind::Started), QStringLiteral("On air")},
        {entry(0ms, TimelineKind::Paused), QStringLiteral("Paused")},
        {entry(0ms, TimelineKind::ConnectionLost), QStringLiteral("Connection lost")},
        {entry(0ms, TimelineKind::SilenceAlarm), QStringLiteral("Silence alarm")},
        {entry(0ms, TimelineKind::MicMuted), QStringLiteral("Microphone muted")},
    };
    for (const auto& c : cases) EXPECT_EQ(chapterTitle(c.entry), c.title);
}

// The pause and resume at 20,000 ms fall into one chapter, with titles joined by "; ", so five
// entries make four chapters; the last one ends at the given length of 40,000 ms.
TEST(Timeline, ChaptersRunFromEachEntryToTheNextAndShareAMoment) {
    const QList<TimelineEntry> entries{entry(0ms, TimelineKind::Started, QStringLiteral("Service")),
                                       entry(12'345ms, TimelineKind::Verse, QStringLiteral("John 3:16")),
                                       entry(20'000ms, TimelineKind::Paused), entry(20'000ms, TimelineKind::Resumed),
                                       entry(31'000ms, TimelineKind::Song, QStringLiteral("Be Still"), 1, 3)};
    const QList<Chapter> chapters = chaptersOf(entries, 40'000ms);
    ASSERT_EQ(chapters.size(), 4);
    EXPECT_EQ(chapters[0], (Chapter{0ms, 12'345ms, QStringLiteral("Service")}));
    EXPECT_EQ(chapters[1], (Chapter{12'345ms, 20'000ms, QStringLiteral("John 3:16")}));
    EXPECT_EQ(chapters[2], (Chapter{20'000ms, 31'000ms, QStringLiteral("Paused; Resumed")}));
    EXPECT_EQ(chapters[3], (Chapter{31'000ms, 40'000ms, QStringLiteral("Be Still — slide 1 of 3")}));
}

TEST(Timeline, WebVttCuesCannotBeBrokenByTheirTitles) {
    // 3,723,004 ms is 1 h 2 min 3 s 4 ms, written "01:02:03.004"; the title's arrow and markup are
    // escaped and its blank line is turned into a single space, so it cannot end or split the cue.
    const QString vtt = webVttChapters({{0ms, 3'723'004ms, QStringLiteral("A --> B & <b>C</b>\n\nD")}});
    EXPECT_EQ(vtt, QStringLiteral("WEBVTT\n\n1\n00:00:00.000 --> 01:02:03.004\nA --&gt; B &amp; &lt;b&gt;C&lt;/b&gt; D\n"));
}

TEST(Timeline, JsonReadsBackWhatWasWritten) {
    RecordingFacts facts{QStringLiteral("s-1"), QStringLiteral("Main"), 7, QStringLiteral("Sunday"),
                         QStringLiteral("2025-01-05 10-00 Sunday.opus"), QDateTime(QDate(2025, 1, 5), QTime(10, 0)), 40'000ms, true};
    QList<TimelineEntry> entries{entry(0ms, TimelineKind::Started, QStringLiteral("Sunday")),
                                 entry(31'000ms, TimelineKind::Song, QStringLiteral("Be Still"), 1, 3)};
    entries[1].text = QStringLiteral("Be still, my soul");
    // The round trip must keep every field, including the text set after construction.
    const auto [readFacts, readEntries] = timelineFromJson(timelineJson(facts, entries));
    EXPECT_EQ(readFacts, facts);
    EXPECT_EQ(readEntries, entries);
}

}  // namespace
