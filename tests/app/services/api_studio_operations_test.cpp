// Broadcast, library and gallery operations: the exact requests and how
// their answers are read.

#include "tests/app/services/operation_fixture.h"

#include "app/models/json_read.h"

#include <chrono>

using testsupport::await;

namespace {
// Shared records; the event id arrives as the string "17" and is read as the number 17.
const std::string kStream = R"({"uuid":"s-1","title":"Sunday","status":"live"})";
const std::string kEvent = R"({"id":"17","status":"live"})";
}  // namespace

// The second stream has only a uuid, so its title reads as "Untitled". The GET must send an empty
// body.
TEST_F(Operations, CreatorHomeReadsTheWholeAnswer) {
    answer("GET", "/creator/home",
           200, R"({"streams":[)" + kStream + R"(,{"uuid":"s-2"}],"open_event":)" + kEvent + R"(,"can_broadcast":true})");
    const CreatorHome home = await(api.creatorHome());
    ASSERT_EQ(home.streams().size(), 2);
    EXPECT_EQ(home.streams()[1].title(), "Untitled");
    EXPECT_EQ(home.openEvent()->id(), 17);
    EXPECT_TRUE(home.canBroadcast());
    EXPECT_EQ(sent().body, "");

    // One stream without a uuid fails the whole home with the reader's failure.
    answer("GET", "/creator/home", 200, R"({"streams":[)" + kStream + R"(,{"title":"x"}]})");
    EXPECT_THROW(await(api.creatorHome()), AppException);
}

// Without an event goLive sends "{}" as JSON. With one, the id is sent as the number 17, not the
// string "17".
TEST_F(Operations, GoLiveSendsTheEventAsANumber) {
    answer("POST", "/streams/s-1/go-live", 200, "{}");
    await(api.goLive("s-1"));
    EXPECT_EQ(sent().body, "{}");
    EXPECT_EQ(sent().header("Content-Type"), "application/json");
    await(api.goLive("s-1", 17));
    EXPECT_EQ(sent().body, R"({"event_id":17})");
}

// whip_url and hls_url are read from the nested "publish" object; the top-level "whip_url" is
// ignored, and an absent whep_url reads as nullopt.
TEST_F(Operations, GoLiveAssemblesItsPublishInfo) {
    answer("POST", "/streams/s-1/go-live", 200,
           R"({"publish":{"whip_url":"https://w/whip","hls_url":"https://h/x.m3u8","uuid":"ignored"},
               "event":)" + kEvent + R"(,"stream":)" + kStream + R"(,"whip_url":"not here"})");
    const PublishInfo info = await(api.goLive("s-1", 17));
    EXPECT_EQ(info.whipUrl(), "https://w/whip");
    EXPECT_EQ(info.hlsUrl(), "https://h/x.m3u8");
    EXPECT_EQ(info.whepUrl(), std::nullopt);
    EXPECT_EQ(info.event()->id(), 17);
    EXPECT_TRUE(info.stream()->isLive());

    // Nothing is required; objects of the wrong kind read as absent.
    for (const std::string body : {"{}", R"({"publish":"x","event":5,"stream":[]})", R"({"publish":null})"}) {
        answer("POST", "/streams/s-1/go-live", 200, body);
        const PublishInfo bare = await(api.goLive("s-1"));
        // An absent whip URL reads as an empty string, while stream and event read as empty
        // optionals.
        EXPECT_EQ(bare.whipUrl(), "") << body;
        EXPECT_FALSE(bare.stream()) << body;
        EXPECT_FALSE(bare.event()) << body;
    }
    // A publish object of the wrong kind reads as absent, but a present whip_url of the wrong type
    // fails the whole answer.
    answer("POST", "/streams/s-1/go-live", 200, R"({"publish":{"whip_url":5}})");
    EXPECT_THROW(await(api.goLive("s-1")), AppException);
}

TEST_F(Operations, PublishReadsTheWholeAnswer) {
    answer("GET", "/streams/s-1/publish", 200, R"({"whip_url":"https://w/2","stream":)" + kStream + "}");
    const PublishInfo info = await(api.publish("s-1"));
    EXPECT_EQ(info.whipUrl(), "https://w/2");
    EXPECT_EQ(info.stream()->uuid(), "s-1");
}

// Unlike goLive, pause sends no body and no Content-Type.
TEST_F(Operations, PauseAndEndSendNoBodyAndReadStreamAndEvent) {
    answer("POST", "/streams/s-1/pause", 200, R"({"stream":)" + kStream + R"(,"event":{"id":4,"status":"paused"}})");
    const StreamTransition paused = await(api.pauseStream("s-1"));
    EXPECT_EQ(paused.stream.uuid(), "s-1");
    EXPECT_EQ(paused.event->status(), "paused");
    EXPECT_EQ(sent().body, "");
    EXPECT_EQ(sent().header("Content-Type"), std::nullopt);

    // An event that is a string reads as an empty optional rather than failing the transition.
    answer("POST", "/streams/s-1/end", 200, R"({"stream":)" + kStream + R"(,"event":"gone"})");
    const StreamTransition ended = await(api.endStream("s-1"));
    EXPECT_FALSE(ended.event);
}

TEST_F(Operations, StreamUuidStaysInsideItsPathSegment) {
    // The server decodes the path it records: had the uuid left its segment,
    // the path would have lost "?x/library" to the query or ".." to normalising.
    answer("GET", "/streams/a/../b?x/library", 200, "{}");
    await(api.library("a/../b?x"));
    EXPECT_EQ(sent().path, "/api/v1/streams/a/../b?x/library");
    // An empty query shows the '?' travelled encoded inside the segment instead of starting a
    // query.
    EXPECT_EQ(sent().query, "");
}

// 12.5 seconds reads as 13, and the string id "2" reads as 2. Unlike the gallery, one non-object
// entry ("x") fails the whole list.
TEST_F(Operations, LibraryIsAStrictList) {
    answer("GET", "/streams/s-1/library", 200,
           R"({"assets":[{"id":1,"title":"Hymn","duration_seconds":12.5},{"id":"2"}]})");
    const QList<LibraryAsset> assets = await(api.library("s-1"));
    ASSERT_EQ(assets.size(), 2);
    EXPECT_EQ(assets[0].durationSeconds(), 13);
    EXPECT_EQ(assets[1].id(), 2);
    EXPECT_EQ(sent().query, "");
    answer("GET", "/streams/s-1/library", 200, R"({"assets":[{"id":1},"x"]})");
    EXPECT_THROW(await(api.library("s-1")), AppException);
}

// The title part comes first, then the audio part, named after the last piece of the upload path
// ("hymn.mp3") and always sent as application/octet-stream.
TEST_F(Operations, LibraryUploadSendsTitleThenAudio) {
    answer("POST", "/streams/s-1/library", 201, R"({"asset":{"id":9,"title":"Hymn"}})");
    EXPECT_EQ(await(api.uploadLibraryAsset("s-1", uploadPath, "Hymn — live")).id(), 9);
    auto parts = sent().parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "title");
    EXPECT_EQ(parts[0].content, "Hymn — live");
    EXPECT_EQ(parts[1].name, "audio");
    EXPECT_EQ(parts[1].filename, "hymn.mp3");
    EXPECT_EQ(parts[1].contentType, "application/octet-stream");
    EXPECT_EQ(parts[1].content, uploadBytes.toStdString());

    // Without a title only the file goes; a path whose last piece is empty
    // (here a file whose name ends in a backslash) is named "audio.mp3".
    const QString odd = dir.filePath("take\\");
    // A copy of the upload under a name ending in a backslash, so its last path piece is empty.
    QFile::copy(uploadPath, odd);
    await(api.uploadLibraryAsset("s-1", odd, ""));
    parts = sent().parts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "audio");
    EXPECT_EQ(parts[0].filename, "audio.mp3");
}

// A file that cannot be read fails with AppException, and the server records no request for either
// upload.
TEST_F(Operations, UploadOfAMissingFileFailsBeforeAnyRequest) {
    EXPECT_THROW(await(api.uploadLibraryAsset("s-1", dir.filePath("gone.mp3"), "x")), AppException);
    EXPECT_THROW(await(api.uploadGalleryImage("s-1", 1, dir.filePath("gone.jpg"))), AppException);
    EXPECT_TRUE(server.requests().empty());
}

// The ordinary limit is 300 ms and the answer is delayed 900 ms. The upload still succeeds, so
// uploads use a longer limit, while the same delay on a plain GET times out.
TEST_F(Operations, UploadsWaitLongerThanOrdinaryRequests) {
    api.requestTimeout = std::chrono::milliseconds(300);
    testsupport::ScriptedResponse slow{201, R"({"asset":{"id":3}})"};
    slow.delay = std::chrono::milliseconds(900);
    server.on("POST", "/api/v1/streams/s-1/library", slow);
    EXPECT_EQ(await(api.uploadLibraryAsset("s-1", uploadPath, "")).id(), 3);
    // slow is reused with only its body changed, so the 900 ms delay carries over to the GET.
    slow.body = "{}";
    server.on("GET", "/api/v1/streams/s-1/library", slow);
    EXPECT_EQ(apiFailureOf(api.library("s-1")).message,
              "Request timed out. Check your connection and try again.");
}

// The entries 5, "x" and null are skipped, leaving 2 items, and event_id is only sent when an
// event is given. A url of the wrong type fails the list.
TEST_F(Operations, GalleryQueryOnlyWithAnEvent) {
    answer("GET", "/streams/s-1/gallery", 200,
           R"({"images":[{"id":1,"url":"https://g/1.jpg"},5,"x",null,{"id":2,"type":"video"}]})");
    const QList<GalleryItem> items = await(api.gallery("s-1"));
    EXPECT_EQ(sent().query, "");
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[1].isVideo());
    await(api.gallery("s-1", 17));
    EXPECT_EQ(sent().query, "event_id=17");
    answer("GET", "/streams/s-1/gallery", 200, R"({"images":[{"id":1,"url":5}]})");
    EXPECT_THROW(await(api.gallery("s-1")), AppException);
}

// The event id is sent as the text "17" before the file part. With no event only the file part
// goes, named "video" for reels.
TEST_F(Operations, GalleryUploadsSendTheEventThenTheFile) {
    answer("POST", "/streams/s-1/gallery", 201, R"({"image":{"id":7,"url":"https://g/7.jpg"}})");
    EXPECT_EQ(await(api.uploadGalleryImage("s-1", 17, uploadPath)).id(), 7);
    auto parts = sent().parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "event_id");
    EXPECT_EQ(parts[0].content, "17");
    EXPECT_EQ(parts[1].name, "image");
    EXPECT_EQ(parts[1].filename, "hymn.mp3");
    EXPECT_EQ(parts[1].contentType, "application/octet-stream");

    // image is null, so the record is read from "item" instead.
    answer("POST", "/streams/s-1/gallery", 201, R"({"image":null,"item":{"id":8,"type":"video"}})");
    EXPECT_TRUE(await(api.uploadGalleryReel("s-1", std::nullopt, uploadPath)).isVideo());
    parts = sent().parts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "video");
    EXPECT_EQ(parts[0].content, uploadBytes.toStdString());

    answer("POST", "/streams/s-1/gallery", 201, R"({"item":{"id":9}})");
    // Image uploads also accept "item" when "image" is absent.
    EXPECT_EQ(await(api.uploadGalleryImage("s-1", std::nullopt, uploadPath)).id(), 9);
}

TEST_F(Operations, ListenBackgroundReturnsItsAddress) {
    answer("POST", "/streams/s-1/gallery/background", 200, R"({"background_url":"https://g/bg.jpg"})");
    EXPECT_EQ(await(api.uploadListenBackground("s-1", uploadPath)), "https://g/bg.jpg");
    ASSERT_EQ(sent().parts.size(), 1u);
    EXPECT_EQ(sent().parts[0].name, "image");
    answer("POST", "/streams/s-1/gallery/background", 200, R"({"background_url":null})");
    // A null background_url reads as nullopt rather than failing.
    EXPECT_EQ(await(api.uploadListenBackground("s-1", uploadPath)), std::nullopt);
}
