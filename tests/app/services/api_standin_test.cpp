// The app's own ApiClient against the real stand-in service: every group of
// operations end to end, on 127.0.0.1.

#include "app/services/api_client.h"
#include "tests/devservice/service_fixture.h"
#include "tests/support/async.h"

#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>

using testsupport::await;

namespace {

// Just enough of each format for the service to recognise it by its first bytes.
QByteArray sample(const QByteArray& head, int size = 4096) {
    // Pads head with deterministic filler bytes (i * 37 + 11, truncated to char) until size is
    // reached. A head already at least size long is returned unchanged.
    QByteArray bytes = head;
    for (int i = 0; bytes.size() < size; ++i) bytes.append(char(i * 37 + 11));
    return bytes;
}
// The explicit lengths keep embedded NUL bytes; without them QByteArray would stop at the first
// NUL in the literal.
const QByteArray kWav = sample(QByteArray("RIFF\x24\x10\x00\x00WAVEfmt ", 16));
const QByteArray kJpeg = sample(QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11));
const QByteArray kMp4 = sample(QByteArray("\x00\x00\x00\x18" "ftypmp42", 12));

// Returns the status of the ApiException the task throws, or records a test failure and returns
// nullopt if it succeeds; other exception types propagate.
template <class T>
std::optional<int> apiStatusOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& e) {
        return e.statusCode();
    }
    ADD_FAILURE() << "no ApiException";
    return std::nullopt;
}

class StandIn : public devservice::testing::ServiceTest {
protected:
    // Each test gets a fresh creator from the service fixture and signs api in with its token,
    // working on the first of its streams.
    void SetUp() override {
        creator = newCreator();
        api.token = QString::fromStdString(creator.token);
        stream = QString::fromStdString(creator.streams.front());
    }

    // Writes bytes into the temporary directory and returns the path. EXPECT rather than ASSERT is
    // used, so a failed open is reported but the path is still returned.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // A plain GET of an address the service handed out.
    QByteArray fetch(const QString& url, int* status = nullptr) {
        // Uses the client's own HTTP client and pumps events through waitUntil until the reply
        // finishes. The status is written only when a pointer is given, and the reply is released
        // with deleteLater.
        QNetworkReply* reply = api.httpClient().get(QNetworkRequest(QUrl(url)));
        testsupport::waitUntil([reply] { return reply->isFinished(); });
        if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    // creator and stream are filled in SetUp; api is built at construction from the fixture's
    // origin().
    devservice::testing::Creator creator;
    ApiClient api{QString::fromStdString(origin() + "/api/v1")};
    QString stream;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(StandIn, SignInHomeAndSignOut) {
    // The token from SetUp is dropped so login starts from a signed-out client.
    api.token.reset();
    // The email is padded with spaces to show the real service accepts the trimmed form.
    const LoginResult signedIn =
        await(api.login(" " + QString::fromStdString(creator.email) + " ", QString::fromStdString(creator.password)));
    EXPECT_EQ(api.token, signedIn.token);
    EXPECT_EQ(await(api.me()), signedIn.user);
    const CreatorHome home = await(api.creatorHome());
    EXPECT_EQ(home.streams().size(), 2);
    EXPECT_TRUE(home.canBroadcast());
    ASSERT_TRUE(home.organization());
    EXPECT_TRUE(home.organization()->isChurch());

    await(api.logout());
    EXPECT_EQ(api.token, std::nullopt);
    // The old token is put back after logout; the 401 shows the service revoked it rather than the
    // client just forgetting it.
    api.token = signedIn.token;
    EXPECT_EQ(apiStatusOf(api.creatorHome()), 401);
}

TEST_F(StandIn, BroadcastLifecycle) {
    const PublishInfo live = await(api.goLive(stream));
    ASSERT_TRUE(live.event());
    EXPECT_FALSE(live.whipUrl().isEmpty());
    EXPECT_EQ(await(api.publish(stream)).whipUrl(), live.whipUrl());

    const StreamTransition paused = await(api.pauseStream(stream));
    EXPECT_EQ(paused.event->status(), "paused");
    // Going live again with the paused event's id returns that same event.
    EXPECT_EQ(await(api.goLive(stream, live.event()->id())).event()->id(), live.event()->id());
    const StreamTransition ended = await(api.endStream(stream));
    EXPECT_EQ(ended.stream.uuid(), stream);
    EXPECT_FALSE(ended.stream.isLive());
}

TEST_F(StandIn, LibraryUploadComesBackByteIdentical) {
    const LibraryAsset asset = await(api.uploadLibraryAsset(stream, file("Amazing Grace.wav", kWav), "Amazing Grace"));
    EXPECT_EQ(asset.title(), "Amazing Grace");
    const QList<LibraryAsset> library = await(api.library(stream));
    ASSERT_EQ(library.size(), 1);
    EXPECT_EQ(library.front().id(), asset.id());

    const QString target = dir.filePath("cache/deeper/track.wav");
    // The target's folders do not exist yet; the download must create them before writing.
    await(api.downloadLibraryAssetFile(stream, asset.id(), target));
    QFile downloaded(target);
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), kWav);
}

TEST_F(StandIn, GalleryPostAndDelete) {
    const PublishInfo live = await(api.goLive(stream));
    const qint64 event = live.event()->id();
    const GalleryItem photo = await(api.uploadGalleryImage(stream, event, file("choir.jpg", kJpeg)));
    const GalleryItem reel = await(api.uploadGalleryReel(stream, event, file("walk-in.mp4", kMp4)));
    EXPECT_FALSE(photo.isVideo());
    EXPECT_TRUE(reel.isVideo());
    // The address the service returned for the photo serves exactly the uploaded bytes.
    EXPECT_EQ(fetch(photo.url()), kJpeg);

    // Listing is filtered by the event, under which both items were uploaded.
    QList<GalleryItem> items = await(api.gallery(stream, event));
    EXPECT_EQ(items.size(), 2);
    await(api.deleteGalleryItem(stream, photo.id()));
    items = await(api.gallery(stream, event));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().id(), reel.id());

    // The background answer is optional, so its presence is asserted before the address is
    // fetched.
    const std::optional<QString> background = await(api.uploadListenBackground(stream, file("bg.jpg", kJpeg)));
    ASSERT_TRUE(background);
    EXPECT_EQ(fetch(*background), kJpeg);
}

TEST_F(StandIn, ScriptureStoreReturnsKingJamesText) {
    const ScriptureCue cue = await(api.scriptureStore(stream, "John 3:16"));
    EXPECT_EQ(cue.ref(), "John 3:16");
    EXPECT_TRUE(cue.text().startsWith("For God so loved the world")) << cue.text().toStdString();
    EXPECT_FALSE(await(api.scriptureSuggest(stream, "John 3:1")).isEmpty());
    EXPECT_EQ(await(api.scriptureShow(stream)).scripture->ref(), "John 3:16");
    await(api.scriptureClear(stream));
    EXPECT_FALSE(await(api.scriptureShow(stream)).scripture);
}

TEST_F(StandIn, SongCueNextPreviousAndClear) {
    const DisplaySongItem song =
        await(api.songStore(stream, "Amazing Grace", "Amazing grace\nhow sweet\n\nI once was lost\n\n  \n\nWas blind"));
    EXPECT_EQ(song.slideCount(), 3);
    // The update replaces the body, so "One\n\nTwo" gives 2 slides.
    EXPECT_EQ(await(api.songUpdate(stream, song.id(), "Amazing Grace", "One\n\nTwo")).slideCount(), 2);

    EXPECT_EQ(await(api.songCue(stream, song.id(), 0)).text(), "One");
    // Cueing slide 0 then advancing moves to index 1, whose text is "Two".
    const SongCue next = await(api.songNext(stream));
    EXPECT_EQ(next.text(), "Two");
    EXPECT_EQ(next.slideIndex(), 1);
    EXPECT_EQ(await(api.songPrevious(stream)).text(), "One");
    EXPECT_EQ(await(api.songsIndex(stream)).cue->id(), song.id());

    await(api.songClear(stream));
    EXPECT_FALSE(await(api.songsIndex(stream)).cue);
    await(api.songDelete(stream, song.id()));
    EXPECT_TRUE(await(api.songsIndex(stream)).songs.isEmpty());
}

TEST_F(StandIn, NdiStillStoredAndCleared) {
    const NdiCue cue = await(api.ndiCue(stream, kJpeg, "STAGE (Slides)"));
    EXPECT_EQ(cue.source(), "STAGE (Slides)");
    ASSERT_TRUE(cue.imageUrl());
    EXPECT_EQ(fetch(*cue.imageUrl()), kJpeg);
    await(api.ndiClear(stream));
    // Once cleared, the stream's live board no longer reports "ndi".
    EXPECT_NE(await(api.songsIndex(stream)).liveBoard, "ndi");
}

// The live board is one value per stream: after a song is cued, even the scripture endpoint
// reports "song".
TEST_F(StandIn, LiveBoardFollowsTheLastKindShown) {
    await(api.scriptureStore(stream, "Psalm 23:1"));
    EXPECT_EQ(await(api.scriptureShow(stream)).liveBoard, "scripture");
    const DisplaySongItem song = await(api.songStore(stream, "Hymn", "A\n\nB"));
    await(api.songCue(stream, song.id(), 0));
    EXPECT_EQ(await(api.songsIndex(stream)).liveBoard, "song");
    EXPECT_EQ(await(api.scriptureShow(stream)).liveBoard, "song");
    await(api.ndiCue(stream, kJpeg, "STAGE"));
    EXPECT_EQ(await(api.songsIndex(stream)).liveBoard, "ndi");
}

// A token the service does not know yields 401, and the handler has run by the time apiStatusOf
// returns.
TEST_F(StandIn, ARejectedTokenRunsTheSessionsHandler) {
    bool ran = false;
    api.onUnauthorized = [&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    api.token = QStringLiteral("not-a-token");
    EXPECT_EQ(apiStatusOf(api.creatorHome()), 401);
    EXPECT_TRUE(ran);
}
