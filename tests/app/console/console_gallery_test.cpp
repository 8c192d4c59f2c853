#include "tests/app/console/gallery_console_fixture.h"

#include "app/services/upload_control.h"

using gallerytest::GalleryStandIn;
using testsupport::await;

namespace {

// With no event held, both upload kinds are refused before the picker is asked, even though a file
// is lined up. Photo and reel each get their own sentence.
TEST_F(GalleryStandIn, PostingWithoutAnOpenEventIsRefusedAndSendsNothing) {
    pick("choir.jpg", file("choir.jpg", jpeg()));
    await(gallery().uploadPhoto());
    EXPECT_EQ(error(), "Go live (or keep a paused event open) before posting to the service gallery.");
    await(gallery().uploadReel());
    EXPECT_EQ(error(), "Go live (or keep a paused event open) before posting a reel.");
    EXPECT_TRUE(picker->askedKinds.isEmpty());
    // No busy toggle at all: the refusal happens before the upload marks itself busy.
    EXPECT_TRUE(busyChanges.isEmpty());
    EXPECT_EQ(itemsOnTheService(), 0);
}

TEST_F(GalleryStandIn, PhotoAndReelArePostedWhilePaused) {
    holdPausedEvent();
    pick("choir.jpg", file("choir.jpg", jpeg()));
    await(gallery().uploadPhoto());
    EXPECT_EQ(error(), std::nullopt);
    EXPECT_EQ(status(), "Photo posted to the live gallery.");
    ASSERT_EQ(items().size(), 1);
    EXPECT_FALSE(items()[0].isVideo());

    pick("walk-in.mp4", file("walk-in.mp4", QByteArray::fromStdString(devservice::testing::sampleMp4(8192))));
    await(gallery().uploadReel());
    EXPECT_EQ(status(), "Reel posted to the live gallery.");
    ASSERT_EQ(items().size(), 2);
    EXPECT_TRUE(items()[1].isVideo());
    // uploadPhoto asks the picker for an image and uploadReel for a video, in call order.
    EXPECT_EQ(picker->askedKinds, (QList<engine::PickKind>{engine::PickKind::Image, engine::PickKind::Video}));
    // Each upload raises busy once and drops it once, so two uploads give exactly four changes and
    // no extra toggles.
    EXPECT_EQ(busyChanges, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(gallery().upload());
}

// Table-driven: each failing file must reach the error line and still release busy.
TEST_F(GalleryStandIn, FailuresReachTheErrorLineAndReleaseBusy) {
    holdPausedEvent();
    struct Case {
        const char* name;
        QString path;
        QString error;
    } cases[] = {
        {"not an image", file("notes.jpg", "plain words, not a picture at all"),
         "The photo must be a JPEG, PNG, GIF or WebP image."},
        {"unreadable file", dir.filePath("gone.jpg"), "Exception: Could not read "},
    };
    for (const Case& c : cases) {
        // The private copy of a file that is not there is the file itself.
        pick("x.jpg", c.path);
        // The unreadable case is a path under dir that was never written, so reading it fails.
        await(gallery().uploadPhoto());
        ASSERT_TRUE(error()) << c.name;
        // startsWith is used because the read failure's message goes on past the listed prefix.
        EXPECT_TRUE(error()->startsWith(c.error)) << c.name << ": " << error()->toStdString();
        EXPECT_FALSE(gallery().fields().busy) << c.name;
    }
}

// Nothing is picked here, so both uploads return quietly: no busy toggle and no error, treated as
// a no-op rather than a failure.
TEST_F(GalleryStandIn, NothingPickedChangesNothing) {
    holdPausedEvent();
    await(gallery().uploadPhoto());
    await(gallery().uploadBackground());
    EXPECT_TRUE(busyChanges.isEmpty());
    EXPECT_EQ(error(), std::nullopt);
}

TEST_F(GalleryStandIn, BackgroundNeedsNoEventAndLeavesTheGalleryAlone) {
    holdPausedEvent();
    pick("choir.jpg", file("choir.jpg", jpeg()));
    await(gallery().uploadPhoto());
    // Drops the held event, so the background upload below runs with no event open at all.
    hold(std::nullopt);
    pick("bg.jpg", file("bg.jpg", jpeg()));
    await(gallery().uploadBackground());
    EXPECT_EQ(status(), "Listen background updated.");
    EXPECT_EQ(error(), std::nullopt);
    // The photo from before is still the only item, so a background upload never adds to the
    // gallery.
    EXPECT_EQ(items().size(), 1);
}

TEST_F(GalleryStandIn, RemovingAsksFirstAndOnlyYesRemoves) {
    holdPausedEvent();
    pick("choir.jpg", file("choir.jpg", jpeg()));
    await(gallery().uploadPhoto());
    ASSERT_EQ(items().size(), 1);
    const GalleryItem photo = items().front();

    // With confirm false the question is still asked, but nothing is sent: busy never moves and a
    // fresh refresh still finds the photo.
    confirm = false;
    busyChanges.clear();
    await(gallery().deleteGalleryItem(photo));
    // Each question is recorded as its title and body joined by a bar.
    EXPECT_EQ(questions, QStringList{"Remove photo?|Remove this photo from the live gallery?"});
    EXPECT_TRUE(busyChanges.isEmpty());
    await(gallery().refreshGallery());
    EXPECT_EQ(items().size(), 1);

    confirm = true;
    await(gallery().deleteGalleryItem(photo));
    EXPECT_EQ(status(), "Photo removed from the live gallery.");
    EXPECT_TRUE(items().isEmpty());
    // busyChanges was cleared before the refused attempt, so this pair belongs to the confirmed
    // removal alone.
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));

    // A reel carrying the removed photo's id: the question follows the item's type ("reel"), and
    // because that id is gone the service's refusal reaches the error line.
    const GalleryItem reel = GalleryItem::fromJson({{"id", photo.id()}, {"type", "video"}});
    await(gallery().deleteGalleryItem(reel));
    EXPECT_EQ(questions.last(), "Remove reel?|Remove this reel from the live gallery?");
    EXPECT_EQ(error(), "That photo or reel is not in this stream's gallery.");
    EXPECT_FALSE(gallery().fields().busy);
}

TEST_F(GalleryStandIn, ACancelledUploadLeavesNothingOnTheService) {
    holdPausedEvent();
    // Big enough that the cancel, sent on the first progress report, lands
    // while the body is still going out, or else just after it.
    QByteArray big = jpeg(48 * 1024 * 1024);
    pick("big.jpg", file("big.jpg", big));
    // Releases the test's 48 MiB buffer once the file has been made from it.
    big.clear();
    bool sawProgress = false;
    // changed fires on every progress report; sawProgress makes sure the cancel is sent only once,
    // on the first report with bytes sent.
    QObject::connect(&gallery(), &ConsoleGallery::changed, &gallery(), [&] {
        if (gallery().upload() && gallery().upload()->sent > 0 && !sawProgress) {
            sawProgress = true;
            // total must exceed 50,331,648 bytes (48 × 1024 × 1024), so the size being sent counts
            // the whole file.
            EXPECT_GT(gallery().upload()->total, 48 * 1024 * 1024);
            gallery().cancelUpload();
        }
    });
    // A longer wait than the default, to leave room for the large body.
    await(gallery().uploadPhoto(), std::chrono::seconds(60));
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(status(), "Upload cancelled — nothing was posted.");
    EXPECT_EQ(error(), std::nullopt);
    EXPECT_FALSE(gallery().fields().busy);
    EXPECT_EQ(itemsOnTheService(), 0);
}

// The console goes while the photo is on its way: nothing is written to it
// after, and nothing it would show is opened.
TEST_F(GalleryStandIn, AConsoleGoneMidUploadIsNotWrittenTo) {
    holdPausedEvent();
    pick("choir.jpg", file("choir.jpg", jpeg()));
    QString said;
    QObject::connect(&gallery(), &ConsoleGallery::changed, &gallery(), [&] {
        // The retired() guard makes the dispose run once, on the first change while an upload is
        // in progress; the status at that moment is kept for the check below.
        if (gallery().upload() && !state->session().retired()) {
            said = status();
            state->dispose();
        }
    });
    await(gallery().uploadPhoto());
    ASSERT_TRUE(state->session().retired());
    // Calls made after retirement must not fill the item list or open anything.
    await(gallery().refreshGallery());
    await(gallery().openGalleryItem(GalleryItem::fromJson({{"id", 1}})));
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // The status line still says what it said at disposal: the finishing upload wrote nothing.
    EXPECT_EQ(status(), said);
}

}  // namespace

namespace {

// A cancel that comes once the whole file has gone to the service: the post
// is taken down again, and only then is it said that nothing was posted.
TEST_F(GalleryStandIn, ACancelAfterTheFileHasGoneTakesThePostDown) {
    holdPausedEvent();
    // A small file of 256 KiB, so the whole body goes out and the finishing stage is reached.
    pick("choir.jpg", file("choir.jpg", jpeg(256 * 1024)));
    QObject::connect(&gallery(), &ConsoleGallery::changed, &gallery(), [&] {
        // Cancelling while finishing comes after the service already holds the post; the checks
        // below require that it is taken down.
        if (gallery().upload() && gallery().upload()->finishing) gallery().cancelUpload();
    });
    await(gallery().uploadPhoto());
    EXPECT_EQ(status(), "Upload cancelled — nothing was posted.");
    EXPECT_EQ(itemsOnTheService(), 0);
}

}  // namespace
