/*
 * Checks how a stream's uploads reach disk and come back: library tracks, gallery photos and reels
 * tied to the open event, NDI stills and the gallery background, each refused when its bytes do
 * not match its field, and served from the media route only under generated names. Plain tests
 * then call sniffMedia and displayFileName directly, and start a Service twice on one data
 * directory, the second start removing files that no database row names. storedFiles reads the
 * service's files directory directly, so tests can see what really landed on disk.
 */
#include "tests/devservice/service_fixture.h"

#include "devservice/store/media_store.h"

#include <filesystem>
#include <fstream>

namespace devservice::testing {
namespace {

class ServiceMedia : public ServiceTest {
  protected:
    Creator creator = newCreator();
    std::string stream() const { return "/api/v1/streams/" + creator.streams[0]; }

    // Opens an event on the first stream and returns its id, which gallery uploads must name.
    std::int64_t goLive() {
        return postJson(stream() + "/go-live", Json::object(), creator.token)
            .body["event"]["id"]
            .get<std::int64_t>();
    }
    static std::vector<std::string> storedFiles() {
        std::vector<std::string> names;
        // Non-recursive: only the names directly inside the files directory.
        for (const auto& entry : std::filesystem::directory_iterator(service().context().filesDir))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(ServiceMedia, UploadedTrackIsListedAndDownloadsByteForByte) {
    const std::string audio = sampleWav(4000);
    // The client's file name carries a path; only its last component survives as
    // original_filename, and the stored size is the 4000 bytes sent.
    auto upload = postMultipart(
        stream() + "/library",
        {textPart("title", "Opening hymn"), filePart("audio", audio, "../../etc/hymn.wav")},
        creator.token);
    ASSERT_EQ(upload.status, 201) << upload.raw;
    const Json asset = upload.body["asset"];
    EXPECT_EQ(asset["title"], "Opening hymn");
    EXPECT_EQ(asset["original_filename"], "hymn.wav");
    EXPECT_EQ(asset["mime_type"], "audio/wav");
    EXPECT_EQ(asset["size_bytes"], 4000);

    auto list = get(stream() + "/library", creator.token);
    ASSERT_EQ(list.body["assets"].size(), 1u);
    EXPECT_EQ(list.body["assets"][0]["id"], asset["id"]);

    const std::string path =
        stream() + "/library/" + std::to_string(asset["id"].get<int>()) + "/file";
    EXPECT_EQ(asset["url"], origin() + path);
    auto file = get(path, creator.token);
    EXPECT_EQ(file.status, 200);
    // The download must match the upload byte for byte; without a token the route answers 401, and
    // an unknown id 404.
    EXPECT_EQ(file.raw, audio);
    EXPECT_EQ(get(path, "").status, 401);
    EXPECT_EQ(get(stream() + "/library/999999/file", creator.token).status, 404);

    // No stored name contains the client's name, so names on disk are not taken from the upload.
    for (const auto& name : storedFiles()) EXPECT_EQ(name.find("hymn"), std::string::npos) << name;
}

TEST_F(ServiceMedia, TrackTitleFallsBackToTheFileName) {
    auto upload = postMultipart(stream() + "/library",
                                {filePart("audio", sampleWav(), "Psalm 23.wav")}, creator.token);
    // With no title part, the title is the file name without its extension.
    EXPECT_EQ(upload.body["asset"]["title"], "Psalm 23");
}

TEST_F(ServiceMedia, RefusedUploadsLeaveNothingBehind) {
    // An open event exists first, so each gallery case fails on its own fault; without one the
    // gallery refuses even a valid photo, as the gallery test shows.
    goLive();
    const auto before = storedFiles().size();
    struct Case {
        std::string what;
        std::string path;
        httplib::MultipartFormDataItems items;
        int status;
        std::string field;
    };
    // Each case names its route, parts, expected status and the field its error must sit under:
    // content is judged by its bytes, so text or a JPEG named .mp3 fails, a missing or empty file
    // part fails, more than 1 MiB gives 413, a non-numeric event_id is a field error and an
    // unknown one is 404.
    const Case cases[] = {
        {"text posing as audio",
         "/library",
         {filePart("audio", std::string(300, 'a'), "song.mp3")},
         422,
         "audio"},
        {"photo posing as audio",
         "/library",
         {filePart("audio", sampleJpeg(), "song.mp3")},
         422,
         "audio"},
        {"no file part", "/library", {textPart("title", "x")}, 422, "audio"},
        {"empty file", "/library", {filePart("audio", "", "a.mp3")}, 422, "audio"},
        {"over the limit", "/library", {filePart("audio", sampleWav(1024 * 1024 + 1))}, 413, ""},
        {"audio posing as a photo", "/gallery", {filePart("image", sampleWav())}, 422, "image"},
        {"photo posing as a reel", "/gallery", {filePart("video", sampleJpeg())}, 422, "video"},
        {"event id not a number",
         "/gallery",
         {textPart("event_id", "x1"), filePart("image", sampleJpeg())},
         422,
         "event_id"},
        {"unknown event",
         "/gallery",
         {textPart("event_id", "999999"), filePart("image", sampleJpeg())},
         404,
         ""},
        {"png as an NDI still",
         "/ndi",
         {filePart("image", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'x'))},
         422,
         "image"},
        {"background that is a reel",
         "/gallery/background",
         {filePart("image", sampleMp4())},
         422,
         "image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = postMultipart(stream() + c.path, c.items, creator.token);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        if (!c.field.empty()) {
            EXPECT_EQ(reply.body["message"], "The given data was invalid.");
            EXPECT_TRUE(reply.body["errors"][c.field][0].is_string()) << reply.raw;
        } else {
            // Refusals without a field must still carry a message.
            EXPECT_FALSE(reply.body.value("message", "").empty());
        }
    }
    // The directory holds as many files as before and the library is empty, so a refused upload
    // leaves neither a file nor a row.
    EXPECT_EQ(storedFiles().size(), before);
    EXPECT_EQ(get(stream() + "/library", creator.token).body["assets"].size(), 0u);
}

TEST_F(ServiceMedia, GalleryHoldsTheOpenEventsPhotosAndReels) {
    // With no open event even a valid photo is refused with 422.
    EXPECT_EQ(postMultipart(stream() + "/gallery", {filePart("image", sampleJpeg())}, creator.token)
                  .status,
              422)
        << "no open event to post to";
    const auto eventId = goLive();
    const std::string eventText = std::to_string(eventId);

    auto photo = postMultipart(stream() + "/gallery",
                               {textPart("event_id", eventText), filePart("image", sampleJpeg())},
                               creator.token);
    ASSERT_EQ(photo.status, 201) << photo.raw;
    // Photos come back under image and reels under item, each tagged with its type.
    EXPECT_EQ(photo.body["image"]["type"], "image");
    auto reel = postMultipart(stream() + "/gallery",
                              {textPart("event_id", eventText), filePart("video", sampleMp4())},
                              creator.token);
    ASSERT_EQ(reel.status, 201) << reel.raw;
    EXPECT_EQ(reel.body["item"]["type"], "video");

    auto byEvent = get(stream() + "/gallery?event_id=" + eventText, creator.token);
    auto byOpenEvent = get(stream() + "/gallery", creator.token);
    ASSERT_EQ(byEvent.body["images"].size(), 2u);
    // With no event_id the gallery lists the open event's items, the same two.
    EXPECT_EQ(byOpenEvent.body["images"], byEvent.body["images"]);
    // A non-numeric event_id in the query is a 422.
    EXPECT_EQ(get(stream() + "/gallery?event_id=abc", creator.token).status, 422);

    // Media are public by their generated address, like the listen page showing them.
    const std::string url = photo.body["image"]["url"];
    auto media = get(url.substr(origin().size()));
    EXPECT_EQ(media.status, 200);
    EXPECT_EQ(media.raw, sampleJpeg());

    const std::string itemPath =
        stream() + "/gallery/" + std::to_string(photo.body["image"]["id"].get<int>());
    // The second delete finds nothing; the media file goes with the item, and only the reel is
    // left.
    EXPECT_EQ(del(itemPath, creator.token).status, 200);
    EXPECT_EQ(del(itemPath, creator.token).status, 404);
    EXPECT_EQ(get(url.substr(origin().size())).status, 404) << "the file goes with the item";
    EXPECT_EQ(get(stream() + "/gallery", creator.token).body["images"].size(), 1u);

    // Ending the event leaves no open event, so the unfiltered gallery is empty.
    postRaw(stream() + "/end", "", "", creator.token);
    EXPECT_EQ(get(stream() + "/gallery", creator.token).body["images"].size(), 0u)
        << "no open event, no gallery";
}

TEST_F(ServiceMedia, NewBackgroundReplacesTheOldFile) {
    auto first = postMultipart(stream() + "/gallery/background", {filePart("image", sampleJpeg())},
                               creator.token);
    ASSERT_EQ(first.status, 200) << first.raw;
    const std::string firstUrl = first.body["background_url"];
    // A second JPEG of a different size gets a new address, and the first file is removed.
    auto second = postMultipart(stream() + "/gallery/background",
                                {filePart("image", sampleJpeg(300))}, creator.token);
    const std::string secondUrl = second.body["background_url"];
    EXPECT_NE(firstUrl, secondUrl);
    EXPECT_EQ(get(firstUrl.substr(origin().size())).status, 404);
    EXPECT_EQ(get(secondUrl.substr(origin().size())).status, 200);
}

TEST_F(ServiceMedia, MediaRouteServesOnlyGeneratedNames) {
    // Parent-directory paths, plain or percent-encoded, a name that was never generated and a
    // generated-looking stem with a .sqlite3 extension must all answer 404.
    for (const std::string path :
         {"/media/../devservice.sqlite3", "/media/%2e%2e%2fserver.key", "/media/server.key",
          "/media/0123456789abcdef0123456789abcdef.sqlite3"}) {
        auto reply = get(path);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.raw.find("argon2"), std::string::npos);
    }
}

// Files are known by their bytes; a few bytes that merely begin like a
// header are not a file of that kind.
TEST(ServiceMediaTypes, ShortOrBrokenHeadersAreNotAudio) {
    using namespace std::string_literals;
    struct Case {
        std::string what;
        std::string bytes;
        std::optional<std::string> mime;
    };
    // Each accepted header sits beside rejected ones of the same family that are too short or
    // carry a bad field; a nullopt mime means no type may be returned.
    const Case cases[] = {
        {"MPEG sync word alone", "\xFF\xE0"s, std::nullopt},
        {"ID3 alone", "ID3"s, std::nullopt},
        {"ID3 of an unknown version", "ID3\x09\x00\x00\x00\x00\x00\x00"s, std::nullopt},
        {"ID3v2.4 tag", "ID3\x04\x00\x00\x00\x00\x02\x01"s, "audio/mpeg"},
        {"MPEG-1 layer III frame, 128 kbit/s", "\xFF\xFB\x90\x64"s, "audio/mpeg"},
        {"MPEG frame with a bad bit rate", "\xFF\xFB\xF0\x64"s, std::nullopt},
        {"ADTS frame", "\xFF\xF1\x50\x80\x02\x1F\xFC"s, "audio/aac"},
        {"ADTS with a bad sampling index", "\xFF\xF1\x7C\x80\x02\x1F\xFC"s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto type = sniffMedia(c.bytes);
        // Compares the sniffed MIME type, or nullopt when nothing is recognised, with the
        // expectation.
        EXPECT_EQ(type ? std::optional<std::string>(type->mimeType) : std::nullopt, c.mime);
    }
}

TEST(ServiceMediaTypes, LongFileNamesAreCutBetweenCharacters) {
    const std::string name = std::string(199, 'a') + "é.mp3";  // "é" is bytes 200 and 201
    // 199 a plus the two-byte é would be 201 bytes, past the cut, so é is dropped whole rather
    // than split, and the extension after it goes too.
    EXPECT_EQ(displayFileName(name), std::string(199, 'a'));
    // The leading directory is dropped; what remains, 198 b plus é, is exactly 200 bytes and kept
    // whole, so together the two cases pin the cut at 200 bytes.
    EXPECT_EQ(displayFileName("dir/" + std::string(198, 'b') + "é"), std::string(198, 'b') + "é");
}

// A crash can leave a half-written upload, or a file whose row was never
// committed; the next start removes both and keeps what rows name.
TEST(ServiceStorage, StartRemovesFilesNoRowNames) {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; it creates a
    // fresh directory and returns its path.
    char pattern[] = "/tmp/devservice-files-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    ServiceConfig config;
    config.dataDir = dir;
    // Kept and orphan use 32-character stems like generated names, partial adds a .part suffix,
    // and foreign does not look generated at all.
    const std::string kept = std::string(32, 'a') + ".wav";
    const std::string orphan = std::string(32, 'b') + ".wav";
    const std::string partial = std::string(32, 'c') + ".jpg.part";
    const std::string foreign = "notes.txt";
    {
        // The first service creates the database and the files directory; its inserted row names
        // only the kept file.
        Service first(config);
        auto& db = first.context().db;
        db.prepare(
              "INSERT INTO library_assets (stream_id, title, mime_type, size_bytes, file_name, "
              "created_at) VALUES ((SELECT min(id) FROM streams), 'Kept', 'audio/wav', 4, ?, '')")
            .bindAll(kept)
            .run();
        // The files are written after the first start, so only the second start's scan sees them.
        for (const auto& name : {kept, orphan, partial, foreign})
            std::ofstream(dir / "files" / name) << "data";
    }
    Service second(config);
    EXPECT_TRUE(std::filesystem::exists(dir / "files" / kept));
    EXPECT_TRUE(std::filesystem::exists(dir / "files" / foreign)) << "not ours to remove";
    EXPECT_FALSE(std::filesystem::exists(dir / "files" / orphan));
    EXPECT_FALSE(std::filesystem::exists(dir / "files" / partial));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace devservice::testing
