#include "tests/app/console/gallery_console_fixture.h"

#include "app/services/upload_control.h"

using gallerytest::GalleryStandIn;
using testsupport::await;

namespace {

TEST_F(GalleryStandIn, PostingWithoutAnOpenEventIsRefusedAndSendsNothing) {
    console.picked = engine::PickedFile{"choir.jpg", file("choir.jpg", jpeg())};
    await(gallery.uploadPhoto());
    EXPECT_EQ(console.error, "Go live (or keep a paused event open) before posting to the "
                             "service gallery.");
    await(gallery.uploadReel());
    EXPECT_EQ(console.error, "Go live (or keep a paused event open) before posting a reel.");
    EXPECT_TRUE(console.pickedKinds.isEmpty());
    EXPECT_TRUE(console.busyChanges.isEmpty());
    const long eventCount = get("/api/v1/streams/" + creator.streams.front() + "/gallery",
                                creator.token)
                                .body["images"]
                                .size();
    EXPECT_EQ(eventCount, 0);
}

TEST_F(GalleryStandIn, PhotoAndReelArePostedWhilePaused) {
    console.eventId = openPausedEvent();
    console.picked = engine::PickedFile{"choir.jpg", file("choir.jpg", jpeg())};
    await(gallery.uploadPhoto());
    EXPECT_EQ(console.error, std::nullopt);
    EXPECT_EQ(console.status, "Photo posted to the live gallery.");
    ASSERT_EQ(console.gallery.size(), 1);
    EXPECT_FALSE(console.gallery[0].isVideo());

    console.picked = engine::PickedFile{"walk-in.mp4", file("walk-in.mp4",
        QByteArray::fromStdString(devservice::testing::sampleMp4(8192)))};
    await(gallery.uploadReel());
    EXPECT_EQ(console.status, "Reel posted to the live gallery.");
    ASSERT_EQ(console.gallery.size(), 2);
    EXPECT_TRUE(console.gallery[1].isVideo());
    EXPECT_EQ(console.pickedKinds, (QList<engine::PickKind>{engine::PickKind::Image,
                                                           engine::PickKind::Video}));
    EXPECT_EQ(console.busyChanges, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(gallery.upload());
}

TEST_F(GalleryStandIn, FailuresReachTheErrorLineAndReleaseBusy) {
    console.eventId = openPausedEvent();
    struct Case {
        const char* name;
        QString path;
        QString error;
    } cases[] = {
        {"not an image", file("notes.jpg", "plain words, not a picture at all"),
         "The photo must be a JPEG, PNG, GIF or WebP image."},
        {"unreadable file", dir.filePath("gone.jpg"),
         "Exception: Could not read " + dir.filePath("gone.jpg")},
    };
    for (const Case& c : cases) {
        console.picked = engine::PickedFile{"x.jpg", c.path};
        await(gallery.uploadPhoto());
        ASSERT_TRUE(console.error) << c.name;
        EXPECT_TRUE(console.error->startsWith(c.error)) << c.name << ": "
                                                        << console.error->toStdString();
        EXPECT_FALSE(console.busy) << c.name;
    }
}

TEST_F(GalleryStandIn, NothingPickedChangesNothing) {
    console.eventId = openPausedEvent();
    await(gallery.uploadPhoto());
    await(gallery.uploadBackground());
    EXPECT_TRUE(console.busyChanges.isEmpty());
    EXPECT_EQ(console.error, std::nullopt);
}

TEST_F(GalleryStandIn, BackgroundNeedsNoEventAndLeavesTheGalleryAlone) {
    console.gallery = {GalleryItem::fromJson({{"id", 99}})};
    console.picked = engine::PickedFile{"bg.jpg", file("bg.jpg", jpeg())};
    await(gallery.uploadBackground());
    EXPECT_EQ(console.status, "Listen background updated.");
    EXPECT_EQ(console.error, std::nullopt);
    EXPECT_EQ(console.gallery.size(), 1);
}

TEST_F(GalleryStandIn, RemovingAsksFirstAndOnlyYesRemoves) {
    console.eventId = openPausedEvent();
    console.picked = engine::PickedFile{"choir.jpg", file("choir.jpg", jpeg())};
    await(gallery.uploadPhoto());
    ASSERT_EQ(console.gallery.size(), 1);
    const GalleryItem photo = console.gallery.front();

    console.confirm = false;
    console.busyChanges.clear();
    await(gallery.deleteGalleryItem(photo));
    EXPECT_EQ(console.questions,
              QStringList{"Remove photo?|Remove this photo from the live gallery?"});
    EXPECT_TRUE(console.busyChanges.isEmpty());
    await(gallery.refreshGallery());
    EXPECT_EQ(console.gallery.size(), 1);

    console.confirm = true;
    await(gallery.deleteGalleryItem(photo));
    EXPECT_EQ(console.status, "Photo removed from the live gallery.");
    EXPECT_TRUE(console.gallery.isEmpty());
    EXPECT_EQ(console.busyChanges, (QList<bool>{true, false}));

    const GalleryItem reel = GalleryItem::fromJson({{"id", photo.id()}, {"type", "video"}});
    await(gallery.deleteGalleryItem(reel));
    EXPECT_EQ(console.questions.last(), "Remove reel?|Remove this reel from the live gallery?");
    EXPECT_EQ(console.error, "That photo or reel is not in this stream's gallery.");
    EXPECT_FALSE(console.busy);
}

TEST_F(GalleryStandIn, ACancelledUploadLeavesNothingOnTheService) {
    console.eventId = openPausedEvent();
    // Big enough that the cancel, sent on the first progress report, lands
    // while the body is still going out, or else just after it.
    QByteArray big = jpeg(48 * 1024 * 1024);
    console.picked = engine::PickedFile{"big.jpg", file("big.jpg", big)};
    big.clear();
    bool sawProgress = false;
    QObject::connect(&gallery, &ConsoleGallery::uploadChanged, &gallery, [&] {
        if (gallery.upload() && gallery.upload()->sent > 0 && !sawProgress) {
            sawProgress = true;
            EXPECT_GT(gallery.upload()->total, 48 * 1024 * 1024);
            gallery.cancelUpload();
        }
    });
    await(gallery.uploadPhoto(), std::chrono::seconds(60));
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(console.status, "Upload cancelled — nothing was posted.");
    EXPECT_EQ(console.error, std::nullopt);
    EXPECT_FALSE(console.busy);
    await(gallery.refreshGallery());
    EXPECT_TRUE(console.gallery.isEmpty());
}

TEST_F(GalleryStandIn, AGoneScreenIsNotWrittenTo) {
    console.eventId = openPausedEvent();
    console.picked = engine::PickedFile{"choir.jpg", file("choir.jpg", jpeg())};
    console.shown = false;
    await(gallery.uploadPhoto());
    await(gallery.refreshGallery());
    await(gallery.openGalleryItem(GalleryItem::fromJson({{"id", 1}})));
    EXPECT_TRUE(console.busyChanges.isEmpty());
    EXPECT_TRUE(console.gallery.isEmpty());
    EXPECT_TRUE(console.opened.isEmpty());
    EXPECT_TRUE(console.status.isEmpty());
}

}  // namespace
