/*
 * Tests the fromJson readers of the app's records, from the creator home with its nested records
 * and lists down to single cues, tracks and devices. The shared rules are that absent or null
 * fields take defaults, integers read leniently, and any value of the wrong JSON type, however
 * deeply nested, makes the whole record throw AppException. It also covers the values some records
 * derive: liveness, open status, slide counts and the splitting of a song body into slides.
 */
#include "app/models/broadcast.h"
#include "app/models/json_read.h"
#include "app/models/listen_page.h"
#include "app/models/media.h"
#include "app/models/mixer_records.h"

#include <gtest/gtest.h>

namespace {

// Parses the text and hands the result to the record's static fromJson, so every case reads its
// record the same way.
template <class Record>
Record read(const char* json) {
    return Record::fromJson(Json::parse(json));
}

// Status "live" makes isLive true, and the stream list keeps its order, so index 1 holds the
// second uuid.
TEST(CreatorHomeTest, ReadsNestedRecordsAndLists) {
    const auto home = read<CreatorHome>(R"({
        "organization": {"name": "Grace", "slug": "grace"},
        "stream": {"uuid": "s-1", "title": "Sunday", "status": "live", "is_public": true,
                   "chat_enabled": false, "listen_url": "https://l/s-1", "description": "Main"},
        "open_event": {"id": 9, "uuid": "e-9", "title": "Morning", "status": "paused", "url": "https://e/9"},
        "streams": [{"uuid": "s-1"}, {"uuid": "s-2"}],
        "onboarded": false, "can_broadcast": true})");
    ASSERT_TRUE(home.organization());
    EXPECT_EQ(home.organization()->slug(), QStringLiteral("grace"));
    ASSERT_TRUE(home.stream());
    EXPECT_TRUE(home.stream()->isLive());
    EXPECT_EQ(home.stream()->isPublic(), true);
    EXPECT_EQ(home.stream()->chatEnabled(), false);
    EXPECT_EQ(home.stream()->listenUrl(), QStringLiteral("https://l/s-1"));
    EXPECT_EQ(home.stream()->description(), QStringLiteral("Main"));
    ASSERT_TRUE(home.openEvent());
    EXPECT_EQ(home.openEvent()->id(), 9);
    EXPECT_EQ(home.openEvent()->url(), QStringLiteral("https://e/9"));
    ASSERT_EQ(home.streams().size(), 2);
    EXPECT_EQ(home.streams()[1].uuid(), QStringLiteral("s-2"));
    EXPECT_EQ(home.onboarded(), false);
    EXPECT_TRUE(home.canBroadcast());
}

// Explicit nulls for stream and streams behave like absent keys. canBroadcast is a plain bool that
// defaults to false, while onboarded stays optional.
TEST(CreatorHomeTest, EmptyHomeTakesDefaults) {
    const auto home = read<CreatorHome>(R"({"stream": null, "streams": null})");
    EXPECT_FALSE(home.organization());
    EXPECT_FALSE(home.stream());
    EXPECT_FALSE(home.openEvent());
    EXPECT_TRUE(home.streams().isEmpty());
    EXPECT_EQ(home.onboarded(), std::nullopt);
    EXPECT_FALSE(home.canBroadcast());
}

// Each case must throw: a listed stream without a uuid, a null uuid, a numeric title, a plain
// string in place of a stream object, a string for open_event, the number 1 for a boolean, and a
// numeric organization name.
TEST(CreatorHomeTest, AnyBadNestedValueFailsTheWholeHome) {
    for (const char* bad : {R"({"streams": [{"title": "no uuid"}]})", R"({"stream": {"uuid": null}})",
                            R"({"streams": [{"uuid": "s", "title": 5}]})", R"({"streams": ["s-1"]})",
                            R"({"open_event": "e"})", R"({"can_broadcast": 1})",
                            R"({"organization": {"name": 3}})"}) {
        EXPECT_THROW(read<CreatorHome>(bad), AppException) << bad;
    }
}

// A stream needs only its uuid: title defaults to "Untitled" and status to "offline". The live
// check is case-sensitive, so "Live" is not live.
TEST(StreamSummaryTest, DefaultsAndLiveness) {
    const auto stream = read<StreamSummary>(R"({"uuid": "s"})");
    EXPECT_EQ(stream.title(), QStringLiteral("Untitled"));
    EXPECT_EQ(stream.status(), QStringLiteral("offline"));
    EXPECT_FALSE(stream.isLive());
    EXPECT_EQ(stream.isPublic(), std::nullopt);
    EXPECT_FALSE(read<StreamSummary>(R"({"uuid": "s", "status": "Live"})").isLive());
}

// The id reads leniently and falls back to 0: "42" gives 42 and 41.9 truncates to 41, while "4x",
// true and an absent id all give 0.
TEST(EventSummaryTest, IdIsIntIsh) {
    const std::pair<const char*, qint64> cases[] = {
        {R"({"id": "42"})", 42}, {R"({"id": "4x"})", 0}, {R"({"id": 41.9})", 41},
        {R"({"id": true})", 0}, {R"({})", 0}};
    for (const auto& [json, id] : cases) EXPECT_EQ(read<EventSummary>(json).id(), id) << json;
}

// An absent status counts as open, as do live, paused and scheduled; ended and an explicit empty
// string are closed.
TEST(EventSummaryTest, OpenStatuses) {
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true}, {R"({"status": "live"})", true}, {R"({"status": "paused"})", true},
        {R"({"status": "scheduled"})", true}, {R"({"status": "ended"})", false},
        {R"({"status": ""})", false}};
    for (const auto& [json, open] : cases) EXPECT_EQ(read<EventSummary>(json).isOpen(), open) << json;
}

// copyWithStatus returns a new record and leaves the original untouched. Switching the status back
// gives a record equal to the original, and the other fields carry over.
TEST(EventSummaryTest, CopyWithStatusChangesOnlyTheStatus) {
    const auto live = read<EventSummary>(R"({"id": 3, "uuid": "e", "title": "T", "status": "live", "url": "u"})");
    const EventSummary paused = live.copyWithStatus(QStringLiteral("paused"));
    EXPECT_EQ(paused.status(), QStringLiteral("paused"));
    EXPECT_EQ(live.status(), QStringLiteral("live"));
    EXPECT_EQ(paused.copyWithStatus(QStringLiteral("live")), live);
    EXPECT_EQ(paused.id(), 3);
    EXPECT_EQ(paused.url(), QStringLiteral("u"));
}

// A null whep_url gives an empty optional, while an absent whip_url reads as an empty QString; a
// list where text belongs throws.
TEST(PublishInfoTest, ReadsEndpointsAndNestedRecords) {
    const auto info = read<PublishInfo>(R"({"stream": {"uuid": "s"}, "event": {"id": 4},
        "whip_url": "https://w/whip", "hls_url": "https://h", "whep_url": null})");
    EXPECT_EQ(info.stream()->uuid(), QStringLiteral("s"));
    EXPECT_EQ(info.event()->id(), 4);
    EXPECT_EQ(info.whipUrl(), QStringLiteral("https://w/whip"));
    EXPECT_EQ(info.hlsUrl(), QStringLiteral("https://h"));
    EXPECT_EQ(info.whepUrl(), std::nullopt);
    EXPECT_EQ(read<PublishInfo>("{}").whipUrl(), QString());
    EXPECT_THROW(read<PublishInfo>(R"({"whip_url": ["x"]})"), AppException);
}

// size_bytes given as the text "5000000000" reads past the 32-bit range into a 64-bit value, and
// the 12.5-second duration rounds half away from zero to 13.
TEST(LibraryAssetTest, ReadsAndRounds) {
    const auto asset = read<LibraryAsset>(R"({"id": "7", "title": "Hymn", "url": "https://a/7.mp3",
        "original_filename": "hymn.mp3", "mime_type": "audio/mpeg", "size_bytes": "5000000000",
        "duration_seconds": 12.5})");
    EXPECT_EQ(asset.id(), 7);
    EXPECT_EQ(asset.originalFilename(), QStringLiteral("hymn.mp3"));
    EXPECT_EQ(asset.mimeType(), QStringLiteral("audio/mpeg"));
    EXPECT_EQ(asset.sizeBytes(), 5000000000LL);
    EXPECT_EQ(asset.durationSeconds(), 13);

    // Unreadable size text gives an empty optional rather than failing. A duration given as text
    // throws, since the rounded reader accepts only JSON numbers.
    const auto bare = read<LibraryAsset>(R"({"size_bytes": "big"})");
    EXPECT_EQ(bare.id(), 0);
    EXPECT_EQ(bare.title(), QStringLiteral("Untitled"));
    EXPECT_EQ(bare.url(), QString());
    EXPECT_EQ(bare.sizeBytes(), std::nullopt);
    EXPECT_EQ(bare.durationSeconds(), std::nullopt);
    EXPECT_THROW(read<LibraryAsset>(R"({"duration_seconds": "12"})"), AppException);
}

// type defaults to "image", and the reel's -2.5 seconds rounds away from zero to -3.
TEST(GalleryItemTest, ReadsPhotosAndReels) {
    const auto photo = read<GalleryItem>(R"({"id": 1, "url": "https://g/1.jpg", "caption": "Choir"})");
    EXPECT_EQ(photo.type(), QStringLiteral("image"));
    EXPECT_FALSE(photo.isVideo());
    EXPECT_EQ(photo.caption(), QStringLiteral("Choir"));
    const auto reel = read<GalleryItem>(R"({"type": "video", "poster_url": "https://g/p.jpg",
                                            "duration_seconds": -2.5})");
    EXPECT_TRUE(reel.isVideo());
    EXPECT_EQ(reel.posterUrl(), QStringLiteral("https://g/p.jpg"));
    EXPECT_EQ(reel.durationSeconds(), -3);
}

// A missing text reads as an empty QString, while a numeric ref throws.
TEST(ScriptureRecordsTest, ReadCueAndSuggestion) {
    const auto cue = read<ScriptureCue>(R"({"ref": "John 3:16", "text": "For God so loved", "updated_at": "t"})");
    EXPECT_EQ(cue.ref(), QStringLiteral("John 3:16"));
    EXPECT_EQ(cue.text(), QStringLiteral("For God so loved"));
    EXPECT_EQ(cue.updatedAt(), QStringLiteral("t"));
    EXPECT_EQ(read<ScriptureCue>("{}").text(), QString());
    const auto suggestion = read<ScriptureSuggestion>(R"({"ref": "John 3", "preview": "In the"})");
    EXPECT_EQ(suggestion.preview(), QStringLiteral("In the"));
    EXPECT_THROW(read<ScriptureSuggestion>(R"({"ref": 3})"), AppException);
}

// Ids and slide fields read leniently: "5" gives 5, "2" gives 2 and 4.7 truncates to 4. An
// unreadable id leaves id empty, while a null slide_index defaults to 0 and an absent slide_count
// to 1.
TEST(SongRecordsTest, CueDefaults) {
    const auto cue = read<SongCue>(R"({"id": "5", "title": "Amazing Grace", "text": "Amazing grace",
                                        "slide_index": "2", "slide_count": 4.7})");
    EXPECT_EQ(cue.id(), 5);
    EXPECT_EQ(cue.slideIndex(), 2);
    EXPECT_EQ(cue.slideCount(), 4);
    const auto bare = read<SongCue>(R"({"id": "x", "slide_index": null})");
    EXPECT_EQ(bare.id(), std::nullopt);
    EXPECT_EQ(bare.slideIndex(), 0);
    EXPECT_EQ(bare.slideCount(), 1);
}

// Non-string slides take their text form, so 7 becomes "7" and null becomes "null". Empty or
// whitespace-only slides are dropped, but kept slides are not trimmed. The count follows the kept
// slides (3 here) unless slide_count is given, as "9" shows.
TEST(SongRecordsTest, SongItemKeepsOnlySlidesWithText) {
    const auto song = read<DisplaySongItem>(R"({"id": 2, "title": "Hymn",
        "slides": ["  Amazing grace\nhow sweet ", "  \n ", 7, "", null]})");
    EXPECT_EQ(song.slides(), (QList<QString>{QStringLiteral("  Amazing grace\nhow sweet "), QStringLiteral("7"),
                                             QStringLiteral("null")}));
    EXPECT_EQ(song.slideCount(), 3);
    EXPECT_EQ(read<DisplaySongItem>(R"({"slides": ["a", " "], "slide_count": "9"})").slideCount(), 9);
    EXPECT_EQ(read<DisplaySongItem>(R"({"slides": ["a", " ", 7]})").slideCount(), 2);
    // Slides that are not a list, including text with blank lines, give no slides and a count of 0
    // rather than failing.
    for (const char* notAList : {R"({"slides": "a\n\nb"})", R"({"slides": {"0": "a"}})", R"({})"}) {
        const auto none = read<DisplaySongItem>(notAList);
        EXPECT_TRUE(none.slides().isEmpty()) << notAList;
        EXPECT_EQ(none.slideCount(), 0) << notAList;
    }
    EXPECT_THROW(read<DisplaySongItem>(R"({"title": false})"), AppException);
}

// songSlidesFromBody splits at any line holding only spaces or tabs and treats CRLF like LF. It
// trims each slide's ends but keeps inner indentation, and gives an empty list for empty or
// whitespace-only text.
TEST(SongRecordsTest, SlidesFromTheFormSplitAtBlankLinesEvenWithSpacesOnThem) {
    const struct {
        const char* body;
        QList<QString> slides;
    } cases[] = {
        {"Amazing grace\nhow sweet\n\nTwas grace", {"Amazing grace\nhow sweet", "Twas grace"}},
        // A line that looks blank but holds spaces or tabs still parts slides.
        {"One\n  \t \nTwo\n \n\n  \nThree", {"One", "Two", "Three"}},
        {"One\r\n\r\nTwo", {"One", "Two"}},
        // Each slide is trimmed; leading and trailing blank lines make none.
        {"\n\n   One  \n\n\t Two\t\n\n  \n", {"One", "Two"}},
        {"  first line \n  second line  ", {"first line \n  second line"}},
        {" \n \t\n ", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(songSlidesFromBody(QString::fromUtf8(c.body)), c.slides) << c.body;
}

// Every field is optional, so an absent updated_at gives nullopt, but a number where the image URL
// text belongs throws.
TEST(NdiCueTest, AllFieldsOptional) {
    const auto cue = read<NdiCue>(R"j({"source": "PC (OBS)", "image_url": "https://n/1.jpg"})j");
    EXPECT_EQ(cue.source(), QStringLiteral("PC (OBS)"));
    EXPECT_EQ(cue.imageUrl(), QStringLiteral("https://n/1.jpg"));
    EXPECT_EQ(cue.updatedAt(), std::nullopt);
    EXPECT_THROW(read<NdiCue>(R"({"image_url": 1})"), AppException);
}

// id must be present and must be text, so an absent id and the number 1 both throw. assetId reads
// leniently from "12", title defaults to "Audio" and playing to false. The times must be JSON
// numbers, so "1" throws.
TEST(MixerRecordsTest, TrackNeedsAnIdAndReadsReals) {
    const auto track = read<MixerTrack>(R"({"id": "t1", "assetId": "12", "ready": true,
                                            "currentTime": 1.25, "duration": 180})");
    EXPECT_EQ(track.title(), QStringLiteral("Audio"));
    EXPECT_EQ(track.assetId(), 12);
    EXPECT_TRUE(track.ready());
    EXPECT_FALSE(track.playing());
    EXPECT_EQ(track.currentTime(), 1.25);
    EXPECT_EQ(track.duration(), 180.0);
    EXPECT_THROW(read<MixerTrack>(R"({"title": "x"})"), AppException);
    EXPECT_THROW(read<MixerTrack>(R"({"id": 1})"), AppException);
    EXPECT_THROW(read<MixerTrack>(R"({"id": "t", "currentTime": "1"})"), AppException);
}

// An empty object gives an empty deviceId and the default label "Microphone".
TEST(MixerRecordsTest, DeviceDefaults) {
    const auto device = read<AudioInputDevice>("{}");
    EXPECT_EQ(device.deviceId(), QString());
    EXPECT_EQ(device.label(), QStringLiteral("Microphone"));
    EXPECT_EQ(read<AudioInputDevice>(R"({"deviceId": "hw:1", "label": "USB"})").label(), QStringLiteral("USB"));
}

}  // namespace
